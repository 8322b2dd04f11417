// The program's window as a person uses it: the pointer rests on a button, the
// button is pressed and released, and nothing moves after that. Every click
// must take effect on its own, without waiting for a later event.

#include "support/JuceXConnection.h"
#include "support/Xdotool.h"
#include "updater/wizard/WizardTestSupport.h"

using namespace wizardtest;
using WB = WizardComponent::WizardButtons;

namespace
{
// Far above what a click takes, even on a busy machine; a click that is not
// handled stays unhandled until the pointer moves again.
constexpr int clickBoundMs = 10000;

class AppWindowClicks : public WizardTest
{
protected:
    /** Rests the pointer on the button and clicks it without moving.

        The window's own code reads from the X connection now and then (a
        paint's sync, a property read); a click that arrives just then lands
        in Xlib's queue instead of waking the message loop. Left to chance,
        that happens to one click in many; here the click is read that way
        every time. */
    testing::AssertionResult click (WB which, const juce::String& expectedPage)
    {
        auto& button = wizard->getButton (which);
        const auto before = pageName();
        const auto centre = button.getScreenBounds().getCentre();

        if (! userDoes ({ "mousemove", juce::String (centre.x), juce::String (centre.y) }))
            return testing::AssertionFailure() << "xdotool could not move the pointer";

        if (! dispatchUntil ([&] { return button.isOver(); }, clickBoundMs))
            return testing::AssertionFailure() << "the pointer's move onto " << button.getButtonText()
                                               << " on " << before << " was not handled";

        return act ({ "click", "1" }, "a click on " + button.getButtonText() + " on " + before, expectedPage);
    }

    /** Gives the button the keyboard focus and presses Return, read the same way. */
    testing::AssertionResult pressReturnOn (WB which, const juce::String& expectedPage)
    {
        auto& button = wizard->getButton (which);
        const auto before = pageName();
        button.grabKeyboardFocus();

        if (! dispatchUntil ([&] { return button.hasKeyboardFocus (false); }, clickBoundMs))
            return testing::AssertionFailure() << button.getButtonText() << " on " << before << " took no focus";

        return act ({ "key", "Return" }, "Return on " + button.getButtonText() + " on " + before, expectedPage);
    }

    testing::AssertionResult act (const juce::StringArray& xdotool, const juce::String& what,
                                  const juce::String& expectedPage)
    {
        if (! userDoes (xdotool))
            return testing::AssertionFailure() << "xdotool failed: " << xdotool.joinIntoString (" ");

        readJuceXConnectionIntoQueue();

        if (! dispatchUntil ([&] { return pageName() == expectedPage; }, clickBoundMs))
            return testing::AssertionFailure() << what << " was not handled: the wizard shows " << pageName();

        return testing::AssertionSuccess();
    }

    void openOnAPedal()
    {
        ProductSpec drift;
        drift.revisions = { { "1.3", "/images/drift-1.3.bin", {} } };
        serveCatalogue ({ drift });
        addPedal (drift);
        openWizard();
    }
};
} // namespace

TEST_F (AppWindowClicks, NextAndBackTakeEffectWithoutAnotherPointerMove)
{
    openOnAPedal();

    // Welcome's Next downloads the catalogue and finds the pedal.
    ASSERT_TRUE (click (WB::ButtonNext, "SelectDevice"));

    for (int round = 0; round < 30; ++round)
    {
        ASSERT_TRUE (click (WB::ButtonNext, "SelectVersionFilter")) << "round " << round;
        ASSERT_TRUE (click (WB::ButtonBack, "SelectDevice")) << "round " << round;
    }
}

TEST_F (AppWindowClicks, KeysTakeEffectWithoutAnotherEvent)
{
    openOnAPedal();

    // Keys go to the window that has the X input focus: a click on the caption gives it.
    ASSERT_TRUE (userClicksAt (wizard->getScreenPosition() + juce::Point<int> (30, 20)));
    ASSERT_TRUE (dispatchUntil ([&] { return window->isActiveWindow(); }, clickBoundMs));

    ASSERT_TRUE (pressReturnOn (WB::ButtonNext, "SelectDevice"));

    for (int round = 0; round < 5; ++round)
    {
        ASSERT_TRUE (pressReturnOn (WB::ButtonNext, "SelectVersionFilter")) << "round " << round;
        ASSERT_TRUE (pressReturnOn (WB::ButtonBack, "SelectDevice")) << "round " << round;
    }
}
