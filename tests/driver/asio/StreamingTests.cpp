// Streaming through the real entry points: what the host sees in its buffer
// switches and what reaches the device, packet by packet. The device
// completes packets only when the test says so, except where real time is
// the point.

#include "driver/host/HostTest.h"

#include "DriverIdentity.h"
#include "driver/support/RegistryProbe.h"

#include <set>
#include <string>

namespace
{
    // Fixture where packets complete only when the test pumps them, so each switch happens exactly
    // when the test allows. StopAndCheckPins asserts that stop succeeds and that both pins reach
    // stop.
    class Streaming : public HostTest
    {
    protected:
        void SetUp() override
        {
            HostTest::SetUp();
            device->SetStreamCompletion(SimCompletion::Pending);
        }

        void StopAndCheckPins()
        {
            ASSERT_EQ(host->stop(), ASE_OK);
            WaitForStoppedPins();
        }

        std::vector<BYTE> Rendered() const { return device->Instance(RenderInstance()).rendered; }
    };
}

// Start primes the ring with three switches and queues one packet per pin per switch before the
// pins run. Halves then alternate from 0, and input is silent for those three switches because
// nothing has been captured yet.
TEST_F(Streaming, PrimingHandsOverThreeSilentHalvesThenThePairsInTurn)
{
    CreateStreamingDriver(512);
    ASSERT_EQ(host->start(), ASE_OK);
    WaitForRunningPins();
    ASSERT_EQ(host.Switches(), 3) << "three switches prime the ring before the pins run";
    EXPECT_EQ(device->Instance(CaptureInstance()).queued, 3u);
    EXPECT_EQ(device->Instance(RenderInstance()).queued, 3u);

    PumpUntilSwitches(7);
    const long expectedHalves[] = {0, 1, 0, 1, 0, 1, 0};
    for (long i = 0; i < 7; ++i)
    {
        const SwitchRecord record = host.Record(i);
        EXPECT_EQ(record.index, expectedHalves[i]) << "switch " << i;
        EXPECT_EQ(record.position, static_cast<uint64_t>(512 * (i + 1))) << "switch " << i;
        EXPECT_EQ(record.directProcess, ASIOTrue);
        EXPECT_FALSE(record.timeInfo);
        EXPECT_EQ(record.inputSilent, i < 3) << "switch " << i;
    }
    StopAndCheckPins();

    // Every packet is one buffer of both channels, 512 frames of 6 bytes.
    const std::vector<BYTE> rendered = Rendered();
    // Seven switches but only four completed packets per pin, since the first three were queued
    // while priming. Each packet is 512 frames of two 3-byte channels: 4 * 512 * 6 = 12288 bytes.
    EXPECT_EQ(rendered.size(), 4u * 3072u);
    EXPECT_EQ(device->Instance(CaptureInstance()).captured, 4u * 3072u);
    ASIOSamples position = {};
    ASIOTimeStamp stamp = {};
    ASSERT_EQ(host->getSamplePosition(&position, &stamp), ASE_OK);
    // The position of the last switch, 7 * 512 = 3584 frames, is still readable after stop.
    EXPECT_EQ(position.lo, 7u * 512u) << "the position stays after stop";
    EXPECT_EQ(position.hi, 0u);
}

// A restart counts positions and halves from zero again and begins with silent input.
TEST_F(Streaming, StartAfterStopStartsTheCountAfresh)
{
    CreateStreamingDriver(256);
    ASSERT_EQ(host->start(), ASE_OK);
    WaitForRunningPins();
    PumpUntilSwitches(5);
    StopAndCheckPins();

    host.ResetLog();
    ASSERT_EQ(host->start(), ASE_OK);
    WaitForRunningPins();
    EXPECT_EQ(host.Record(0).index, 0);
    EXPECT_EQ(host.Record(0).position, 256u);
    EXPECT_TRUE(host.Record(0).inputSilent);
    StopAndCheckPins();
}

// ---- Sample-exact loopback ----

namespace
{
    // wordSize is the sample width in bytes, written to the settings before the driver is created.
    // channels lists the buffers requested, as input flag and channel, in any order. outputs names
    // the output channels the test expects in the echo.
    struct LoopbackCase
    {
        const char* name;
        DWORD wordSize;
        long bufferSize;
        std::vector<ChannelRequest> channels;
        std::vector<long> outputs;
    };

    const LoopbackCase kLoopbackCases[] = {
        {"Stereo24Bit", 3, 512, {{true, 0}, {true, 1}, {false, 0}, {false, 1}}, {0, 1}},
        {"Stereo16Bit", 2, 512, {{true, 0}, {true, 1}, {false, 0}, {false, 1}}, {0, 1}},
        {"Stereo24BitSmallest", 3, 64, {{false, 1}, {true, 1}, {false, 0}, {true, 0}}, {0, 1}},
        {"Stereo16BitLargest", 2, 2048, {{true, 1}, {false, 0}, {true, 0}, {false, 1}}, {0, 1}},
        {"OneOutputChannel24Bit", 3, 256, {{true, 0}, {true, 1}, {false, 1}}, {1}},
        {"OneOutputChannel16Bit", 2, 128, {{true, 1}, {false, 0}}, {0}},
    };

    void PrintTo(const LoopbackCase& c, std::ostream* out)
    {
        *out << c.name;
    }

    class Loopback : public Streaming, public ::testing::WithParamInterface<LoopbackCase>
    {
    };
}

TEST_P(Loopback, RenderStreamIsTheCaptureStreamWithChannelsSwapped)
{
    const LoopbackCase& c = GetParam();
    // The settings key is per executable under the driver's base path, so the sample width applies
    // to this test process.
    const std::string key = std::string(kSettingsBasePath) + "SiskinAsioTests.exe";
    CreateKey(HKEY_CURRENT_USER, key);
    WriteValue(HKEY_CURRENT_USER, key, "SampleWordSize", REG_DWORD, &c.wordSize, sizeof(c.wordSize));
    AddDeviceFilter(kDevicePath);
    CreateDriver();
    ASSERT_EQ(host->init(nullptr), ASIOTrue);
    ASSERT_EQ(host.CreateBuffers(c.channels, c.bufferSize), ASE_OK);
    ASSERT_EQ(host.SampleSize(), static_cast<long>(c.wordSize));
    host.CopyInputsSwapped(true);

    ASSERT_EQ(host->start(), ASE_OK);
    WaitForRunningPins();
    // Three priming switches plus nine pumped ones complete nine packets. The first three carry
    // silence and the next six carry the swapped echo of the input.
    PumpUntilSwitches(3 + 9);
    StopAndCheckPins();

    // Nine packets completed: three primed ones of silence, then six echoes.
    ExpectSwappedLoopback(Rendered(), c.bufferSize, c.wordSize, c.outputs, 9);
    // Each packet holds both device channels: for Stereo24Bit, 9 * 2 * 3 * 512 = 27648 bytes.
    EXPECT_EQ(Rendered().size(), 9u * 2 * c.wordSize * c.bufferSize);
}

INSTANTIATE_TEST_SUITE_P(, Loopback, ::testing::ValuesIn(kLoopbackCases),
                         [](const auto& info) { return std::string(info.param.name); });

// With only input buffers created, the device still gets a packet per switch, all silent.
TEST_F(Streaming, WithoutOutputBuffersTheDeviceGetsSilence)
{
    AddDeviceFilter(kDevicePath);
    CreateDriver();
    ASSERT_EQ(host->init(nullptr), ASIOTrue);
    ASSERT_EQ(host.CreateBuffers({{true, 0}, {true, 1}}, 128), ASE_OK);
    ASSERT_EQ(host->start(), ASE_OK);
    WaitForRunningPins();
    PumpUntilSwitches(3 + 6);
    StopAndCheckPins();
    ExpectSwappedLoopback(Rendered(), 128, 3, {}, 6);
}

// ---- Time information ----

namespace
{
    // style holds three host capabilities. The cases show that only with all three true do
    // switches come through the time-information callback.
    struct TimeInfoCase
    {
        const char* name;
        HostCallbackStyle style;
        bool timeInfo;
    };

    const TimeInfoCase kTimeInfoCases[] = {
        {"HostTakesTimeInfo", {true, true, true}, true},
        {"HostDeclines", {true, false, true}, false},
        {"HostWithoutAsioMessage", {false, true, true}, false},
        {"HostWithoutBufferSwitchTimeInfo", {true, true, false}, false},
    };

    void PrintTo(const TimeInfoCase& c, std::ostream* out)
    {
        *out << c.name;
    }

    class TimeInfoMode : public Streaming, public ::testing::WithParamInterface<TimeInfoCase>
    {
    };
}

TEST_P(TimeInfoMode, SwitchesComeThroughTheCallbackTheHostCanTake)
{
    CreateStreamingDriver(512, GetParam().style);
    ASSERT_EQ(host->start(), ASE_OK);
    WaitForRunningPins();
    PumpUntilSwitches(5);
    StopAndCheckPins();
    for (long i = 0; i < 5; ++i)
        EXPECT_EQ(host.Record(i).timeInfo, GetParam().timeInfo) << "switch " << i;
}

INSTANTIATE_TEST_SUITE_P(, TimeInfoMode, ::testing::ValuesIn(kTimeInfoCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Four switches run before the clock source is set, so only the fifth record, at index 4, carries
// the changed flag, and the one after it no longer does. Record times are whole milliseconds
// expressed in nanoseconds, hence divisible by 1000000.
TEST_F(Streaming, TimeRecordCarriesPositionTimeRateAndOneShotFlags)
{
    CreateStreamingDriver(256, {true, true, true});
    ASSERT_EQ(host->start(), ASE_OK);
    WaitForRunningPins();
    PumpUntilSwitches(4);
    ASSERT_EQ(host->setClockSource(0), ASE_OK);
    PumpUntilSwitches(6);
    StopAndCheckPins();

    const unsigned long valid = kSystemTimeValid | kSamplePositionValid | kSampleRateValid;
    const unsigned long expectedFlags[] = {valid, valid, valid, valid, valid | kClockSourceChanged, valid};
    uint64_t previousTime = 0;
    for (long i = 0; i < 6; ++i)
    {
        const SwitchRecord record = host.Record(i);
        EXPECT_EQ(record.recordFlags, expectedFlags[i]) << "switch " << i;
        EXPECT_EQ(record.recordPosition, static_cast<uint64_t>(256 * (i + 1))) << "switch " << i;
        EXPECT_EQ(record.recordPosition, record.position) << "the record agrees with getSamplePosition";
        EXPECT_EQ(record.recordTime, record.timeStamp);
        EXPECT_NE(record.recordTime, 0u);
        EXPECT_GE(record.recordTime, previousTime);
        EXPECT_EQ(record.recordTime % 1000000u, 0u) << "milliseconds in nanoseconds";
        EXPECT_EQ(record.recordRate, 44100.0);
        previousTime = record.recordTime;
    }
}

// A clock source set before start does not mark the first switch of the run.
TEST_F(Streaming, ClockSourceChangeBeforeStartIsNotCarriedIntoTheRun)
{
    CreateStreamingDriver(256, {true, true, true});
    ASSERT_EQ(host->setClockSource(0), ASE_OK);
    ASSERT_EQ(host->start(), ASE_OK);
    WaitForRunningPins();
    StopAndCheckPins();
    EXPECT_EQ(host.Record(0).recordFlags, kSystemTimeValid | kSamplePositionValid | kSampleRateValid);
}

// ---- The streaming thread ----

TEST_F(Streaming, OneTimeCriticalThreadOfItsOwnCallsTheHost)
{
    // Every switch must come from a single thread other than the test's own, running at
    // time-critical priority.
    CreateStreamingDriver(128);
    ASSERT_EQ(host->start(), ASE_OK);
    WaitForRunningPins();
    PumpUntilSwitches(8);
    StopAndCheckPins();

    std::set<DWORD> threads;
    for (long i = 0; i < 8; ++i)
    {
        threads.insert(host.Record(i).threadId);
        EXPECT_EQ(host.Record(i).priority, THREAD_PRIORITY_TIME_CRITICAL) << "switch " << i;
    }
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads.count(GetCurrentThreadId()), 0u) << "not the host's thread";
}

// Only here does the device complete packets in real time, so the check is that each recorded
// switch follows the last: alternating halves and positions rising by 64 frames each.
TEST_F(Streaming, AtTheDevicesOwnPaceEverySwitchFollowsTheLast)
{
    // Real time: 64-frame packets at 44.1 kHz, about 1.5 ms each.
    device->SetStreamCompletion(SimCompletion::Clocked);
    CreateStreamingDriver(64);
    host.CopyInputsSwapped(true);
    ASSERT_EQ(host->start(), ASE_OK);
    ASSERT_TRUE(host.WaitForSwitches(40, kGenerousWait));
    ASSERT_EQ(host->stop(), ASE_OK);
    WaitForStoppedPins();

    const long switches = host.Switches();
    for (long i = 0; i < switches; ++i)
    {
        EXPECT_EQ(host.Record(i).index, i % 2) << "switch " << i;
        EXPECT_EQ(host.Record(i).position, static_cast<uint64_t>(64 * (i + 1))) << "switch " << i;
    }
    // Checks 30 echoed packets, fewer than the at least 40 switches waited for, so the check does
    // not depend on where stop cut the stream.
    ExpectSwappedLoopback(Rendered(), 64, 3, {0, 1}, 30);
}
