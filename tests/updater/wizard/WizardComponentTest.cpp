// The frame: button masks, the covered Done button, the shown page and the
// change messages it follows.

#include "support/MessageLoop.h"
#include "updater/wizard/RecordingWizard.h"
#include "wizard/WizardComponent.h"

#include <gtest/gtest.h>

namespace
{
using WB = WizardComponent::WizardButtons;

// Minimal page with fixed texts; its own 123 by 45 size lets a test see setPage replace it with
// the full page area.
class PlainPage : public WizardPage
{
public:
    PlainPage (const char* caption, const char* description) : WizardPage (caption, description)
    {
        setSize (123, 45);
    }
};

// One flag per button, in the order next, back, done, start over.
struct ButtonState
{
    bool next, back, done, startOver;
};

// Component::isVisible reports each button's own flag, not whether the frame is on screen, so
// these checks need no window.
ButtonState visibility (const WizardComponent& frame)
{
    return { frame.getButton (WB::ButtonNext).isVisible(), frame.getButton (WB::ButtonBack).isVisible(),
             frame.getButton (WB::ButtonDone).isVisible(), frame.getButton (WB::ButtonStartOver).isVisible() };
}

ButtonState enablement (const WizardComponent& frame)
{
    return { frame.getButton (WB::ButtonNext).isEnabled(), frame.getButton (WB::ButtonBack).isEnabled(),
             frame.getButton (WB::ButtonDone).isEnabled(), frame.getButton (WB::ButtonStartOver).isEnabled() };
}

// Spells the state out by button name so a failed comparison shows which button differs, e.g.
// "next 1 back 1 done 0 startOver 0" for a fresh frame.
std::string text (ButtonState s)
{
    return std::string ("next ") + (s.next ? "1" : "0") + " back " + (s.back ? "1" : "0")
         + " done " + (s.done ? "1" : "0") + " startOver " + (s.startOver ? "1" : "0");
}
} // namespace

TEST (WizardFrame, StartsWithNextCoveringDoneAndStartOverHidden)
{
    WizardComponent frame;

    // Done lies under Next and is not shown while Next is.
    EXPECT_EQ (text (visibility (frame)), text ({ true, true, false, false }));
    // All four start enabled, though only Next and Back are visible.
    EXPECT_EQ (text (enablement (frame)), text ({ true, true, true, true }));
    EXPECT_EQ (frame.getCurrentPage(), nullptr);
}

// mask is a bit set of buttons, as the cases use it: Next 1, Back 2, Done 4, StartOver 8, so 5 is
// Next and Done; the expected states are the fresh frame's with only the masked buttons changed.
struct MaskCase
{
    const char* name;
    int mask;
    bool value;
    ButtonState visibleAfter;
    ButtonState enabledAfter;
};

class WizardFrameMasks : public testing::TestWithParam<MaskCase> {};

// AllOn still leaves Done hidden because Next covers it, and NextAndDoneOff keeps Done hidden
// because Done's own flag was turned off too.
TEST_P (WizardFrameMasks, TouchOnlyTheButtonsOfTheMask)
{
    const auto& c = GetParam();

    // Separate frames keep the visibility and enablement checks from affecting each other.
    WizardComponent shown;
    shown.setButtonVisible (c.mask, c.value);
    EXPECT_EQ (text (visibility (shown)), text (c.visibleAfter));

    WizardComponent enabled;
    enabled.setButtonEnabled (c.mask, c.value);
    EXPECT_EQ (text (enablement (enabled)), text (c.enabledAfter));
}

// Starting point: visible next, back (done covered, start over hidden); all enabled.
INSTANTIATE_TEST_SUITE_P (Cases, WizardFrameMasks, testing::Values (
    MaskCase { "AllOff",          15, false, { false, false, false, false }, { false, false, false, false } },
    MaskCase { "NothingOff",       0, false, { true,  true,  false, false }, { true,  true,  true,  true } },
    MaskCase { "NextOffUncoversDone", 1, false, { false, true, true,  false }, { false, true,  true,  true } },
    MaskCase { "BackOff",          2, false, { true,  false, false, false }, { true,  false, true,  true } },
    MaskCase { "DoneOff",          4, false, { true,  true,  false, false }, { true,  true,  false, true } },
    MaskCase { "StartOverOn",      8, true,  { true,  true,  false, true },  { true,  true,  true,  true } },
    MaskCase { "NextAndDoneOff",   5, false, { false, true,  false, false }, { false, true,  false, true } },
    MaskCase { "AllOn",           15, true,  { true,  true,  false, true },  { true,  true,  true,  true } }),
    [] (const testing::TestParamInfo<MaskCase>& info) { return std::string (info.param.name); });

TEST (WizardFrame, DoneTakesClicksAndFocusOnlyWhileNextIsHidden)
{
    RecordingWizard frame;
    // getComponentAt finds nothing inside a hidden component, so the frame is shown first.
    frame.setVisible (true);
    auto& done = frame.getButton (WB::ButtonDone);

    EXPECT_FALSE (done.isVisible());
    // Point 300, 280 lies where Next and Done overlap, so the component found there is the one a
    // click would reach.
    EXPECT_EQ (frame.getComponentAt (300, 280), &frame.getButton (WB::ButtonNext));

    frame.setButtonVisible (WB::ButtonNext, false);
    EXPECT_TRUE (done.isVisible());
    EXPECT_EQ (frame.getComponentAt (300, 280), &done);

    // Showing Next again covers Done, and hides it from the keyboard too.
    frame.setButtonVisible (WB::ButtonNext, true);
    EXPECT_FALSE (done.isVisible());
    EXPECT_EQ (frame.getComponentAt (300, 280), &frame.getButton (WB::ButtonNext));

    // What was asked for Done while covered holds once Next goes away.
    frame.setButtonVisible (WB::ButtonDone, false);
    frame.setButtonVisible (WB::ButtonNext, false);
    // Done stays hidden after Next goes, because its own flag was set off while it was covered.
    EXPECT_FALSE (done.isVisible());
    frame.setButtonVisible (WB::ButtonDone, true);
    EXPECT_TRUE (done.isVisible());
}

TEST (WizardFrame, EachButtonCallsItsOwnCallback)
{
    RecordingWizard frame;
    frame.setButtonVisible (WB::ButtonStartOver, true);

    // Calling buttonClicked directly checks the mapping from button to callback without the
    // message loop.
    frame.buttonClicked (&frame.getButton (WB::ButtonNext));
    frame.buttonClicked (&frame.getButton (WB::ButtonBack));
    frame.buttonClicked (&frame.getButton (WB::ButtonDone));
    frame.buttonClicked (&frame.getButton (WB::ButtonStartOver));

    juce::TextButton stranger;
    // A button that is not one of the frame's four reaches no callback, as the joined list shows.
    frame.buttonClicked (&stranger);

    EXPECT_EQ (frame.calls.joinIntoString (","), "next,back,done,restart");

    // A real click goes through the listener registration.
    frame.calls.clear();
    frame.getButton (WB::ButtonBack).triggerClick();
    // triggerClick delivers its click through the message loop, so the callback runs only once
    // pending messages are dispatched.
    dispatchPending();
    EXPECT_EQ (frame.calls.joinIntoString (","), "back");
}

TEST (WizardFrame, SetPageShowsThePageInTheFullPageArea)
{
    WizardComponent frame;
    PlainPage first ("First", "first page");
    PlainPage second ("Second", "second page");

    frame.setPage (&first);
    EXPECT_EQ (frame.getCurrentPage(), &first);
    // The page is sized to fill its holder at 0, 0, 400 by 200, replacing its own 123 by 45, and
    // the holder sits 62 pixels down in the frame.
    EXPECT_EQ (first.getBounds(), juce::Rectangle<int> (0, 0, 400, 200));
    EXPECT_EQ (first.getParentComponent()->getBounds(), juce::Rectangle<int> (0, 62, 400, 200));
    EXPECT_TRUE (first.isVisible());
    EXPECT_EQ (frame.getCaptionText(), "First");
    EXPECT_EQ (frame.getDescriptionText(), "first page");

    frame.setPage (&second);
    EXPECT_EQ (frame.getCurrentPage(), &second);
    // The replaced page is detached and hidden but not deleted; the test still owns both pages.
    EXPECT_EQ (first.getParentComponent(), nullptr);
    EXPECT_FALSE (first.isVisible());
    EXPECT_TRUE (second.isVisible());
    EXPECT_EQ (frame.getCaptionText(), "Second");

    // A page keeps its texts while away and shows them on its return.
    frame.setPage (&first);
    EXPECT_EQ (frame.getCaptionText(), "First");
    EXPECT_EQ (frame.getDescriptionText(), "first page");
}

TEST (WizardFrame, FollowsChangeMessagesOfTheShownPageOnly)
{
    WizardComponent frame;
    PlainPage shown ("Shown", "shown page");
    PlainPage other ("Other", "other page");
    frame.setPage (&shown);

    // Two changes in a row are merged into one message; both texts arrive.
    shown.setCaption ("New caption");
    shown.setDescription ("New description");
    // Changes reach the frame only through a change message, so before dispatch the old caption
    // still shows.
    EXPECT_EQ (frame.getCaptionText(), "Shown");
    dispatchPending();
    EXPECT_EQ (frame.getCaptionText(), "New caption");
    EXPECT_EQ (frame.getDescriptionText(), "New description");

    // A change on a page that is not shown must not reach the frame.
    other.setCaption ("Not shown");
    dispatchPending();
    EXPECT_EQ (frame.getCaptionText(), "New caption");

    // A message posted just before the page was replaced changes nothing.
    shown.setCaption ("Too late");
    frame.setPage (&other);
    dispatchPending();
    // other's caption is "Not shown" from its earlier setCaption, read when setPage shows it; the
    // pending "Too late" message from the old page must not overwrite it.
    EXPECT_EQ (frame.getCaptionText(), "Not shown");
    EXPECT_EQ (frame.getDescriptionText(), "other page");
}

TEST (WizardFrame, APageThatOutlivesTheFrameNoLongerCallsIt)
{
    PlainPage page ("Page", "page");

    {
        WizardComponent frame;
        // The frame is destroyed while the page lives on, so the page's next change message must
        // find no listener left.
        frame.setPage (&page);
    }

    page.setCaption ("After the frame");
    dispatchPending();   // would call the deleted frame if it were still listening
    // Passing means only that dispatch did not crash; there is nothing to compare.
    SUCCEED();
}
