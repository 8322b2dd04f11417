// Catalogue texts of any length reach the wizard's text editors: beyond a
// bound they are cut and end in "...", so that laying them out stays quick;
// up to it they are shown whole. A picture of each page is saved into the
// build tree (tests/updater/wizard/snapshots/) for a person to look at.

#include "support/ChildrenOfType.h"
#include "support/ScreenPictures.h"
#include "updater/wizard/WizardTestSupport.h"
#include "wizard/EditorText.h"

using namespace wizardtest;

namespace
{
juce::String unbroken (int length)    { return juce::String::repeatedString ("x", length); }

const juce::String& longWord()
{
    static const juce::String word (unbroken (100000));
    return word;
}

struct LongTextCase
{
    const char* name;
    std::function<void (ProductSpec&)> arrange;   // puts the text into the catalogue
    const char* page;                              // the page that shows it
    std::function<juce::String (const ProductSpec&)> wholeText;
    bool isCut;

    friend void PrintTo (const LongTextCase& c, std::ostream* os)    { *os << c.name; }
};

std::vector<LongTextCase> longTextCases()
{
    return {
        { "PreUpdateInstructions", [] (ProductSpec& p) { p.preInstructions = longWord(); },
          "PreUpdateInstructions", [] (const ProductSpec& p) { return p.preInstructions; }, true },

        { "PreUpdateInstructionsAtTheBound", [] (ProductSpec& p) { p.preInstructions = unbroken (EditorText::longestShown); },
          "PreUpdateInstructions", [] (const ProductSpec& p) { return p.preInstructions; }, false },

        { "PostUpdateInstructions", [] (ProductSpec& p) { p.revisions[0].postInstructions = longWord(); },
          "Results", [] (const ProductSpec& p) { return p.revisions[0].postInstructions; }, true },

        { "ProductNameInTheConfirmation", [] (ProductSpec& p) { p.name = longWord(); },
          "Confirm",
          [] (const ProductSpec& p)
          {
              return "Are you sure you want to update the device: " + p.name
                   + " \"Stage Left\" (at version 1.02) to firmware version 1.10?";
          }, true },

        { "RefusedImageLocation", [] (ProductSpec& p) { p.revisions[0].imageUrl = "file:///" + longWord() + ".bin"; },
          "Results",
          [] (const ProductSpec& p)
          {
              return "A catalogue from a server may name its images only by HTTP or HTTPS locations: "
                   + p.revisions[0].imageUrl;
          }, true },
    };
}

class WizardLongText : public WizardTest,
                       public testing::WithParamInterface<LongTextCase>
{
public:
    juce::TextEditor* shownEditor() const
    {
        const auto editors = childrenOfType<juce::TextEditor> (*wizard->getCurrentPage());
        return editors.size() == 1 ? editors.front() : nullptr;
    }
};
} // namespace

TEST_P (WizardLongText, IsShownWholeUpToTheBoundAndCutBeyondIt)
{
    const auto& c = GetParam();
    ProductSpec product;
    product.revisions = { { "1.10", "/images/drift-1.10.bin", {} } };
    c.arrange (product);
    serveCatalogue ({ product });
    serveImage ("/images/drift-1.10.bin", standardImage());
    addPedal (product);
    openWizard();

    ASSERT_TRUE (runTo (c.page));
    auto* editor = shownEditor();
    ASSERT_NE (editor, nullptr);

    const auto whole = c.wholeText (product);
    const auto expected = c.isCut ? whole.substring (0, EditorText::longestShown) + "..." : whole;
    EXPECT_EQ (expected.length(), editor->getText().length());
    EXPECT_TRUE (editor->getText() == expected);

    // The text is drawn: light pixels inside the editor's area of the window.
    const auto area = window->getLocalArea (editor, editor->getLocalBounds());
    juce::Image picture;
    EXPECT_TRUE (dispatchUntil ([&] { picture = captureWindow(); return hasLightPixels (picture, area); }));
    EXPECT_TRUE (savePng (picture, juce::File (FERNWISE_SNAPSHOT_DIR), juce::String ("long-text-") + c.name).existsAsFile());
}

INSTANTIATE_TEST_SUITE_P (, WizardLongText, testing::ValuesIn (longTextCases()),
                          [] (const testing::TestParamInfo<LongTextCase>& info) { return std::string (info.param.name); });
