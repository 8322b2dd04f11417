// Entry of the tests that show real windows: a private X server comes up
// before JUCE, so no desktop or xvfb-run is needed around the test.

#include "support/XvfbTestMain.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdio>

XvfbSession* xvfbTestServer = nullptr;

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    if (testing::GTEST_FLAG (list_tests))
        return RUN_ALL_TESTS();   // test discovery shows nothing

    XvfbSession xvfb;

    if (! xvfb.isRunning())
    {
        std::fprintf (stderr, "%s: %s\n", argv[0], xvfb.getFailure().toRawUTF8());
        return 1;
    }

    xvfbTestServer = &xvfb;
    int result = 0;

    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    xvfbTestServer = nullptr;
    return result;
}
