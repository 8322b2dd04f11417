// Every text a user can read on the ten pages and the frame, with the place
// where it sits: one table, compared control by control in child order.

#include "updater/wizard/pages/AllPages.h"
#include "updater/wizard/pages/PageTestSupport.h"
#include "wizard/WizardComponent.h"

#include <gtest/gtest.h>

namespace
{
// One child of a page, reduced to the facts a user can see. Expected and actual children are both
// turned into strings through describe.
struct Control
{
    const char* kind;
    juce::String text;
    juce::String tooltip;
    juce::Rectangle<int> bounds;
    // Only the release-notes link in the table is expected to be hidden.
    bool shown = true;
};

// Produces text such as Label "Select a device" tip "" followed by the bounds, plus " hidden" when
// the control is invisible. A mismatch therefore prints readable lines.
std::string describe (const Control& c)
{
    return (juce::String (c.kind) + " \"" + c.text + "\" tip \"" + c.tooltip + "\" at "
            + c.bounds.toString() + (c.shown ? "" : " hidden")).toStdString();
}

std::string describe (juce::Component& child)
{
    // A child of a type not handled below keeps the kind "Component" and empty text.
    Control c { "Component", {}, {}, child.getBounds(), child.isVisible() };

    if (auto* label = dynamic_cast<juce::Label*> (&child))
    {
        c.kind = "Label";
        c.text = label->getText();
    }
    else if (auto* link = dynamic_cast<juce::HyperlinkButton*> (&child))
    {
        c.kind = "Link";
        c.text = link->getButtonText();
        c.tooltip = link->getTooltip();
    }
    else if (auto* toggle = dynamic_cast<juce::ToggleButton*> (&child))
    {
        // The toggle state is folded into the kind, so the table also checks each toggle's
        // starting state.
        c.kind = toggle->getToggleState() ? "Toggle(on)" : "Toggle(off)";
        c.text = toggle->getButtonText();
        c.tooltip = toggle->getTooltip();
    }
    else if (auto* button = dynamic_cast<juce::TextButton*> (&child))
    {
        c.kind = "Button";
        c.text = button->getButtonText();
        c.tooltip = button->getTooltip();
    }
    else if (auto* combo = dynamic_cast<juce::ComboBox*> (&child))
    {
        c.kind = "Combo";
        // Both placeholder texts are joined, for example "(select) / (no choices)".
        c.text = combo->getTextWhenNothingSelected() + " / " + combo->getTextWhenNoChoicesAvailable();
        c.tooltip = combo->getTooltip();
    }
    else if (auto* editor = dynamic_cast<juce::TextEditor*> (&child))
    {
        c.kind = "Editor";
        // The editors on Confirm, PreUpdateInstructions and Results are expected to start empty.
        c.text = editor->getText();
    }
    else if (dynamic_cast<juce::ProgressBar*> (&child) != nullptr)
    {
        c.kind = "ProgressBar";
    }

    return describe (c);
}

// The caption, description and direct children expected for one page, with the children listed in
// child order.
struct PageTexts
{
    const char* page;
    const char* caption;
    const char* description;
    std::vector<Control> controls;
};

const char* const welcomeText =
    "This application will update your devices' firmware. Please make sure your computer is connected "
    "to the internet, and that your updatable devices are connected to your computer and powered on. "
    "Then, click Next to proceed.";

const std::vector<PageTexts>& pageTexts()
{
    using R = juce::Rectangle<int>;

    static const std::vector<PageTexts> table
    {
        { "Welcome", "Welcome", "Welcome to Fernwise",
          { { "Editor", welcomeText, "", R (40, 48, 312, 88) } } },

        { "Scan", "Downloading Update Information...", "Checking for available firmware updates",
          { { "Label", "label text", "", R (40, 64, 150, 24) },
            { "Button", "Cancel", "", R (40, 120, 72, 32) } } },

        { "SelectDevice", "Found Devices", "Select a device to be updated",
          { { "Label", "Select a device", "", R (40, 64, 104, 24) },
            { "Combo", "(select) / (no choices)", "", R (144, 64, 224, 24) } } },

        { "SelectVersionFilter", "Version Filtering", "Select a version filtering method",
          { { "Toggle(on)", "Only show the latest version newer than mine (recommended)",
              "Check this to have the updater check the web only for firmware versions that are newer than the version in your device",
              R (16, 64, 376, 24) },
            { "Toggle(off)", "Show all available versions",
              "Check this to have the updater show all versions of firmware that are available for your device",
              R (16, 88, 272, 24) } } },

        { "SelectUpdate", "Updates are Available", "Select a firmware version for your device",
          { { "Combo", "(select) / (no choices)", "", R (168, 64, 192, 24) },
            { "Label", "Select new version", "", R (40, 64, 128, 24) },
            { "Link", "View release notes", "", R (32, 104, 150, 24), false } } },

        { "Confirm", "Confirm", "Confirm your choices",
          { { "Editor", "", "", R (24, 16, 352, 48) },
            { "Label", "WARNING: All user presets and settings may be erased!", "", R (24, 88, 360, 24) },
            { "Toggle(off)", "Yes, I realize my settings may be lost. I want to proceed.", "", R (24, 144, 360, 24) } } },

        { "PreUpdateInstructions", "Prepare to Update", "Please follow these instructions before continuing",
          { { "Editor", "", "", R (40, 48, 312, 120) } } },

        { "DownloadImage", "Downloading File...", "The image file is being downloaded from the server",
          { { "Label", "[status]", "", R (40, 64, 320, 24) },
            { "ProgressBar", "", "", R (40, 96, 320, 16) },
            { "Button", "Cancel", "", R (40, 136, 72, 32) } } },

        { "ProgramDevice", "Updating...", "Please wait while your device's firmware is updated",
          { { "Label", "[status]", "", R (40, 64, 304, 24) },
            { "ProgressBar", "", "", R (40, 96, 320, 16) } } },

        { "Results", "Update Results", "",
          { { "Editor", "", "", R (32, 32, 336, 128) } } },
    };

    return table;
}

std::unique_ptr<WizardPage> createPage (const char* name)
{
    for (auto& factory : allPageFactories())
        if (juce::String (factory.name) == name)
            return factory.create();

    return {};
}
} // namespace

TEST (PageTexts, EveryPageShowsItsTextsAndControlsInPlace)
{
    ASSERT_EQ (pageTexts().size(), allPageFactories().size());

    for (auto& expected : pageTexts())
    {
        SCOPED_TRACE (expected.page);
        auto page = createPage (expected.page);
        ASSERT_NE (page, nullptr);

        EXPECT_EQ (page->caption, expected.caption);
        EXPECT_EQ (page->description, expected.description);
        // Every page is expected to be 400 by 200.
        EXPECT_EQ (page->getBounds(), juce::Rectangle<int> (0, 0, 400, 200));

        std::vector<std::string> want, got;

        for (auto& c : expected.controls)
            want.push_back (describe (c));

        // getChildren yields children in the order the page added them, so the table must list
        // them in that order.
        for (auto* child : page->getChildren())
            got.push_back (describe (*child));

        // Comparing whole vectors prints both lists on a failure, which shows a missing, extra or
        // moved control.
        EXPECT_EQ (got, want);
    }
}

TEST (PageTexts, FrameShowsPlaceholdersAndFourButtons)
{
    WizardComponent frame;
    // Before any page is set, the frame is 400 by 300 and shows placeholder texts.
    EXPECT_EQ (frame.getBounds(), juce::Rectangle<int> (0, 0, 400, 300));
    EXPECT_EQ (frame.getCaptionText(), "Caption");
    EXPECT_EQ (frame.getDescriptionText(), "Description");

    struct ButtonText { WizardComponent::WizardButtons which; const char* text; juce::Rectangle<int> bounds; };
    const ButtonText buttons[] =
    {
        { WizardComponent::ButtonNext,      "Next >",        { 293, 270, 88, 24 } },
        { WizardComponent::ButtonBack,      "< Back",        { 189, 270, 88, 24 } },
        { WizardComponent::ButtonDone,      "Done",          { 293, 270, 88, 24 } },
        { WizardComponent::ButtonStartOver, "<< Start Over", { 16, 270, 104, 24 } },
    };

    for (auto& b : buttons)
    {
        SCOPED_TRACE (b.text);
        auto& button = frame.getButton (b.which);
        EXPECT_EQ (button.getButtonText(), b.text);
        EXPECT_EQ (button.getTooltip(), "");
        EXPECT_EQ (button.getBounds(), b.bounds);
    }
}

TEST (PageTexts, LabelsUseTheirFontsAndSitCentredLeft)
{
    // The justification is compared as the raw integer from getFlags.
    struct LabelStyle { const char* text; float height; bool bold; int justification; };
    const LabelStyle styles[] =
    {
        { "label text",                                            15.0f, false, 33 },
        { "Select a device",                                       15.0f, false, 33 },
        { "Select new version",                                    15.0f, false, 33 },
        { "WARNING: All user presets and settings may be erased!", 15.0f, true,  33 },
        { "[status]",                                              15.0f, false, 33 },
        { "Caption",                                               27.3f, false, 33 },
        { "Description",                                           15.0f, false, 9 },
    };

    // Keeps every page and the frame alive while their labels are inspected. Each page's pointer
    // converts to a Component pointer.
    std::vector<std::unique_ptr<juce::Component>> owners;

    for (auto& factory : allPageFactories())
        owners.push_back (factory.create());

    // Adds the frame, so its caption and description labels are checked too.
    owners.push_back (std::make_unique<WizardComponent>());

    int checked = 0;

    for (auto& owner : owners)
    {
        for (auto* label : childrenOfType<juce::Label> (*owner))
        {
            SCOPED_TRACE (label->getText());
            auto style = std::find_if (std::begin (styles), std::end (styles),
                                       [label] (const LabelStyle& s) { return label->getText() == s.text; });
            // Every label found must have a style entry. The first unknown text ends the test.
            ASSERT_NE (style, std::end (styles));

            EXPECT_FLOAT_EQ (label->getFont().getHeight(), style->height);
            EXPECT_EQ (label->getFont().isBold(), style->bold);
            EXPECT_EQ (label->getJustificationType().getFlags(), style->justification);
            // No label may become editable by clicking.
            EXPECT_FALSE (label->isEditableOnSingleClick() || label->isEditableOnDoubleClick());
            ++checked;
        }
    }

    // The six page labels (Scan, SelectDevice, SelectUpdate, Confirm, DownloadImage and
    // ProgramDevice) plus the frame's caption and description add up to 8.
    EXPECT_EQ (checked, 8);   // two pages have a "[status]" label
}

// These four pages each hold exactly one editor. It is read-only, and only the Results editor has
// scrollbars and a popup menu.
TEST (PageTexts, FixedTextsCannotBeEditedAndOnlyTheResultsScroll)
{
    struct EditorStyle { const char* page; bool scrollbars; bool popupMenu; };
    const EditorStyle styles[] =
    {
        { "Welcome",               false, false },
        { "Confirm",               false, false },
        { "PreUpdateInstructions", false, false },
        { "Results",               true,  true },
    };

    for (auto& style : styles)
    {
        SCOPED_TRACE (style.page);
        auto page = createPage (style.page);
        // The debug assertion in onlyChild fails if the page holds no editor or more than one.
        auto& editor = PageTestSupport::onlyChild<juce::TextEditor> (*page);

        EXPECT_TRUE (editor.isMultiLine());
        EXPECT_TRUE (editor.isReadOnly());
        // Return must not start a new line in these editors.
        EXPECT_FALSE (editor.getReturnKeyStartsNewLine());
        EXPECT_FALSE (editor.isCaretVisible());
        EXPECT_EQ (editor.areScrollbarsShown(), style.scrollbars);
        EXPECT_EQ (editor.isPopupMenuEnabled(), style.popupMenu);
    }
}
