// The Fernwise program itself, started as a user starts it, on a private X
// server: its window, a second instance, a catalogue beside the program, and
// quitting by the close button and by Done.

#include "support/ScreenPictures.h"
#include "support/WaitFor.h"
#include "support/Xdotool.h"
#include "support/XvfbSession.h"
#include "updater/program/XWindowProbe.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <unistd.h>

namespace
{
constexpr const char* title = "Brantel Fernwise";

/** One run of the program; it is killed (by its own id) if a test leaves it running. */
class Program
{
public:
    explicit Program (const juce::File& executable, const juce::StringArray& arguments = {})
    {
        juce::StringArray command (executable.getFullPathName());
        command.addArray (arguments);
        started = process.start (command, 0);
    }

    ~Program()
    {
        if (started && process.isRunning())
            process.kill();
    }

    bool hasStarted() const    { return started; }
    bool isRunning() const     { return process.isRunning(); }

    /** The exit code, or -1 when it is still running after timeoutMs. */
    int waitForExit (int timeoutMs)
    {
        if (! process.waitForProcessToFinish (timeoutMs))
            return -1;

        return (int) process.getExitCode();
    }

private:
    juce::ChildProcess process;
    bool started = false;
};

class FernwiseProgram : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (xvfb.isRunning()) << xvfb.getFailure();
        ASSERT_TRUE (probe.isConnected());
    }

    /** The program's windows once count of them are shown. */
    std::vector<unsigned long> waitForWindows (size_t count)
    {
        std::vector<unsigned long> windows;
        waitFor ([&] { windows = probe.findWindows (title); return windows.size() >= count; }, 15000);
        return windows;
    }

    juce::Image capture (juce::Rectangle<int> bounds) const
    {
        return xvfb.captureScreen().getClippedImage (bounds);
    }

    /** The window's picture once two captures in a row agree: the page has been painted whole. */
    juce::Image captureOnceSettled (juce::Rectangle<int> bounds)
    {
        auto last = capture (bounds);
        waitFor ([&]
        {
            const auto now = capture (bounds);
            const auto same = sameImage (now, last);
            last = now;
            return same;
        }, 10000);
        return last;
    }

    static bool sameImage (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds())
            return false;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;

        return true;
    }

    /** True once the wizard has painted itself into the window: the program
        then runs its message loop, and a close message cannot slip past it. */
    bool waitForPaint (juce::Rectangle<int> bounds)
    {
        return waitFor ([&] { return capture (bounds).getPixelAt (396, 2) == juce::Colour (0xff313131); }, 10000);
    }

    XvfbSession xvfb;
    XWindowProbe probe { xvfb.getDisplayName() };
    const juce::File program { FERNWISE_PROGRAM };
    const juce::File snapshots { FERNWISE_SNAPSHOT_DIR };
};
} // namespace

TEST_F (FernwiseProgram, ShowsItsWindowAndQuitsOnItsCloseButton)
{
    Program fernwise (program, { "--these", "arguments", "change nothing" });
    ASSERT_TRUE (fernwise.hasStarted());

    const auto windows = waitForWindows (1);
    ASSERT_EQ (windows.size(), 1u);

    const auto bounds = probe.getBounds (windows[0]);
    EXPECT_EQ (bounds.getWidth(), 402);
    EXPECT_EQ (bounds.getHeight(), 300);
    EXPECT_NEAR (bounds.getCentreX(), 400, 1) << "not centred on the 800 by 600 screen";
    EXPECT_NEAR (bounds.getCentreY(), 300, 1);

    ASSERT_TRUE (waitForPaint (bounds));
    const auto picture = capture (bounds);
    EXPECT_EQ (picture.getPixelAt (200, 200), juce::Colour (0xff404040)) << "the welcome page is not shown";
    savePng (picture, snapshots, "Program-Welcome");

    probe.askToClose (windows[0]);
    EXPECT_EQ (fernwise.waitForExit (10000), 0);
}

TEST_F (FernwiseProgram, ASecondStartOpensASecondWindow)
{
    Program first (program), second (program);
    ASSERT_TRUE (first.hasStarted() && second.hasStarted());

    const auto windows = waitForWindows (2);
    ASSERT_EQ (windows.size(), 2u);

    // Both are centred; the later one lies on top. Closing it leaves the other running.
    ASSERT_TRUE (waitForPaint (probe.getBounds (windows[1])));
    probe.askToClose (windows[1]);
    ASSERT_TRUE (waitFor ([&] { return ! first.isRunning() || ! second.isRunning(); }, 10000));
    EXPECT_TRUE (first.isRunning() || second.isRunning());
    EXPECT_EQ (probe.findWindows (title), std::vector<unsigned long> { windows[0] });

    ASSERT_TRUE (waitForPaint (probe.getBounds (windows[0])));
    probe.askToClose (windows[0]);
    EXPECT_EQ (first.waitForExit (10000), 0);
    EXPECT_EQ (second.waitForExit (10000), 0);
}

TEST_F (FernwiseProgram, ACatalogueBesideTheProgramDecidesAndDoneQuits)
{
    // The program as installed in a folder of its own, with a broken catalogue
    // beside it: the server is never asked, so no network is needed.
    const auto folder = juce::File (FERNWISE_TEST_SCRATCH).getChildFile ("installed-" + juce::Uuid().toDashedString());
    ASSERT_TRUE (folder.createDirectory());
    const auto installed = folder.getChildFile ("Fernwise");

    if (link (program.getFullPathName().toRawUTF8(), installed.getFullPathName().toRawUTF8()) != 0)
    {
        ASSERT_TRUE (program.copyFileTo (installed) && installed.setExecutePermission (true));
    }

    ASSERT_TRUE (folder.getChildFile ("UpdateTargets.xml").replaceWithText ("<Config><Brand Name=\"Marlo\"><Product/></Brand></Config>"));

    {
        Program fernwise (installed);
        ASSERT_TRUE (fernwise.hasStarted());

        const auto windows = waitForWindows (1);
        ASSERT_EQ (windows.size(), 1u);
        const auto bounds = probe.getBounds (windows[0]);
        ASSERT_TRUE (waitForPaint (bounds));
        const auto welcome = capture (bounds);

        // Next and Done share their place at the bottom right.
        const auto nextOrDone = bounds.getPosition() + juce::Point<int> (339, 282);
        ASSERT_TRUE (userClicksAt (nextOrDone));

        const auto captionChanged = [&]
        {
            const auto now = capture (bounds);

            for (int y = 4; y < 36; ++y)
                for (int x = 16; x < 200; ++x)
                    if (now.getPixelAt (x, y) != welcome.getPixelAt (x, y))
                        return true;

            return false;
        };

        ASSERT_TRUE (waitFor (captionChanged, 10000)) << "Next did not lead anywhere";
        savePng (captureOnceSettled (bounds), snapshots, "Program-InvalidCatalogue");

        ASSERT_TRUE (userClicksAt (nextOrDone));
        EXPECT_EQ (fernwise.waitForExit (10000), 0) << "Done did not quit";
    }

    folder.deleteRecursively();
}
