// The frame with a page in a real window, seen on the screen as a person sees it.

#include "ChildrenOfType.h"
#include "FernwiseLookAndFeel.h"
#include "GuiTestSession.h"
#include "MessageLoop.h"
#include "RecordingWizard.h"
#include "ScreenPictures.h"
#include "SelectVersionFilterPage.h"
#include "WizardComponent.h"
#include "Xdotool.h"

#include <gtest/gtest.h>

namespace
{
// A window whose title bar JUCE draws rather than the platform, placed at a fixed spot so its
// contents land on known screen pixels. It does not own its content, so the content must outlive
// it; the tests get this by declaring the frame before the window.
class TestWindow : public juce::DocumentWindow
{
public:
    explicit TestWindow (juce::Component* content)
        : juce::DocumentWindow ("Wizard frame", juce::Colours::lightgrey, juce::DocumentWindow::closeButton, true)
    {
        setUsingNativeTitleBar (false);
        // Passing true resizes the window to fit the content.
        setContentNonOwned (content, true);
        setTopLeftPosition (50, 40);
        setVisible (true);
    }

    // Left empty so the close button does nothing while the test runs.
    void closeButtonPressed() override {}
};

// Only the window's direct children are searched.
bool hasSplashScreen (juce::Component& window)
{
    for (auto* child : window.getChildren())
        if (dynamic_cast<juce::JUCESplashScreen*> (child) != nullptr)
            return true;

    return false;
}
} // namespace

TEST (RealWindow, TheFrameAndPageShowOnTheScreen)
{
    // Null when the private X server was not set up in main before the tests ran.
    ASSERT_NE (GuiTestSession::xvfb, nullptr);

    FernwiseLookAndFeel lookAndFeel;
    // Set before the components are made so they draw with it, and reset after the inner block,
    // once those components are gone.
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    {
        WizardComponent frame;
        SelectVersionFilterPage page;
        frame.setPage (&page);
        TestWindow window (&frame);

        ASSERT_TRUE (dispatchUntil ([&] { return frame.isShowing(); }, 5000));

        // The first window of a program carries JUCE's splash for a few seconds.
        EXPECT_TRUE (dispatchUntil ([&] { return ! hasSplashScreen (window); }, 8000));

        // A toggle with the keyboard focus is framed; the other is not.
        auto toggles = childrenOfType<juce::ToggleButton> (page);
        ASSERT_EQ (toggles.size(), 2u);
        toggles[1]->grabKeyboardFocus();
        EXPECT_TRUE (dispatchUntil ([&] { return toggles[1]->hasKeyboardFocus (false); }, 5000));
        // Focus can arrive before the repaint that shows it, so this fixed wait gives the paint
        // time to happen.
        dispatchFor (200);   // let it paint

        const auto screen = GuiTestSession::xvfb->captureScreen();
        ASSERT_TRUE (screen.isValid());
        EXPECT_TRUE (savePng (screen, GuiTestSession::snapshotFolder(), "RealWindow").existsAsFile());

        const auto origin = frame.getScreenPosition();
        // Pixels 3 px inside the frame's left edge, at two heights, must have exactly these
        // colours.
        EXPECT_EQ (screen.getPixelAt (origin.x + 3, origin.y + 280), juce::Colour (0xff6d6d6d));
        EXPECT_EQ (screen.getPixelAt (origin.x + 3, origin.y + 62 + 190), juce::Colour (0xff404040));

        const auto focused = toggles[1]->getScreenPosition();
        const auto unfocused = toggles[0]->getScreenPosition();
        // Twelve pixels down each toggle's left edge, the focused toggle shows a colour of its
        // own, while the unfocused one matches the second frame pixel checked above.
        EXPECT_EQ (screen.getPixelAt (focused.x, focused.y + 12), juce::Colour (0xffa1a1c1));
        EXPECT_EQ (screen.getPixelAt (unfocused.x, unfocused.y + 12), juce::Colour (0xff404040));
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST (RealWindow, ACoveredDoneTakesNeitherClicksNorKeys)
{
    RecordingWizard frame;
    SelectVersionFilterPage page;
    frame.setPage (&page);
    TestWindow window (&frame);
    ASSERT_TRUE (dispatchUntil ([&] { return frame.isShowing(); }, 5000));
    ASSERT_TRUE (dispatchUntil ([&] { return ! hasSplashScreen (window); }, 8000));   // it would take the clicks

    auto& done = frame.getButton (WizardComponent::ButtonDone);
    const auto buttonCentre = done.getScreenBounds().getCentre();
    // The wait's result is ignored; the EXPECT on the recorded calls that follows reports any
    // shortfall.
    const auto waitForCalls = [&frame] (int count) { dispatchUntil ([&] { return frame.calls.size() >= count; }, 1000); };

    // Next sits over Done at the same spot, so this click records next; once Next is hidden, the
    // same point reaches Done.
    ASSERT_TRUE (userClicksAt (buttonCentre));
    waitForCalls (1);
    EXPECT_EQ (frame.calls.joinIntoString (","), "next");

    frame.setButtonVisible (WizardComponent::ButtonNext, false);
    ASSERT_TRUE (userClicksAt (buttonCentre));
    waitForCalls (2);
    EXPECT_EQ (frame.calls.joinIntoString (","), "next,done");

    // Done has the keyboard focus on the last page and Return presses it ...
    done.grabKeyboardFocus();
    ASSERT_TRUE (dispatchUntil ([&] { return done.hasKeyboardFocus (false); }, 5000));
    ASSERT_TRUE (userDoes ({ "key", "Return" }));
    waitForCalls (3);
    EXPECT_EQ (frame.calls.joinIntoString (","), "next,done,done");

    // ... but once Next covers it again, no key reaches it.
    frame.setButtonVisible (WizardComponent::ButtonNext, true);
    // Showing Next again takes the keyboard focus away from Done.
    EXPECT_FALSE (done.hasKeyboardFocus (false));
    ASSERT_TRUE (userDoes ({ "key", "Return" }));
    ASSERT_TRUE (userDoes ({ "key", "Tab", "Tab", "Tab", "Return" }));
    dispatchFor (300);
    // These keys may press Next or Back, so every such entry is dropped; only the two earlier done
    // entries may remain.
    frame.calls.removeString ("next");
    frame.calls.removeString ("back");
    EXPECT_EQ (frame.calls.joinIntoString (","), "done,done");
}
