// Catalogue texts of any length reach the wizard's text editors: an unbroken
// run beyond a bound is cut to its start and "...", so that laying it out
// stays quick, and ordinary sentences are shown whole. A picture of each page
// is saved into the build tree (tests/updater/wizard/snapshots/) for a person
// to look at.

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

/** The long word as the editors show it: its start and "...". */
juce::String longWordShown()    { return unbroken (EditorText::longestRun) + "..."; }

/** Ordinary instructions, much longer than a screenful. */
const juce::String& longSentences()
{
    static const juce::String text (juce::String::repeatedString ("Hold the Tap footswitch until the display shows DONE, "
                                                                  "then unplug the cable and plug it in again.\n", 40));
    return text;
}

struct LongTextCase
{
    const char* name;
    std::function<void (ProductSpec&)> arrange;   // puts the text into the catalogue
    const char* page;                              // the page that shows it
    std::function<juce::String (const ProductSpec&)> shownText;

    friend void PrintTo (const LongTextCase& c, std::ostream* os)    { *os << c.name; }
};

const char* const confirmationEnd = " \"Stage Left\" (at version 1.02) to firmware version 1.10?";

std::vector<LongTextCase> longTextCases()
{
    return {
        { "PreUpdateInstructions", [] (ProductSpec& p) { p.preInstructions = longWord(); },
          "PreUpdateInstructions", [] (const ProductSpec&) { return longWordShown(); } },

        { "PreUpdateInstructionsAtTheBound", [] (ProductSpec& p) { p.preInstructions = unbroken (EditorText::longestRun); },
          "PreUpdateInstructions", [] (const ProductSpec& p) { return p.preInstructions; } },

        { "PostUpdateInstructions", [] (ProductSpec& p) { p.revisions[0].postInstructions = longWord(); },
          "Results", [] (const ProductSpec&) { return longWordShown(); } },

        { "PostUpdateInstructionsOfSentences", [] (ProductSpec& p) { p.revisions[0].postInstructions = longSentences(); },
          "Results", [] (const ProductSpec& p) { return p.revisions[0].postInstructions; } },

        // The rest of the sentence after the name is kept.
        { "ProductNameInTheConfirmation", [] (ProductSpec& p) { p.name = longWord(); },
          "Confirm",
          [] (const ProductSpec&)
          {
              return "Are you sure you want to update the device: " + longWordShown() + confirmationEnd;
          } },

        { "RefusedImageLocation", [] (ProductSpec& p) { p.revisions[0].imageUrl = "file:///" + longWord() + ".bin"; },
          "Results",
          [] (const ProductSpec&)
          {
              return "A catalogue from a server may name its images only by HTTP or HTTPS locations: "
                   + ("file:///" + longWord()).substring (0, EditorText::longestRun) + "...";
          } },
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

TEST_P (WizardLongText, ShowsOrdinaryTextWholeAndCutsLongRuns)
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

    const auto expected = c.shownText (product);
    EXPECT_EQ (expected.length(), editor->getText().length());
    EXPECT_TRUE (editor->getText() == expected);

    // The screen shows the editor as it draws this text, and the text is drawn:
    // light pixels inside the editor's area of the window.
    const auto area = window->getLocalArea (editor, editor->getLocalBounds());
    const auto drawn = window->createComponentSnapshot (area, true, 1.0f);
    juce::Image picture;
    EXPECT_TRUE (dispatchUntil ([&] { picture = captureWindow(); return showsDrawing (picture, area, drawn); }));
    EXPECT_TRUE (hasLightPixels (picture, area));
    EXPECT_TRUE (savePng (picture, juce::File (FERNWISE_SNAPSHOT_DIR), juce::String ("long-text-") + c.name).existsAsFile());
}

INSTANTIATE_TEST_SUITE_P (, WizardLongText, testing::ValuesIn (longTextCases()),
                          [] (const testing::TestParamInfo<LongTextCase>& info) { return std::string (info.param.name); });
