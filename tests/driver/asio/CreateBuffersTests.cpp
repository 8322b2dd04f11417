// createBuffers and disposeBuffers: the host's buffers, the pins they open,
// and every way a request is refused without leaving anything behind.

#include "driver/host/HostTest.h"
#include "driver/support/FencedBlock.h"

#include "ks/KsGuids.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace
{
    using Buffers = InitializedDriver;

    // Selects how the callbacks reach the refused createBuffers call. Complete passes the struct
    // with bufferSwitch set, None passes a null pointer, and WithoutBufferSwitch passes the struct
    // after its bufferSwitch is cleared.
    enum class CallbackKind
    {
        Complete,
        None,
        WithoutBufferSwitch
    };

    // One refused createBuffers call. The fields are applied on top of a request the driver
    // already accepted, and expected is the error the driver must answer.
    struct RefusalCase
    {
        const char* name;
        std::vector<ChannelRequest> channels;  // written over the host's first records
        long count;                            // the channel count the host claims
        long bufferSize;
        CallbackKind callbacks;
        // When set, createBuffers gets a null record array, so RecordsGiven counts no record as
        // handed over.
        bool nullRecords;
        ASIOError expected;
    };

    // The accepted request every refusal starts from, with one record per offered channel: inputs
    // 0 and 1, then outputs 0 and 1.
    const std::vector<ChannelRequest> kStereo = {{true, 0}, {true, 1}, {false, 0}, {false, 1}};
    // Same as kStereo except that the fourth record names output 7, outside the two outputs
    // offered.
    const std::vector<ChannelRequest> kFourthNamesChannelSeven = {{true, 0}, {true, 1}, {false, 0}, {false, 7}};

    // Two inputs and two outputs: the host's array holds as many records as
    // any accepted request can name.
    constexpr long kOfferedChannels = 4;
    // The count the guarded area after the records is sized for, so even a count of 1000 that
    // reads or writes every record it names stays inside memory the test watches.
    constexpr long kLargestCount = 1000;

    // Bad channels and missing records or callbacks expect ASE_InvalidParameter, and sizes outside
    // 64 to 2048 expect ASE_InvalidMode. ThreeInputs and ThreeOutputs ask for a third channel on
    // one side by repeating a channel number.
    const RefusalCase kRefusalCases[] = {
        {"OutputChannelTwo", {{true, 0}, {false, 2}}, 2, 512, CallbackKind::Complete, false, ASE_InvalidParameter},
        {"InputChannelMinusOne", {{false, 0}, {true, -1}}, 2, 512, CallbackKind::Complete, false,
         ASE_InvalidParameter},
        {"ThreeInputs", {{true, 0}, {true, 1}, {true, 0}}, 3, 512, CallbackKind::Complete, false,
         ASE_InvalidParameter},
        {"ThreeOutputs", {{false, 1}, {false, 0}, {false, 1}}, 3, 512, CallbackKind::Complete, false,
         ASE_InvalidParameter},
        {"FourthChannelSeven", kFourthNamesChannelSeven, 4, 512, CallbackKind::Complete, false,
         ASE_InvalidParameter},
        {"NoRecordsForTwoChannels", kStereo, 4, 512, CallbackKind::Complete, true, ASE_InvalidParameter},
        {"NoCallbacks", kStereo, 4, 512, CallbackKind::None, false, ASE_InvalidParameter},
        {"NoBufferSwitch", kStereo, 4, 512, CallbackKind::WithoutBufferSwitch, false, ASE_InvalidParameter},
        {"SizeZero", kStereo, 4, 0, CallbackKind::Complete, false, ASE_InvalidMode},
        {"SizeNegative", kStereo, 4, -512, CallbackKind::Complete, false, ASE_InvalidMode},
        {"SizeBelowMinimum", kStereo, 4, 63, CallbackKind::Complete, false, ASE_InvalidMode},
        {"SizeAboveMaximum", kStereo, 4, 2049, CallbackKind::Complete, false, ASE_InvalidMode},
        {"SizeHuge", kStereo, 4, 0x10000000, CallbackKind::Complete, false, ASE_InvalidMode},
        // Counts the records cannot back: nothing of the host's is read or written.
        {"CountOneAboveTheChannels", kStereo, kOfferedChannels + 1, 512, CallbackKind::Complete, false,
         ASE_InvalidParameter},
        {"CountFarAboveTheRecords", kStereo, kLargestCount, 512, CallbackKind::Complete, false,
         ASE_InvalidParameter},
        {"CountFarAboveTheRecordsFourthChannelSeven", kFourthNamesChannelSeven, kLargestCount, 512,
         CallbackKind::Complete, false, ASE_InvalidParameter},
        {"CountNegative", kStereo, -5, 512, CallbackKind::Complete, false, ASE_InvalidParameter},
    };

    // Lets gtest name a case in failure output.
    void PrintTo(const RefusalCase& c, std::ostream* out)
    {
        *out << c.name;
    }

    class RefusedBuffers : public Buffers, public ::testing::WithParamInterface<RefusalCase>
    {
    };

    // A bufferSwitch that does nothing. These tests never call start, so only its presence in the
    // callbacks matters.
    void BufferSwitch(long, ASIOBool) {}

    // The records a request hands over: none when its count is not one the
    // driver offers, whatever the host's array really holds.
    long RecordsGiven(const RefusalCase& c)
    {
        // For example, a count of 5 or -5 gives 0, so all four records must keep their earlier
        // contents. A count of 3 gives 3, so records 0 to 2 must be cleared and record 3 kept.
        return c.nullRecords || c.count < 0 || c.count > kOfferedChannels ? 0 : c.count;
    }
}

// Each case first makes a valid request for all four channels, then reissues it with the case's
// change. The refusal must release the first request's buffers, clear exactly the records it was
// given, leave the others alone and touch nothing past the array.
TEST_P(RefusedBuffers, LeaveNothingBehind)
{
    const RefusalCase& c = GetParam();
    // The host's records end right before memory it does not own, as far as
    // the largest count could reach.
    FencedBlock memory(kOfferedChannels * sizeof(ASIOBufferInfo), kLargestCount * sizeof(ASIOBufferInfo));
    ASSERT_TRUE(memory.IsValid());
    // The records sit at the start of the block, so the first guarded byte follows record
    // kOfferedChannels - 1.
    auto* infos = reinterpret_cast<ASIOBufferInfo*>(memory.Bytes());

    // The host asks again with the same records, which the earlier request
    // filled with its buffers; those go with the refusal.
    for (long i = 0; i < kOfferedChannels; ++i)
        infos[i] = {kStereo[i].input ? ASIOTrue : ASIOFalse, kStereo[i].channel, {nullptr, nullptr}};
    ASIOCallbacks callbacks = {};
    callbacks.bufferSwitch = &BufferSwitch;
    // 512 lies inside the accepted range, so this first request must succeed and give every record
    // its buffers.
    ASSERT_EQ(host->createBuffers(infos, kOfferedChannels, 512, &callbacks), ASE_OK);
    // Proves the records now hold pointers, so the later null checks show that the refusal cleared
    // them.
    ASSERT_NE(infos[0].buffers[0], nullptr);

    // Only the first channels.size() records change. For example, OutputChannelTwo rewrites
    // records 0 and 1 and leaves records 2 and 3 as kStereo set them.
    for (size_t i = 0; i < c.channels.size(); ++i)
    {
        infos[i].isInput = c.channels[i].input ? ASIOTrue : ASIOFalse;
        infos[i].channelNum = c.channels[i].channel;
    }
    // Cleared only after the first request, so only the refused call sees callbacks without
    // bufferSwitch.
    if (c.callbacks == CallbackKind::WithoutBufferSwitch)
        callbacks.bufferSwitch = nullptr;
    // Taken after every edit, so a record the refused call is not given must match it exactly,
    // including the first request's buffer pointers.
    ASIOBufferInfo before[kOfferedChannels];
    std::memcpy(before, infos, sizeof(before));

    // The count may exceed the four records in memory. The guarded block reports any read or write
    // past them.
    EXPECT_EQ(host->createBuffers(c.nullRecords ? nullptr : infos, c.count, c.bufferSize,
                                  c.callbacks == CallbackKind::None ? nullptr : &callbacks),
              c.expected);
    EXPECT_FALSE(memory.Read()) << "read past the host's records, from byte " << memory.FirstAccessOffset()
                                << " after them";
    EXPECT_FALSE(memory.Written()) << "wrote past the host's records, from byte " << memory.FirstAccessOffset()
                                   << " after them";
    // Records below given were handed to the refused call and must not keep pointers to released
    // buffers. The rest were never handed over and must stay exactly as before, old pointers
    // included.
    const long given = RecordsGiven(c);
    for (long i = 0; i < kOfferedChannels; ++i)
    {
        const ASIOBufferInfo& info = infos[i];
        if (i < given)
        {
            EXPECT_EQ(info.buffers[0], nullptr) << "record " << i << " points at a freed buffer";
            EXPECT_EQ(info.buffers[1], nullptr) << "record " << i << " points at a freed buffer";
            continue;
        }
        EXPECT_EQ(info.isInput, before[i].isInput) << "record " << i << " was not given";
        EXPECT_EQ(info.channelNum, before[i].channelNum) << "record " << i << " was not given";
        EXPECT_EQ(info.buffers[0], before[i].buffers[0]) << "record " << i << " was not given";
        EXPECT_EQ(info.buffers[1], before[i].buffers[1]) << "record " << i << " was not given";
    }
    ExpectNoBuffers();
}

// The empty prefix and the name generator name each test after its case, as in
// RefusedBuffers.LeaveNothingBehind/SizeZero.
INSTANTIATE_TEST_SUITE_P(, RefusedBuffers, ::testing::ValuesIn(kRefusalCases),
                         [](const auto& info) { return std::string(info.param.name); });

// With the default 3-byte samples, each record's two halves lie back to back. The first half is
// 16-byte aligned, and the whole span starts zeroed.
TEST_F(Buffers, HalvesAreAlignedZeroAndBuiltWithTheHostsSize)
{
    ASSERT_EQ(host.CreateBuffers(kStereo, 256), ASE_OK);
    for (long i = 0; i < host.InfoCount(); ++i)
    {
        const ASIOBufferInfo& info = host.Info(i);
        ASSERT_NE(info.buffers[0], nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(info.buffers[0]) % 16, 0u) << "record " << i;
        // The second half starts right after the first: 256 samples of 3 bytes, which is 768
        // bytes.
        EXPECT_EQ(static_cast<BYTE*>(info.buffers[1]) - static_cast<BYTE*>(info.buffers[0]), 256 * 3);
        const auto* bytes = static_cast<const BYTE*>(info.buffers[0]);
        // Both halves, 2 * 768 = 1536 bytes, must read zero.
        for (long b = 0; b < 2 * 256 * 3; ++b)
            ASSERT_EQ(bytes[b], 0) << "record " << i << " byte " << b;
    }

    long minimum = 0, maximum = 0, preferred = 0, granularity = 0;
    ASSERT_EQ(host->getBufferSize(&minimum, &maximum, &preferred, &granularity), ASE_OK);
    EXPECT_EQ(preferred, 256) << "the host's size becomes the preferred one";
}

namespace
{
    // Queries both latencies, expects them equal and returns the output one. It uses EXPECT
    // because gtest's ASSERT cannot be used in a function that returns a value.
    long OutputLatency(IASIO* driver)
    {
        long input = 0, output = 0;
        EXPECT_EQ(driver->getLatencies(&input, &output), ASE_OK);
        EXPECT_EQ(input, output);
        return output;
    }

    struct LatencyCase
    {
        long bufferSize;
        long latency;  // three packets of the size and 44100 / 800
    };

    // Each latency is three times the size plus 55, for example 3 * 512 + 55 = 1591 and 3 * 2048 +
    // 55 = 6199.
    const LatencyCase kLatencyCases[] = {{64, 247}, {128, 439}, {256, 823}, {512, 1591}, {1024, 3127}, {2048, 6199}};

    void PrintTo(const LatencyCase& c, std::ostream* out)
    {
        *out << c.bufferSize << " samples";
    }

    class BufferLatency : public Buffers, public ::testing::WithParamInterface<LatencyCase>
    {
    };
}

// Without buffers the latency comes from the default size of 512, which gives 1591. Once buffers
// exist it follows the host's size, and it returns to 1591 after disposeBuffers.
TEST_P(BufferLatency, FollowsTheBuffersWhileTheyExistAndTheSettingOtherwise)
{
    const LatencyCase& c = GetParam();
    EXPECT_EQ(OutputLatency(host.Driver()), 1591) << "the setting's size before createBuffers";
    ASSERT_EQ(host.CreateBuffers(kStereo, c.bufferSize), ASE_OK);
    EXPECT_EQ(OutputLatency(host.Driver()), c.latency);
    ASSERT_EQ(host->disposeBuffers(), ASE_OK);
    EXPECT_EQ(OutputLatency(host.Driver()), 1591) << "the setting's size again once the buffers are gone";
}

INSTANTIATE_TEST_SUITE_P(, BufferLatency, ::testing::ValuesIn(kLatencyCases),
                         [](const auto& info) { return std::to_string(info.param.bufferSize); });

TEST_F(Buffers, SmallestAndLargestSizesAreTaken)
{
    // Both ends of the accepted range succeed and space the halves size * 3 bytes apart. Each
    // round disposes its buffers so the next one starts afresh.
    for (long size : {64L, 2048L})
    {
        ASSERT_EQ(host.CreateBuffers(kStereo, size), ASE_OK) << size;
        EXPECT_EQ(static_cast<BYTE*>(host.Info(0).buffers[1]) - static_cast<BYTE*>(host.Info(0).buffers[0]), size * 3);
        ASSERT_EQ(host->disposeBuffers(), ASE_OK);
    }
}

// createBuffers opens the capture pin and then the render pin and leaves both in KSSTATE_STOP.
// Each uses a two-channel, 24-bit, 44100 Hz extensible format.
TEST_F(Buffers, PinsOpenWithTheStreamFormat)
{
    ASSERT_EQ(host.CreateBuffers(kStereo, 512), ASE_OK);
    ASSERT_NE(CapturePin(), nullptr);
    ASSERT_NE(RenderPin(), nullptr);
    EXPECT_EQ(PinState(CaptureInstance()), KSSTATE_STOP);
    EXPECT_EQ(PinState(RenderInstance()), KSSTATE_STOP);

    const std::vector<SimKsPinCreation> creations = device->PinCreations();
    ASSERT_EQ(creations.size(), 2u);
    EXPECT_EQ(creations[0].pinId, 0u) << "capture first";
    EXPECT_EQ(creations[1].pinId, 1u);
    for (const SimKsPinCreation& creation : creations)
    {
        const auto* format = reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(creation.Wave());
        ASSERT_NE(format, nullptr);
        EXPECT_EQ(format->Format.wFormatTag, WAVE_FORMAT_EXTENSIBLE);
        EXPECT_EQ(format->Format.nChannels, 2);
        EXPECT_EQ(format->Format.nSamplesPerSec, 44100u);
        // Two channels of 3 bytes make a 6-byte frame, and 6 * 44100 bytes per second.
        EXPECT_EQ(format->Format.nBlockAlign, 6);
        EXPECT_EQ(format->Format.nAvgBytesPerSec, 6u * 44100u);
        EXPECT_EQ(format->Format.wBitsPerSample, 24);
        // cbSize counts the bytes of the extensible part that follow WAVEFORMATEX.
        EXPECT_EQ(format->Format.cbSize, 22);
        EXPECT_EQ(format->Samples.wValidBitsPerSample, 24);
        EXPECT_EQ(format->dwChannelMask, 3u);
        EXPECT_TRUE(IsEqualGUID(format->SubFormat, KSDATAFORMAT_SUBTYPE_PCM));
    }
}

// An empty channel list still succeeds, opens both pins and asks the host about time info exactly
// once.
TEST_F(Buffers, NoChannelsStillStoresTheCallbacksAndOpensThePins)
{
    ASSERT_EQ(host.CreateBuffers({}, 512), ASE_OK);
    EXPECT_NE(CapturePin(), nullptr);
    EXPECT_NE(RenderPin(), nullptr);
    EXPECT_EQ(host.MessageCount(kAsioSupportsTimeInfo), 1) << "the host is asked once about time info";
}

// A second createBuffers without disposeBuffers closes the first two pins and opens two new ones,
// four creations in all. Active channels come only from the second request, so input 0, taken by
// the first request, is reported inactive.
TEST_F(Buffers, SecondCreateBuffersReplacesTheFirst)
{
    ASSERT_EQ(host.CreateBuffers(kStereo, 512), ASE_OK);
    const int firstCapture = CaptureInstance();
    const int firstRender = RenderInstance();
    ASSERT_EQ(host.CreateBuffers({{true, 1}, {false, 0}}, 128), ASE_OK);

    EXPECT_FALSE(device->Instance(firstCapture).open) << "the first pins are closed";
    EXPECT_FALSE(device->Instance(firstRender).open);
    EXPECT_EQ(device->PinCreations().size(), 4u);
    EXPECT_NE(CapturePin(), nullptr);
    EXPECT_NE(RenderPin(), nullptr);

    ASIOChannelInfo info = {};
    info.channel = 0;
    info.isInput = ASIOTrue;
    ASSERT_EQ(host->getChannelInfo(&info), ASE_OK);
    EXPECT_EQ(info.isActive, ASIOFalse) << "only the second request's channels are active";
    ASSERT_EQ(host->disposeBuffers(), ASE_OK);
}

// After disposeBuffers no pin is open, and start answers ASE_NotPresent just as it does before any
// buffers exist.
TEST_F(Buffers, DisposeClosesThePinsAndForgetsTheCallbacks)
{
    ASSERT_EQ(host.CreateBuffers(kStereo, 512), ASE_OK);
    ASSERT_EQ(host->disposeBuffers(), ASE_OK);
    EXPECT_EQ(CapturePin(), nullptr);
    EXPECT_EQ(RenderPin(), nullptr);
    EXPECT_EQ(host->start(), ASE_NotPresent);
    EXPECT_EQ(host->disposeBuffers(), ASE_OK) << "a second dispose finds nothing to do";

    // The pins of the filter open again for the next request.
    ASSERT_EQ(host.CreateBuffers(kStereo, 512), ASE_OK);
    EXPECT_NE(CapturePin(), nullptr);
    EXPECT_NE(RenderPin(), nullptr);
}

// ---- Pins that cannot be opened ----

namespace
{
    // A filter whose capture and render pin creations return the given results, and the error text
    // the driver must then report.
    struct PinFailureCase
    {
        const char* name;
        bool init;
        DWORD captureResult;
        DWORD renderResult;
        const char* errorText;
    };

    // Without init no filter is open, and this is reported with the input text, the same as a
    // refused capture pin. A refused render pin gives the output text.
    const PinFailureCase kPinFailureCases[] = {
        {"WithoutInit", false, ERROR_SUCCESS, ERROR_SUCCESS, "ASIO driver WDM input device open failed"},
        {"CapturePinRefused", true, ERROR_GEN_FAILURE, ERROR_SUCCESS, "ASIO driver WDM input device open failed"},
        {"RenderPinRefused", true, ERROR_SUCCESS, ERROR_NOT_ENOUGH_MEMORY, "ASIO driver WDM output device open failed"},
    };

    void PrintTo(const PinFailureCase& c, std::ostream* out)
    {
        *out << c.name;
    }

    class PinFailure : public HostTest, public ::testing::WithParamInterface<PinFailureCase>
    {
    };
}

// Builds the filter with the case's pin results before the driver exists, then expects
// createBuffers to answer ASE_NotPresent and leave no buffers.
TEST_P(PinFailure, AnswersNotPresentWithTheSideInTheErrorText)
{
    const PinFailureCase& c = GetParam();
    SimKsPin capture = SimKs::CapturePin();
    capture.createResult = c.captureResult;
    SimKsPin render = SimKs::RenderPin();
    render.createResult = c.renderResult;
    AddDeviceFilter(kDevicePath, capture, render);
    CreateDriver();
    if (c.init)
    {
        ASSERT_EQ(host->init(nullptr), ASIOTrue);
    }

    EXPECT_EQ(host.CreateBuffers(kStereo, 512), ASE_NotPresent);
    char text[128];
    host->getErrorMessage(text);
    EXPECT_STREQ(text, c.errorText);
    ExpectNoBuffers();
    // Every record of the host's request must be cleared, so that none keeps a buffer pointer
    // after the failure.
    for (long i = 0; i < host.InfoCount(); ++i)
        EXPECT_EQ(host.Info(i).buffers[0], nullptr) << "no record points at a freed buffer";
}

INSTANTIATE_TEST_SUITE_P(, PinFailure, ::testing::ValuesIn(kPinFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });
