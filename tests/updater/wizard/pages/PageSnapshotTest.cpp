// A picture of every page in the frame, drawn with the updater's look and in
// the state a user meets it, saved into the build tree for a person to see.

#include "app/FernwiseLookAndFeel.h"
#include "support/MessageLoop.h"
#include "support/ScreenPictures.h"
#include "updater/wizard/pages/AllPages.h"
#include "updater/wizard/pages/GuiTestSession.h"
#include "wizard/WizardComponent.h"

#include <gtest/gtest.h>

using WB = WizardComponent::WizardButtons;

namespace
{
/** Puts a page into the state in which the wizard shows it, and sets the frame's buttons so. */
struct PageScene
{
    const char* name;
    // Runs after the page is placed in the frame and before events are dispatched. It fills in the
    // page's content and sets the frame's buttons.
    std::function<void (WizardPage&, WizardComponent&)> prepare;
};

// Holds the one revision the SelectUpdate scene lists. The page receives a pointer to it, so it
// must outlive every page.
struct Catalogue
{
    Catalogue()
    {
        revision.Version = "1.10";
        revision.ReleaseDate = "2011-06-14";
        revision.ReleaseNotesUrl = "http://updates.example.test/notes/1.10.html";
    }

    RevisionInfo revision;
};

Catalogue& catalogue()
{
    static Catalogue c;
    return c;
}

// The order must follow allPageFactories() one to one. The test checks the count first and then
// each name.
const std::vector<PageScene>& scenes()
{
    static const std::vector<PageScene> list
    {
        { "Welcome", [] (WizardPage&, WizardComponent& frame)
            { frame.setButtonEnabled (WB::ButtonBack, false); } },

        { "Scan", [] (WizardPage& page, WizardComponent& frame)
            {
                // Pages that are busy with a worker are shown with every frame button disabled.
                frame.setButtonEnabled (WB::AllButtons, false);
                // A reference dynamic_cast throws std::bad_cast if the page is of another type, so
                // a mismatch fails loudly rather than silently.
                dynamic_cast<ScanPage&> (page).setStatusMessage ("Identifying devices...");
            } },

        { "SelectDevice", [] (WizardPage& page, WizardComponent&)
            { dynamic_cast<SelectDevicePage&> (page).setDeviceNames ({ "Brantel Stomp 2 (1.02)" }); } },

        { "SelectVersionFilter", [] (WizardPage&, WizardComponent&) {} },

        { "SelectUpdate", [] (WizardPage& page, WizardComponent&)
            { dynamic_cast<SelectUpdatePage&> (page).setRevisionList ({ &catalogue().revision }); } },

        { "Confirm", [] (WizardPage& page, WizardComponent& frame)
            {
                auto& confirm = dynamic_cast<ConfirmPage&> (page);
                confirm.summaryEditor->setText ("Are you sure you want to update the device: "
                                                "Brantel Stomp 2 (1.02) to firmware version 1.10?", true);
                // Next follows the acknowledge toggle. That toggle starts off, according to the
                // table in PageTextsTest, so Next is drawn disabled.
                frame.setButtonEnabled (WB::ButtonNext, confirm.acknowledgeToggle->getToggleState());
            } },

        { "PreUpdateInstructions", [] (WizardPage& page, WizardComponent&)
            {
                dynamic_cast<PreUpdateInstructionsPage&> (page).instructionsEditor->setText (
                    "Unplug every cable from the pedal except its USB cable, then switch it "
                    "off and on again while holding the left footswitch.", true);
            } },

        { "DownloadImage", [] (WizardPage& page, WizardComponent& frame)
            {
                frame.setButtonEnabled (WB::AllButtons, false);
                dynamic_cast<DownloadImagePage&> (page).setStatusMessage ("Downloading file...");
            } },

        { "ProgramDevice", [] (WizardPage& page, WizardComponent& frame)
            {
                frame.setButtonEnabled (WB::AllButtons, false);
                auto& program = dynamic_cast<ProgramDevicePage&> (page);
                program.setStatusMessage ("Writing sector 4 of 8...");
                program.setProgress (0.5);
            } },

        { "Results", [] (WizardPage& page, WizardComponent& frame)
            {
                page.setCaption ("Update Failed");
                page.setDescription ("A failure occurred while updating the device's firmware");
                dynamic_cast<ResultsPage&> (page).resultsEditor->setText ("No reponse was received from the device", true);
                frame.setButtonEnabled (WB::ButtonDone | WB::ButtonStartOver, true);
                frame.setButtonEnabled (WB::ButtonBack, false);
                // Next and Done share the same bounds, according to PageTextsTest, so Next is
                // hidden to let Done show.
                frame.setButtonVisible (WB::ButtonNext, false);
                frame.setButtonVisible (WB::ButtonStartOver, true);
            } },
    };

    return list;
}

// Every component created during the test draws with the updater's look by default.
class PageSnapshots : public testing::Test
{
protected:
    void SetUp() override     { juce::LookAndFeel::setDefaultLookAndFeel (&look); }
    // The default is cleared before the fixture's look member is destroyed, so no default is left
    // pointing at a destroyed look.
    void TearDown() override  { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    FernwiseLookAndFeel look;
};
} // namespace

TEST_F (PageSnapshots, EveryPageIsDrawnInTheFrameAndSaved)
{
    const auto factories = allPageFactories();
    ASSERT_EQ (factories.size(), scenes().size());

    for (size_t i = 0; i < factories.size(); ++i)
    {
        auto& scene = scenes()[i];
        ASSERT_STREQ (factories[i].name, scene.name);
        SCOPED_TRACE (scene.name);

        // A new frame is made for each page, so button states from the previous scene do not carry
        // over.
        WizardComponent frame;
        auto page = factories[i].create();
        frame.setPage (page.get());
        scene.prepare (*page, frame);

        // Let announcements, status texts and the progress bar's animation settle.
        dispatchFor (juce::String (scene.name) == "ProgramDevice" ? 900 : 100);

        // Children are included and the scale is 1.0, so image pixels map one to one onto frame
        // coordinates.
        const auto image = frame.createComponentSnapshot (frame.getLocalBounds(), true, 1.0f);
        // Index 0 gives "01-Welcome" and index 9 gives "10-Results". The padding keeps the saved
        // files sorted in page order.
        const auto name = juce::String (i + 1).paddedLeft ('0', 2) + "-" + scene.name;
        const auto file = savePng (image, GuiTestSession::snapshotFolder(), name);
        EXPECT_TRUE (file.existsAsFile());

        EXPECT_EQ (image.getPixelAt (2, 280), juce::Colour (0xff6d6d6d));       // frame
        EXPECT_EQ (image.getPixelAt (2, 64), juce::Colour (0xff404040));        // page
        EXPECT_TRUE (hasLightPixels (image, { 16, 4, 381, 32 }));               // caption
        EXPECT_EQ (frame.getCaptionText(), page->caption);
    }
}
