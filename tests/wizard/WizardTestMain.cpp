// Entry of the wizard tests: a private X server comes up before JUCE, so the
// wizard shows in a real window without a desktop or xvfb-run around the test.

#include "WizardTestSupport.h"

#include <cstdio>

XvfbSession* wizardtest::xvfb = nullptr;

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    if (testing::GTEST_FLAG (list_tests))
        return RUN_ALL_TESTS();

    XvfbSession server;

    if (! server.isRunning())
    {
        std::fprintf (stderr, "wizard tests: %s\n", server.getFailure().toRawUTF8());
        return 1;
    }

    wizardtest::xvfb = &server;
    int result = 0;

    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    wizardtest::xvfb = nullptr;
    return result;
}
