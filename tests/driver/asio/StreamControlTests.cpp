// Starting and stopping the stream in every order a host may choose, and a
// device that stalls or refuses: the pins never stay running, nothing stays in
// flight and no thread outlives the driver.

#include "driver/host/HostTest.h"

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

namespace
{
    // Fixture for the start and stop tests: SetUp registers the device filter right after the base
    // setup, so each test can go straight to creating the driver.
    class StreamControl : public HostTest
    {
    protected:
        void SetUp() override
        {
            HostTest::SetUp();
            AddDeviceFilter(kDevicePath);
        }

        // The states one pin went through, in order; asking for the state
        // it is in already changes nothing.
        std::vector<KSSTATE> StatesOf(int instance) const
        {
            // StatesOf keeps only changes of the given instance whose target differs from their
            // source, so a repeated PAUSE to PAUSE request leaves no trace. A full run of one pin
            // reads STOP to PAUSE, PAUSE to RUN, RUN to PAUSE, PAUSE to STOP and yields the four
            // entries of kRunAndStop.
            std::vector<KSSTATE> states;
            for (const SimKsStateChange& change : device->StateLog())
            {
                if (change.instance == instance && change.from != change.to)
                    states.push_back(change.to);
            }
            return states;
        }

        // Lets the switch count settle and answers it.
        long SettledSwitches()
        {
            // SettledSwitches samples the count every 20 ms and returns once two samples agree.
            // For example, reads of 5, 6, 6 return 6 after two sleeps. A switch arriving more than
            // 20 ms after the last one goes unseen, and the loop has no limit while the count
            // keeps changing.
            long switches = host.Switches();
            for (;;)
            {
                Sleep(20);
                const long now = host.Switches();
                if (now == switches)
                    return now;
                switches = now;
            }
        }
    };

    // The four real transitions of one pin through a whole run. Comparing against it shows the pin
    // ran exactly once and ended stopped.
    const std::vector<KSSTATE> kRunAndStop = {KSSTATE_PAUSE, KSSTATE_RUN, KSSTATE_PAUSE, KSSTATE_STOP};
}

// Twenty full start and stop cycles on the same buffers. These tests wait for switches rather than
// pumping, so the device completes packets on its own here.
TEST_F(StreamControl, TwentyStartStopCycles)
{
    device->SetStreamCompletion(SimCompletion::Asap);
    CreateStreamingDriver(64);
    const int capture = CaptureInstance();
    const int render = RenderInstance();
    for (int cycle = 0; cycle < 20; ++cycle)
    {
        // Only the host's switch log is cleared per cycle, so Record(0) is the first switch of
        // this cycle. The device's state log keeps growing across cycles.
        host.ResetLog();
        ASSERT_EQ(host->start(), ASE_OK) << "cycle " << cycle;
        ASSERT_TRUE(host.WaitForSwitches(6, kGenerousWait)) << "cycle " << cycle;
        ASSERT_EQ(host->stop(), ASE_OK) << "cycle " << cycle;

        EXPECT_EQ(PinState(capture), KSSTATE_STOP) << "cycle " << cycle;
        EXPECT_EQ(PinState(render), KSSTATE_STOP) << "cycle " << cycle;
        EXPECT_EQ(device->RequestsInFlight(), 0u) << "cycle " << cycle;
        const long switches = host.Switches();
        // Positions are cumulative frames, counted afresh at each start. With 64-frame buffers,
        // switch n (from 1) reports 64 * n, so after 9 switches the last record says 576. A lost
        // or repeated switch would break the product.
        EXPECT_EQ(host.Record(0).position, 64u) << "cycle " << cycle;
        EXPECT_EQ(host.Record(switches - 1).position, static_cast<uint64_t>(64 * switches)) << "cycle " << cycle;
        // Once stop has returned, the count must not move.
        EXPECT_EQ(SettledSwitches(), switches) << "a switch after stop, cycle " << cycle;
    }
    // The device log spans all cycles, so the capture pin must show exactly 20 * 4 = 80 real
    // transitions: one pause, run, pause, stop per cycle and nothing extra.
    EXPECT_EQ(StatesOf(capture).size(), 20u * kRunAndStop.size());
    ASSERT_EQ(host->disposeBuffers(), ASE_OK);
}

// With pending completion nothing comes back after priming, so the streaming thread is asleep in
// its packet wait when stop arrives. Stop must wake it rather than sit out that wait.
TEST_F(StreamControl, StopWhileTheThreadWaitsEndsItAtOnce)
{
    device->SetStreamCompletion(SimCompletion::Pending);
    CreateStreamingDriver(512);
    ASSERT_EQ(host->start(), ASE_OK);
    WaitForRunningPins();
    const ULONGLONG before = GetTickCount64();
    ASSERT_EQ(host->stop(), ASE_OK);
    EXPECT_LT(GetTickCount64() - before, kGenerousWait / 2) << "stop waited out the packet wait";

    // Only the three priming switches ran; nothing completed to drive a fourth.
    EXPECT_EQ(host.Switches(), 3);
    EXPECT_EQ(device->RequestsInFlight(), 0u);
    // Each pin had the three primed packets queued, and all three came back cancelled rather than
    // completed.
    EXPECT_EQ(device->Instance(CaptureInstance()).cancelled, 3u) << "the device gave every packet back";
    EXPECT_EQ(device->Instance(RenderInstance()).cancelled, 3u);
    EXPECT_EQ(StatesOf(CaptureInstance()), kRunAndStop);
    EXPECT_EQ(StatesOf(RenderInstance()), kRunAndStop);
}

TEST_F(StreamControl, StalledDeviceEndsTheThreadAndStopDoesNotWait)
{
    // A 100 ms packet wait makes the thread give up soon after the test stops pumping at five
    // switches. The second value is left long.
    SimHost().SetTimeouts(100, kGenerousWait);
    device->SetStreamCompletion(SimCompletion::Pending);
    CreateStreamingDriver(512);
    ASSERT_EQ(host->start(), ASE_OK);
    WaitForRunningPins();
    PumpUntilSwitches(5);

    // Nothing completes any more: after the packet wait the thread gives up,
    // stops the pins and takes its packets back, all by itself.
    WaitForStoppedPins();
    // The thread ended without calling the host again, and each pin still went through a complete
    // run.
    EXPECT_EQ(SettledSwitches(), 5);
    EXPECT_EQ(StatesOf(CaptureInstance()), kRunAndStop);
    EXPECT_EQ(StatesOf(RenderInstance()), kRunAndStop);

    const ULONGLONG before = GetTickCount64();
    EXPECT_EQ(host->stop(), ASE_OK);
    // Stop on a thread that already ended returns at once and still reports success.
    EXPECT_LT(GetTickCount64() - before, 1000u);

    // The device recovers; the next start streams again.
    host.ResetLog();
    ASSERT_EQ(host->start(), ASE_OK);
    WaitForRunningPins();
    PumpUntilSwitches(4);
    EXPECT_EQ(host->stop(), ASE_OK);
}

// After the thread has ended by itself, start must make a new one with a fresh run: three priming
// switches and a first position of one buffer, 512 frames.
TEST_F(StreamControl, StartAfterTheThreadEndedByItselfStartsANewOne)
{
    SimHost().SetTimeouts(100, kGenerousWait);
    device->SetStreamCompletion(SimCompletion::Pending);
    CreateStreamingDriver(512);
    ASSERT_EQ(host->start(), ASE_OK);
    WaitForRunningPins();
    WaitForStoppedPins();

    host.ResetLog();
    ASSERT_EQ(host->start(), ASE_OK) << "no stop in between";
    WaitForRunningPins();
    EXPECT_EQ(host.Switches(), 3);
    EXPECT_EQ(host.Record(0).position, 512u);
    EXPECT_EQ(host->stop(), ASE_OK);
}

// A second start while running changes nothing. All eight switches come from one thread, positions
// run unbroken from 256 to 2048, only the two pins of the first start were ever created, and
// capture ran once.
TEST_F(StreamControl, SecondStartKeepsTheOneThread)
{
    device->SetStreamCompletion(SimCompletion::Pending);
    CreateStreamingDriver(256);
    ASSERT_EQ(host->start(), ASE_OK);
    WaitForRunningPins();
    ASSERT_EQ(host->start(), ASE_OK);
    PumpUntilSwitches(8);
    ASSERT_EQ(host->stop(), ASE_OK);

    std::set<DWORD> threads;
    for (long i = 0; i < 8; ++i)
    {
        threads.insert(host.Record(i).threadId);
        EXPECT_EQ(host.Record(i).position, static_cast<uint64_t>(256 * (i + 1))) << "the run went on unbroken";
    }
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_EQ(device->PinCreations().size(), 2u);
    EXPECT_EQ(StatesOf(CaptureInstance()), kRunAndStop);
}

// Disposing the buffers mid-stream ends the thread, takes both pins through stop and closes them,
// and leaves no buffers behind.
TEST_F(StreamControl, DisposeWhileStreamingEndsEverything)
{
    device->SetStreamCompletion(SimCompletion::Asap);
    CreateStreamingDriver(64);
    const int capture = CaptureInstance();
    const int render = RenderInstance();
    ASSERT_EQ(host->start(), ASE_OK);
    ASSERT_TRUE(host.WaitForSwitches(20, kGenerousWait));
    ASSERT_EQ(host->disposeBuffers(), ASE_OK);

    const long switches = host.Switches();
    EXPECT_EQ(SettledSwitches(), switches) << "no switch after disposeBuffers";
    EXPECT_FALSE(device->Instance(capture).open);
    EXPECT_FALSE(device->Instance(render).open);
    EXPECT_EQ(StatesOf(capture), kRunAndStop);
    ExpectNoBuffers();
}

// Creating new buffers while running must stop the old stream first. The second start then uses
// the new 128-frame size, as its first position shows.
TEST_F(StreamControl, CreateBuffersWhileStreamingStopsTheOldStream)
{
    device->SetStreamCompletion(SimCompletion::Asap);
    CreateStreamingDriver(64);
    const int capture = CaptureInstance();
    ASSERT_EQ(host->start(), ASE_OK);
    ASSERT_TRUE(host.WaitForSwitches(10, kGenerousWait));
    ASSERT_EQ(host.CreateBuffers(AllChannels(), 128), ASE_OK);
    // The count reads zero and stays so: no switch from the old thread lands after the new buffers
    // exist.
    EXPECT_EQ(SettledSwitches(), 0) << "the old thread is gone";
    EXPECT_FALSE(device->Instance(capture).open);
    EXPECT_EQ(StatesOf(capture), kRunAndStop);

    ASSERT_EQ(host->start(), ASE_OK);
    ASSERT_TRUE(host.WaitForSwitches(10, kGenerousWait));
    EXPECT_EQ(host.Record(0).position, 128u);
    EXPECT_EQ(host->stop(), ASE_OK);
}

// Releasing the last reference while streaming ends the thread and closes every device handle,
// with no request left outstanding.
TEST_F(StreamControl, ReleaseWhileRunningEndsTheThreadAndClosesEverything)
{
    device->SetStreamCompletion(SimCompletion::Asap);
    CreateStreamingDriver(64);
    ASSERT_EQ(host->start(), ASE_OK);
    ASSERT_TRUE(host.WaitForSwitches(10, kGenerousWait));
    EXPECT_EQ(host.ReleaseDriver(), 0u);
    EXPECT_EQ(device->OpenHandles(), 0u);
    EXPECT_EQ(device->RequestsInFlight(), 0u);
}

// ---- From within the host's callback ----

namespace
{
    // One action taken inside the host's buffer switch. atSwitch counts switches from 1, so the
    // switch that acted is Record(atSwitch - 1). With three priming switches before the pins run,
    // cases at 1 or 2 act while priming and cases at 5 or 6 act while running; pinsRan states
    // which.
    struct CallbackCase
    {
        const char* name;
        SwitchAction action;
        long atSwitch;
        bool pinsRan;
    };

    const CallbackCase kCallbackCases[] = {
        {"StopWhilePriming", SwitchAction::Stop, 2, false},
        {"StopWhileRunning", SwitchAction::Stop, 6, true},
        {"DisposeWhilePriming", SwitchAction::Dispose, 1, false},
        {"DisposeWhileRunning", SwitchAction::Dispose, 5, true},
    };

    // PrintTo lets the test framework show the case by its name instead of its raw bytes.
    void PrintTo(const CallbackCase& c, std::ostream* out)
    {
        *out << c.name;
    }

    class FromCallback : public StreamControl, public ::testing::WithParamInterface<CallbackCase>
    {
    };
}

// Stopping or disposing from inside the callback must return ASE_OK without waiting on the thread
// that is making the call. The thread then ends after the callback returns, with no further
// switch.
TEST_P(FromCallback, OnlyClearsTheFlagAndTheThreadEndsAfterTheCallback)
{
    const CallbackCase& c = GetParam();
    device->SetStreamCompletion(SimCompletion::Asap);
    CreateStreamingDriver(64);
    const int capture = CaptureInstance();
    host.ActAt(c.atSwitch, c.action);
    ASSERT_EQ(host->start(), ASE_OK);
    ASSERT_TRUE(host.WaitForSwitches(c.atSwitch, kGenerousWait));
    WaitForStoppedPins();

    EXPECT_EQ(SettledSwitches(), c.atSwitch) << "no switch after the callback asked to stop";
    EXPECT_EQ(host.Record(c.atSwitch - 1).actionResult, ASE_OK);
    // A stream stopped while priming never reached run, so its pins only paused and stopped.
    const std::vector<KSSTATE> expected =
        c.pinsRan ? kRunAndStop : std::vector<KSSTATE>{KSSTATE_PAUSE, KSSTATE_STOP};
    EXPECT_EQ(StatesOf(capture), expected);

    // The host's own thread then finishes the job.
    if (c.action == SwitchAction::Dispose)
    {
        // After disposal the buffers are gone, so start reports ASE_NotPresent, while a second
        // dispose still succeeds.
        EXPECT_EQ(host->start(), ASE_NotPresent) << "disposed buffers do not start";
        EXPECT_EQ(host->disposeBuffers(), ASE_OK);
        ExpectNoBuffers();
    }
    else
    {
        EXPECT_EQ(host->stop(), ASE_OK);
        host.ResetLog();
        // Clears the scheduled action so the restarted stream is not stopped again at the same
        // switch.
        host.ActAt(0, SwitchAction::None);
        ASSERT_EQ(host->start(), ASE_OK) << "a stream stopped from its callback starts again";
        ASSERT_TRUE(host.WaitForSwitches(5, kGenerousWait));
        EXPECT_EQ(host->stop(), ASE_OK);
    }
}

// The empty prefix and the lambda make each instance named by its case alone.
INSTANTIATE_TEST_SUITE_P(, FromCallback, ::testing::ValuesIn(kCallbackCases),
                         [](const auto& info) { return std::string(info.param.name); });

namespace
{
    // An empty style keeps the host's default callbacks. The last case, {true, true, true}, is the
    // style the time-information tests use for a host that takes time information.
    struct ReleaseCase
    {
        const char* name;
        long atSwitch;
        HostCallbackStyle style;
    };

    const ReleaseCase kReleaseCases[] = {
        {"WhilePriming", 2, {}},
        {"WhileRunning", 6, {}},
        {"WhileRunningInTimeInfoMode", 6, {true, true, true}},
    };

    void PrintTo(const ReleaseCase& c, std::ostream* out)
    {
        *out << c.name;
    }

    class ReleaseFromCallback : public StreamControl, public ::testing::WithParamInterface<ReleaseCase>
    {
    };

    // A driver thread that waits for itself never returns, and nothing of
    // the process can be cleaned up after it: report and end at once.
    [[noreturn]] void EndHungTest(const char* what)
    {
        std::fprintf(stderr, "FAILED: %s\n", what);
        std::fflush(stderr);
        TerminateProcess(GetCurrentProcess(), 1);
        std::abort();
    }
}

// Releasing the driver inside a switch must return at once, even though the calling thread still
// runs driver code. The library reports it cannot unload until that thread has ended, and only
// then reports it can.
TEST_P(ReleaseFromCallback, ReturnsAndTheThreadFreesWhatItUsedBeforeTheLibraryMayGo)
{
    const ReleaseCase& c = GetParam();
    device->SetStreamCompletion(SimCompletion::Asap);
    CreateStreamingDriver(64, c.style);
    host.ActAt(c.atSwitch, SwitchAction::Release);
    ASSERT_EQ(host->start(), ASE_OK);
    // If the release hung, the streaming thread is stuck inside itself and teardown would wait on
    // it forever, so the process ends here.
    if (!host.WaitForSwitches(c.atSwitch, kGenerousWait))
        EndHungTest("the release inside the buffer switch never returned");

    const SwitchRecord released = host.Record(c.atSwitch - 1);
    EXPECT_EQ(released.actionResult, 0) << "the host held the only reference";
    EXPECT_EQ(released.canUnloadAfterAction, S_FALSE) << "the library could go while its thread runs in it";
    // The host hands over the handle of the thread that released, so the test can wait for it to
    // end.
    const CHandle thread(host.TakeReleasingThread());
    ASSERT_TRUE(thread.IsValid());
    ASSERT_EQ(WaitForSingleObject(thread.Get(), kGenerousWait), WAIT_OBJECT_0) << "the streaming thread never ended";

    EXPECT_EQ(host.Switches(), c.atSwitch) << "a switch after the release";
    EXPECT_EQ(SimHost().DllCanUnloadNow(), S_OK);
    EXPECT_EQ(device->OpenHandles(), 0u) << "the pins or filters were left open";
    EXPECT_EQ(device->RequestsInFlight(), 0u);
}

INSTANTIATE_TEST_SUITE_P(, ReleaseFromCallback, ::testing::ValuesIn(kReleaseCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StreamControl, StopGivesUpOnAThreadStuckInTheHostButDisposeWaitsForIt)
{
    // Long packet wait but only 100 ms for stop to wait on the thread, so stop gives up while the
    // host holds the fifth switch.
    SimHost().SetTimeouts(kGenerousWait, 100);
    device->SetStreamCompletion(SimCompletion::Asap);
    CreateStreamingDriver(64);
    host.ActAt(5, SwitchAction::Block);
    ASSERT_EQ(host->start(), ASE_OK);
    ASSERT_TRUE(WaitUntil([&] { return host.IsBlocked(); }, kGenerousWait));

    // Each stop that times out reports ASE_InvalidMode and leaves the thread alone; a second try
    // fails the same way while the switch is still held.
    EXPECT_EQ(host->stop(), ASE_InvalidMode) << "the thread did not end in time";
    EXPECT_EQ(host->stop(), ASE_InvalidMode) << "and is still held";
    host.ReleaseBlockedSwitch();
    // Dispose, unlike stop, waits for the freed thread, and the held switch was the last one made.
    EXPECT_EQ(host->disposeBuffers(), ASE_OK);
    EXPECT_EQ(host.Switches(), 5) << "the blocked switch was the last";
    ExpectNoBuffers();
}

// ---- A device that refuses ----

namespace
{
    enum class Side
    {
        Capture,
        Render
    };

    // One state change the device refuses on one pin. A zero switchesBeforeRefusal means the
    // refusal is set before start; otherwise it is set after that many switches, so it hits the
    // changes made while stopping. The last two fields are the results expected from stop and from
    // dispose.
    struct RefusalCase
    {
        const char* name;
        Side side;
        KSSTATE state;
        long switchesBeforeRefusal;  // the refusal comes once this many switches ran
        ASIOError stopResult;
        ASIOError disposeResult;
    };

    // Refusals at start leave both calls succeeding. A refusal met while stopping makes stop
    // report ASE_NotPresent, and a refused STOP also makes dispose report it.
    const RefusalCase kRefusalCases[] = {
        {"CaptureRefusesPause", Side::Capture, KSSTATE_PAUSE, 0, ASE_OK, ASE_OK},
        {"RenderRefusesPause", Side::Render, KSSTATE_PAUSE, 0, ASE_OK, ASE_OK},
        {"CaptureRefusesRun", Side::Capture, KSSTATE_RUN, 0, ASE_OK, ASE_OK},
        {"RenderRefusesRun", Side::Render, KSSTATE_RUN, 0, ASE_OK, ASE_OK},
        {"RenderRefusesPauseWhenStopping", Side::Render, KSSTATE_PAUSE, 5, ASE_NotPresent, ASE_OK},
        {"CaptureRefusesStop", Side::Capture, KSSTATE_STOP, 5, ASE_NotPresent, ASE_NotPresent},
        {"RenderRefusesStop", Side::Render, KSSTATE_STOP, 5, ASE_NotPresent, ASE_NotPresent},
    };

    void PrintTo(const RefusalCase& c, std::ostream* out)
    {
        *out << c.name;
    }

    class RefusingPin : public StreamControl, public ::testing::WithParamInterface<RefusalCase>
    {
    };
}

TEST_P(RefusingPin, NothingStaysInFlightAndThePinsAreClosedAllTheSame)
{
    const RefusalCase& c = GetParam();
    device->SetStreamCompletion(SimCompletion::Pending);
    CreateStreamingDriver(256);
    const HANDLE pin = c.side == Side::Capture ? CapturePin() : RenderPin();
    const int instance = c.side == Side::Capture ? CaptureInstance() : RenderInstance();

    if (c.switchesBeforeRefusal == 0)
    {
        // The thread cannot get the stream going and ends by itself,
        // leaving both pins stopped.
        device->RefuseState(pin, c.state, STATUS_INVALID_DEVICE_STATE);
        ASSERT_EQ(host->start(), ASE_OK);
        // Priming switches run once both pins are paused. So a refused pause leaves zero switches,
        // and a refused run leaves the three priming ones.
        const long primingSwitches = c.state == KSSTATE_RUN ? 3 : 0;
        ASSERT_TRUE(WaitUntil(
            [&] { return device->RequestsInFlight() == 0 && host.Switches() == primingSwitches; }, kGenerousWait));
        // Every instance still open must have been put back to stop by the thread before it ended.
        for (const SimKsPinInstance& open : device->Instances())
        {
            if (open.open)
            {
                EXPECT_EQ(open.state, KSSTATE_STOP) << "pin instance " << open.id;
            }
        }
    }
    else
    {
        ASSERT_EQ(host->start(), ASE_OK);
        WaitForRunningPins();
        PumpUntilSwitches(c.switchesBeforeRefusal);
        device->RefuseState(pin, c.state, STATUS_INVALID_DEVICE_STATE);
    }

    const int other = c.side == Side::Capture ? RenderInstance() : CaptureInstance();
    EXPECT_EQ(host->stop(), c.stopResult);
    EXPECT_EQ(device->RequestsInFlight(), 0u) << "every packet is back from the device";
    EXPECT_EQ(PinState(other), KSSTATE_STOP) << "the other pin is stopped all the same";
    EXPECT_EQ(host->disposeBuffers(), c.disposeResult);
    EXPECT_FALSE(device->Instance(instance).open) << "the refusing pin is closed all the same";
    ExpectNoBuffers();
}

INSTANTIATE_TEST_SUITE_P(, RefusingPin, ::testing::ValuesIn(kRefusalCases),
                         [](const auto& info) { return std::string(info.param.name); });

// One failed submission on the render pin ends the thread after the fourth switch. The thread
// stops the pins itself, and a later stop still succeeds.
TEST_F(StreamControl, FailedPacketSubmissionEndsTheThreadCleanly)
{
    device->SetStreamCompletion(SimCompletion::Pending);
    CreateStreamingDriver(256);
    ASSERT_EQ(host->start(), ASE_OK);
    WaitForRunningPins();
    device->FailStreamRequests(RenderPin(), 1);
    PumpUntilSwitches(4);
    WaitForStoppedPins();
    EXPECT_EQ(SettledSwitches(), 4);
    EXPECT_EQ(host->stop(), ASE_OK);
}
