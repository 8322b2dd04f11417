// What the driver answers a host before and around streaming: the fixed
// answers, channel infos, clock sources and finding the device.

#include "driver/host/HostTest.h"

#include "DriverIdentity.h"
#include "driver/support/RegistryProbe.h"
#include "ks/KsGuids.h"

#include <cstring>
#include <functional>
#include <string>

namespace
{
    // A named call on the initialized driver and the result it must return, so each fixed answer
    // becomes one parameterized test.
    struct ErrorCase
    {
        const char* name;
        std::function<ASIOError(IASIO*)> call;
        ASIOError expected;
    };

    void PrintTo(const ErrorCase& c, std::ostream* out)
    {
        *out << c.name;
    }

    // Only exactly 44100 is accepted, since 44100.5 is refused. Only clock source 0 exists. future
    // answers ASE_SUCCESS for kAsioCanTimeInfo and ASE_NotPresent for selector 11 and any other.
    // With no buffers, stop and disposeBuffers answer ASE_OK while start refuses.
    const ErrorCase kErrorCases[] = {
        {"CanSampleRate44100", [](IASIO* d) { return d->canSampleRate(44100.0); }, ASE_OK},
        {"CanSampleRate48000", [](IASIO* d) { return d->canSampleRate(48000.0); }, ASE_NoClock},
        {"CanSampleRateNearly44100", [](IASIO* d) { return d->canSampleRate(44100.5); }, ASE_NoClock},
        {"CanSampleRateZero", [](IASIO* d) { return d->canSampleRate(0.0); }, ASE_NoClock},
        {"SetSampleRate48000", [](IASIO* d) { return d->setSampleRate(48000.0); }, ASE_NoClock},
        {"SetClockSourceInternal", [](IASIO* d) { return d->setClockSource(0); }, ASE_OK},
        {"SetClockSourceOther", [](IASIO* d) { return d->setClockSource(1); }, ASE_NotPresent},
        {"FutureCanTimeInfo", [](IASIO* d) { return d->future(kAsioCanTimeInfo, nullptr); }, ASE_SUCCESS},
        {"FutureCanTimeCode", [](IASIO* d) { return d->future(11, nullptr); }, ASE_NotPresent},
        {"FutureOtherSelector", [](IASIO* d) { return d->future(0x23111961, nullptr); }, ASE_NotPresent},
        {"OutputReady", [](IASIO* d) { return d->outputReady(); }, ASE_NotPresent},
        {"ControlPanel", [](IASIO* d) { return d->controlPanel(); }, ASE_SUCCESS},
        {"StartWithoutBuffers", [](IASIO* d) { return d->start(); }, ASE_NotPresent},
        {"StopWithoutBuffers", [](IASIO* d) { return d->stop(); }, ASE_OK},
        {"DisposeWithoutBuffers", [](IASIO* d) { return d->disposeBuffers(); }, ASE_OK},
        {"ChannelInfoWithoutRecord", [](IASIO* d) { return d->getChannelInfo(nullptr); }, ASE_InvalidParameter},
    };

    class DriverAnswers : public InitializedDriver, public ::testing::WithParamInterface<ErrorCase>
    {
    };

    using DriverAnswer = InitializedDriver;
}

// Runs the case's call on the driver the fixture already initialized.
TEST_P(DriverAnswers, ResultCode)
{
    EXPECT_EQ(GetParam().call(host.Driver()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(, DriverAnswers, ::testing::ValuesIn(kErrorCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DriverAnswer, NameVersionAndChannels)
{
    char name[32];
    // Non-zero filler means the name only compares equal if the driver wrote its own terminator.
    std::memset(name, 0x5A, sizeof(name));
    host->getDriverName(name);
    EXPECT_STREQ(name, kDriverName);
    EXPECT_EQ(host->getDriverVersion(), kDriverVersion);

    long inputs = 0, outputs = 0;
    EXPECT_EQ(host->getChannels(&inputs, &outputs), ASE_OK);
    EXPECT_EQ(inputs, 2);
    EXPECT_EQ(outputs, 2);
}

// The defaults with no stored settings: sizes from 64 to 2048 with 512 preferred, granularity -1,
// and a latency of 3 * 512 + 55 = 1591 on both sides.
TEST_F(DriverAnswer, DefaultBufferSizesLatenciesAndRate)
{
    long minimum = 0, maximum = 0, preferred = 0, granularity = 0;
    EXPECT_EQ(host->getBufferSize(&minimum, &maximum, &preferred, &granularity), ASE_OK);
    EXPECT_EQ(minimum, 64);
    EXPECT_EQ(maximum, 2048);
    EXPECT_EQ(preferred, 512);
    EXPECT_EQ(granularity, -1);

    long input = 0, output = 0;
    EXPECT_EQ(host->getLatencies(&input, &output), ASE_OK);
    EXPECT_EQ(input, 1591);
    EXPECT_EQ(output, 1591);

    ASIOSampleRate rate = 0;
    EXPECT_EQ(host->getSampleRate(&rate), ASE_OK);
    EXPECT_EQ(rate, 44100.0);
}

TEST_F(DriverAnswer, SamplePositionBeforeStreamingIsZero)
{
    // Starts from 7s, so zeros can only come from the driver writing both structs.
    ASIOSamples position = {7, 7};
    ASIOTimeStamp stamp = {7, 7};
    EXPECT_EQ(host->getSamplePosition(&position, &stamp), ASE_OK);
    EXPECT_EQ(position.hi, 0u);
    EXPECT_EQ(position.lo, 0u);
    EXPECT_EQ(stamp.hi, 0u);
    EXPECT_EQ(stamp.lo, 0u);
}

TEST_F(DriverAnswer, OneInternalClockSource)
{
    // The array has room for two entries and count says so. The driver writes one entry, sets
    // count to 1 and leaves the second entry holding the filler.
    ASIOClockSource clocks[2];
    std::memset(clocks, 0x5A, sizeof(clocks));
    long count = 2;
    EXPECT_EQ(host->getClockSources(clocks, &count), ASE_OK);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(clocks[0].index, 0);
    EXPECT_EQ(clocks[0].associatedChannel, -1);
    EXPECT_EQ(clocks[0].associatedGroup, -1);
    EXPECT_EQ(clocks[0].isCurrentSource, ASIOTrue);
    EXPECT_STREQ(clocks[0].name, "Internal");
    EXPECT_EQ(clocks[1].index, 0x5A5A5A5A) << "only the first entry is written";
}

// A count of 0, a null array or a null count is refused, and neither the entry nor the count is
// written.
TEST_F(DriverAnswer, ClockSourcesWriteOnlyIntoRoomForOneEntry)
{
    ASIOClockSource clock;
    std::memset(&clock, 0x5A, sizeof(clock));
    long none = 0;
    EXPECT_EQ(host->getClockSources(&clock, &none), ASE_InvalidParameter);
    EXPECT_EQ(none, 0);
    EXPECT_EQ(clock.index, 0x5A5A5A5A);

    long one = 1;
    EXPECT_EQ(host->getClockSources(nullptr, &one), ASE_InvalidParameter);
    EXPECT_EQ(host->getClockSources(&clock, nullptr), ASE_InvalidParameter);
    EXPECT_EQ(clock.index, 0x5A5A5A5A);
}

// A refused rate creates no registry key for the driver and reports no rate change to the host.
TEST_F(DriverAnswer, SetSampleRateRefusedWritesNoSettings)
{
    ASSERT_EQ(host->setSampleRate(48000.0), ASE_NoClock);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "Software\\" SISKIN_MAKER));
    EXPECT_EQ(host.SampleRateChanges(), 0);
}

// ---- Channel infos ----

namespace
{
    struct ChannelInfoCase
    {
        long channel;
        bool input;
        const char* name;
    };

    const ChannelInfoCase kChannelInfoCases[] = {
        {0, true, "Siskin In Left"},
        {1, true, "Siskin In Right"},
        {0, false, "Siskin Out Left"},
        {1, false, "Siskin Out Right"},
    };

    void PrintTo(const ChannelInfoCase& c, std::ostream* out)
    {
        *out << (c.input ? "In" : "Out") << c.channel;
    }

    using ChannelInfo = InitializedDriver;

    class ChannelInfoOf : public InitializedDriver, public ::testing::WithParamInterface<ChannelInfoCase>
    {
    };
}

// Checks the fixed fields of one channel. It then checks that createBuffers with just this channel
// makes it the only active one, and that disposeBuffers makes it inactive again.
TEST_P(ChannelInfoOf, NameTypeGroupAndActiveState)
{
    const ChannelInfoCase& c = GetParam();
    ASIOChannelInfo info;
    // Non-zero filler, so the zero check on the rest of the name proves the driver cleared it.
    std::memset(&info, 0x5A, sizeof(info));
    info.channel = c.channel;
    info.isInput = c.input ? ASIOTrue : ASIOFalse;
    ASSERT_EQ(host->getChannelInfo(&info), ASE_OK);
    EXPECT_EQ(info.channel, c.channel);
    EXPECT_EQ(info.channelGroup, 0);
    EXPECT_EQ(info.type, ASIOSTInt24LSB);
    EXPECT_EQ(info.isActive, ASIOFalse);
    EXPECT_STREQ(info.name, c.name);
    for (size_t i = std::strlen(c.name); i < sizeof(info.name); ++i)
        EXPECT_EQ(info.name[i], 0) << "the rest of the name is cleared";

    // Active once createBuffers took this channel, and only this one.
    ASSERT_EQ(host.CreateBuffers({{c.input, c.channel}}, 256), ASE_OK);
    for (const ChannelInfoCase& other : kChannelInfoCases)
    {
        ASIOChannelInfo query = {};
        query.channel = other.channel;
        query.isInput = other.input ? ASIOTrue : ASIOFalse;
        ASSERT_EQ(host->getChannelInfo(&query), ASE_OK);
        const bool same = other.input == c.input && other.channel == c.channel;
        EXPECT_EQ(query.isActive, same ? ASIOTrue : ASIOFalse) << query.name;
    }

    ASSERT_EQ(host->disposeBuffers(), ASE_OK);
    // info still holds this channel's number and side from the first query.
    ASSERT_EQ(host->getChannelInfo(&info), ASE_OK);
    EXPECT_EQ(info.isActive, ASIOFalse) << "disposeBuffers leaves no channel active";
}

INSTANTIATE_TEST_SUITE_P(, ChannelInfoOf, ::testing::ValuesIn(kChannelInfoCases));

// On both sides, one below, one above and the largest long are refused, and every byte of the
// record stays as it was.
TEST_F(ChannelInfo, ChannelsOutsideZeroToOneAreRefusedUntouched)
{
    for (long channel : {-1L, 2L, 0x7FFFFFFFL})
    {
        for (ASIOBool input : {ASIOFalse, ASIOTrue})
        {
            ASIOChannelInfo info;
            std::memset(&info, 0x5A, sizeof(info));
            info.channel = channel;
            info.isInput = input;
            ASIOChannelInfo before = info;
            EXPECT_EQ(host->getChannelInfo(&info), ASE_InvalidParameter) << channel;
            EXPECT_EQ(std::memcmp(&info, &before, sizeof(info)), 0) << "nothing is written for " << channel;
        }
    }
}

// ---- Finding the device ----

namespace
{
    // One filter the test registers: its path and which category aliases it carries.
    struct DeviceInterface
    {
        std::wstring path;
        bool capture = true;  // has a capture alias
        bool render = true;   // has a render alias
    };

    // The filters to register in order, the expected init result and error text, and the index of
    // the registered filter whose pins createBuffers opens, or -1 when init fails.
    struct FindCase
    {
        const char* name;
        std::vector<DeviceInterface> interfaces;
        ASIOBool expected;
        const char* errorText;
        int usedFilter;  // whose pins createBuffers opens
    };

    const wchar_t kOtherInterface[] =
        L"\\\\?\\usb#vid_2b7e&pid_0a41&mi_01#7&2f1c3b4&0&0001#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\global";
    const wchar_t kUpperCase[] =
        L"\\\\?\\USB#VID_2B7E&PID_0A41&MI_00#7&2F1C3B4&0&0000#{6994AD04-93EF-11D0-A3CC-00A0C9223196}\\GLOBAL";
    const wchar_t kOtherDevice[] =
        L"\\\\?\\usb#vid_2b7e&pid_0a42&mi_00#7&11aa22bb&0&0000#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\global";
    const wchar_t kShortPath[] = L"\\\\?\\usb#vid_2b7e&pid_0a41";

    // Matching ignores letter case, and of several matches the first registered wins. A filter
    // lacking one alias fails init with that side's text.
    const FindCase kFindCases[] = {
        {"NoDevice", {}, ASIOFalse, "Failed to open ASIO input device", -1},
        {"TheDevice", {{kDevicePath}}, ASIOTrue, "", 0},
        {"LetterCaseDiffers", {{kUpperCase}}, ASIOTrue, "", 0},
        {"OtherInterfaceOfTheFunction", {{kOtherInterface}}, ASIOFalse, "Failed to open ASIO input device", -1},
        {"OtherProduct", {{kOtherDevice}}, ASIOFalse, "Failed to open ASIO input device", -1},
        {"PathShorterThanThePrefix", {{kShortPath}}, ASIOFalse, "Failed to open ASIO input device", -1},
        {"NoRenderAlias", {{kDevicePath, true, false}}, ASIOFalse, "Failed to open ASIO output device", -1},
        {"NoCaptureAlias", {{kDevicePath, false, true}}, ASIOFalse, "Failed to open ASIO input device", -1},
        {"AfterOtherDevices", {{kOtherDevice}, {kOtherInterface}, {kDevicePath}}, ASIOTrue, "", 2},
        {"FirstOfTwoMatches", {{kDevicePath}, {kUpperCase}}, ASIOTrue, "", 0},
    };

    void PrintTo(const FindCase& c, std::ostream* out)
    {
        *out << c.name;
    }

    class FindingTheDevice : public HostTest, public ::testing::WithParamInterface<FindCase>
    {
    };
}

// Registers each filter with only its flagged aliases, then checks what init answers and what it
// leaves open.
TEST_P(FindingTheDevice, InitOpensTheFirstFilterWithThePrefix)
{
    const FindCase& c = GetParam();
    for (const DeviceInterface& entry : c.interfaces)
    {
        AddDeviceFilter(entry.path);
        // back() is the interface AddDeviceFilter just added, whose default aliases are replaced.
        std::vector<SimKsAlias>& aliases = device->Config().interfaces.back().aliases;
        aliases.clear();
        if (entry.capture)
            aliases.push_back({KSCATEGORY_CAPTURE, SPINT_ACTIVE});
        if (entry.render)
            aliases.push_back({KSCATEGORY_RENDER, SPINT_ACTIVE});
    }
    CreateDriver();
    ASSERT_EQ(host->init(nullptr), c.expected);
    char text[128];
    host->getErrorMessage(text);
    EXPECT_STREQ(text, c.errorText);

    // A failed init leaves no handle open, and createBuffers then answers ASE_NotPresent.
    if (c.expected == ASIOFalse)
    {
        EXPECT_EQ(device->OpenHandles(), 0u) << "a failed init keeps no filter open";
        EXPECT_EQ(host.CreateBuffers(AllChannels(), 512), ASE_NotPresent);
        return;
    }
    // Exactly two handles, one for capture and one for render, even when several filters were
    // registered.
    EXPECT_EQ(device->OpenHandles(), 2u) << "the capture and the render filter, and no other";
    ASSERT_EQ(host.CreateBuffers(AllChannels(), 512), ASE_OK);
    for (const SimKsPinCreation& creation : device->PinCreations())
        EXPECT_EQ(creation.filter, c.usedFilter);
    EXPECT_EQ(device->PinCreations().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(, FindingTheDevice, ::testing::ValuesIn(kFindCases),
                         [](const auto& info) { return std::string(info.param.name); });

using Init = HostTest;

// A capture pin that refuses creation leaves an error text behind. A second init, given an
// arbitrary handle value, must open no filter again and must empty that text.
TEST_F(Init, SecondInitKeepsTheFiltersAndEmptiesTheErrorText)
{
    SimKsPin refusing = SimKs::CapturePin();
    refusing.createResult = ERROR_GEN_FAILURE;
    AddDeviceFilter(kDevicePath, refusing);
    CreateDriver();
    ASSERT_EQ(host->init(nullptr), ASIOTrue);
    ASSERT_EQ(host.CreateBuffers(AllChannels(), 512), ASE_NotPresent);
    char text[128];
    host->getErrorMessage(text);
    ASSERT_STREQ(text, "ASIO driver WDM input device open failed");

    const SimKsCallCounts before = device->Calls();
    EXPECT_EQ(host->init(reinterpret_cast<void*>(~static_cast<uintptr_t>(0))), ASIOTrue);
    EXPECT_EQ(device->Calls().createFile, before.createFile) << "no filter is opened again";
    host->getErrorMessage(text);
    EXPECT_STREQ(text, "");
}
