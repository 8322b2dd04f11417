// Entry of the tests that show real windows: a private X server comes up
// before JUCE, so no desktop or xvfb-run is needed around the test.

#include "GuiTestSession.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdio>

XvfbSession* GuiTestSession::xvfb = nullptr;

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    if (testing::GTEST_FLAG (list_tests))
        return RUN_ALL_TESTS();   // test discovery shows nothing

    XvfbSession xvfb;

    if (! xvfb.isRunning())
    {
        std::fprintf (stderr, "GUI tests: %s\n", xvfb.getFailure().toRawUTF8());
        return 1;
    }

    GuiTestSession::xvfb = &xvfb;
    int result = 0;

    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    GuiTestSession::xvfb = nullptr;
    return result;
}
