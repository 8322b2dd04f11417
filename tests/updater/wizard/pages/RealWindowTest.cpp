// The frame with a page in a real window, seen on the screen as a person sees it.

#include "app/FernwiseLookAndFeel.h"
#include "support/ChildrenOfType.h"
#include "support/MessageLoop.h"
#include "support/ScreenPictures.h"
#include "support/Xdotool.h"
#include "updater/wizard/pages/GuiTestSession.h"
#include "updater/wizard/RecordingWizard.h"
#include "wizard/pages/SelectVersionFilterPage.h"
#include "wizard/WizardComponent.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
class TestWindow : public juce::DocumentWindow
{
public:
    explicit TestWindow (juce::Component* content)
        : juce::DocumentWindow ("Wizard frame", juce::Colours::lightgrey, juce::DocumentWindow::closeButton, true)
    {
        setUsingNativeTitleBar (false);
        setContentNonOwned (content, true);
        setTopLeftPosition (50, 40);
        setVisible (true);
    }

    void closeButtonPressed() override {}
};

/** Where the mouse was last seen moving over the components it listens to. */
struct PointerTrail : public juce::MouseListener
{
    void mouseMove (const juce::MouseEvent& event) override  { last = event.getScreenPosition(); }

    juce::Point<int> last;
};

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
    ASSERT_NE (xvfbTestServer, nullptr);

    FernwiseLookAndFeel lookAndFeel;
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

        const auto origin = frame.getScreenPosition();
        const auto focused = toggles[1]->getScreenPosition();
        const auto unfocused = toggles[0]->getScreenPosition();
        const auto pixelsOf = [&] (const juce::Image& screen)
        {
            return std::vector<juce::Colour> { screen.getPixelAt (origin.x + 3, origin.y + 280),
                                               screen.getPixelAt (origin.x + 3, origin.y + 62 + 190),
                                               screen.getPixelAt (focused.x, focused.y + 12),
                                               screen.getPixelAt (unfocused.x, unfocused.y + 12) };
        };
        // frame, page, the focused toggle's frame, the unfocused toggle
        const std::vector<juce::Colour> expected { juce::Colour (0xff6d6d6d), juce::Colour (0xff404040),
                                                   juce::Colour (0xffa1a1c1), juce::Colour (0xff404040) };

        // The window is painted some time after it is shown; a busy machine takes longer.
        juce::Image screen;
        dispatchUntil ([&]
        {
            screen = xvfbTestServer->captureScreen();
            return screen.isValid() && pixelsOf (screen) == expected;
        }, 15000);

        ASSERT_TRUE (screen.isValid());
        EXPECT_TRUE (savePng (screen, GuiTestSession::snapshotFolder(), "RealWindow").existsAsFile());
        EXPECT_EQ (pixelsOf (screen), expected);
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
    const auto waitForCalls = [&frame] (int count) { dispatchUntil ([&] { return frame.calls.size() >= count; }, 1000); };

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
    EXPECT_FALSE (done.hasKeyboardFocus (false));
    ASSERT_TRUE (userDoes ({ "key", "Return" }));
    ASSERT_TRUE (userDoes ({ "key", "Tab", "Tab", "Tab", "Return" }));

    // The server delivers events in order: once a later move of the mouse has
    // reached the frame, the keys before it have been handled.
    PointerTrail trail;
    frame.addMouseListener (&trail, true);
    const auto onThePage = frame.getScreenBounds().getCentre().translated (0, -40);
    ASSERT_TRUE (userDoes ({ "mousemove", juce::String (onThePage.x), juce::String (onThePage.y) }));
    ASSERT_TRUE (dispatchUntil ([&] { return trail.last == onThePage; }, 10000));
    frame.removeMouseListener (&trail);
    frame.calls.removeString ("next");
    frame.calls.removeString ("back");
    EXPECT_EQ (frame.calls.joinIntoString (","), "done,done");
}
