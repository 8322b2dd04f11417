// Entry of the page tests that need no window. JUCE connects to the X server
// named by DISPLAY, or to :0 when none is named, as soon as a component asks
// for the desktop; :0 may then be some other test's private server, which can
// go away under the test. A display name that cannot be parsed keeps JUCE off
// every server, so these tests run the same on any machine.

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    setenv ("DISPLAY", "no-display", 1);
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
