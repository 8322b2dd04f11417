// Entry of the tests that show real windows: a private X server comes up
// before JUCE, so no desktop or xvfb-run is needed around the test.
// --xvfb-without-mit-shm starts it without the shared-memory extension, as
// remote and some virtual displays are: JUCE then paints another way.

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

    juce::StringArray serverArguments;

    for (int i = 1; i < argc; ++i)
        if (juce::String (argv[i]) == "--xvfb-without-mit-shm")
            serverArguments.addArray ({ "-extension", "MIT-SHM" });

    XvfbSession xvfb (serverArguments);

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
