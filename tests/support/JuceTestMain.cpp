#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

// Every test executable runs with JUCE initialised, so that message-thread
// facilities and the leak detector behave as they do in the program.
//
// JUCE connects to the X server named by DISPLAY, or to :0 when none is named,
// as soon as something asks for the desktop; :0 may be some other test's
// private server, which goes away under the test. A display name that cannot
// be parsed keeps these tests off every server; a test that needs one starts
// its own and names it. (On Windows there is no such server to find.)
int main (int argc, char** argv)
{
   #ifndef _WIN32
    setenv ("DISPLAY", "no-display", 1);
   #endif
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
