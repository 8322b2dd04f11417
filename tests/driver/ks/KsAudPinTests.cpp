/*
 * Tests of CKsAudPin and CKsAudFilter against simulated KS pins. They cover which data ranges a
 * pin keeps and whether a wave format fits one of them, and how SetFormat lays out and resizes the
 * connect block. They also cover which interface, medium and range a pin needs to be created, and
 * which pins the audio filter turns into pin objects and sorts into lists. Each table row opens
 * its own filter through FilterWith and OpenFilter from KsTest, so rows share no pin state; only
 * the SetFormat sequence reuses one pin, so each step starts from the size the previous step left.
 */
#include "driver/ks/KsTestSupport.h"
#include "ks/KsAudFilter.h"
#include "ks/KsAudPin.h"
#include "ks/KsGuids.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace
{
    // Identifiers for the rows that must be refused: a specifier other than WAVEFORMATEX, and a
    // sub-format that is not a wave format.
    constexpr GUID kOtherSpecifier = {0x518590A2, 0xA184, 0x11D0, {0x85, 0x22, 0x00, 0xC0, 0x4F, 0xD9, 0xBA, 0xF3}};
    constexpr GUID kNotWave = {0x32595559, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
    const GUID kIeeeFloat = WaveFormatSubType(3);

    // One row: a data range in the byte form the simulator takes, a format to ask about, and
    // whether IsFormatSupported should accept it.
    struct FormatCase
    {
        const char* name;
        std::vector<BYTE> range;
        WAVEFORMATEXTENSIBLE format;
        bool supported;
    };

    // Only the WAVEFORMATEX part is filled and the rest stays zero, so the pin sees a plain format
    // without extensible fields.
    WAVEFORMATEXTENSIBLE Plain(WORD channels, WORD bits, DWORD rate)
    {
        WAVEFORMATEXTENSIBLE format = {};
        format.Format = PcmFormat(channels, bits, rate);
        return format;
    }

    // The connect block is a KSPIN_CONNECT followed directly by the KSDATAFORMAT and then the wave
    // format bytes, as the offset and memcmp checks below confirm.
    size_t ConnectLength(size_t waveLength)
    {
        return sizeof(KSPIN_CONNECT) + sizeof(KSDATAFORMAT) + waveLength;
    }
}

class KsAudPinTest : public KsTest
{
protected:
    // The pin is built on pin id 0 of a filter holding only this pin, and the constructor reports
    // its outcome through result.
    std::unique_ptr<CKsAudPin> MakePin(const SimKsPin& config, HRESULT* result)
    {
        CKsFilter* filter = OpenFilter<CKsFilter>(FilterWith({config}));
        return std::make_unique<CKsAudPin>(filter, 0, result);
    }
};

TEST_F(KsAudPinTest, FormatIsSupportedWhenOneKeptRangeTakesIt)
{
    using SimKs::AudioRange;
    const GUID pcm = KSDATAFORMAT_SUBTYPE_PCM;
    const GUID audio = KSDATAFORMAT_TYPE_AUDIO;
    const GUID wave = KSDATAFORMAT_SPECIFIER_WAVEFORMATEX;
    // Limits are inclusive: a 24 to 24 bit, 44100 to 44100 Hz range takes the 24-bit 44.1 kHz
    // driver format. Maximum channels is a ceiling, so 8 takes 2 channels but 1 does not, and a
    // 32-bit minimum excludes 24 bits. A range with a zero major format is dropped when the pin is
    // built, so no range is left to take the format.
    const FormatCase cases[] = {
        {"driver format in a PCM range", AudioRange(2, 16, 24, 44100, 48000), DriverFormat(), true},
        {"16-bit driver format", AudioRange(2, 16, 24, 44100, 48000), DriverFormat(44100, 2), true},
        {"limits are inclusive", AudioRange(2, 24, 24, 44100, 44100), DriverFormat(), true},
        {"one channel only", AudioRange(1, 16, 24, 44100, 48000), DriverFormat(), false},
        {"more channels than asked", AudioRange(8, 16, 24, 44100, 48000), DriverFormat(), true},
        {"48 kHz only", AudioRange(2, 16, 24, 48000, 48000), DriverFormat(), false},
        {"16 bits only", AudioRange(2, 16, 16, 44100, 48000), DriverFormat(), false},
        {"32 bits and up", AudioRange(2, 32, 32, 44100, 48000), DriverFormat(), false},
        {"wildcard sub-format and specifier", AudioRange(2, 16, 24, 44100, 48000, GUID{}, audio, GUID{}),
         DriverFormat(), true},
        {"another wave sub-format", AudioRange(2, 16, 32, 44100, 48000, kIeeeFloat), DriverFormat(), false},
        {"another specifier", AudioRange(2, 16, 24, 44100, 48000, pcm, audio, kOtherSpecifier), DriverFormat(),
         false},
        {"plain PCM format in a PCM range", AudioRange(2, 16, 24, 44100, 48000), Plain(2, 16, 44100), true},
        {"plain PCM format in a float range", AudioRange(2, 16, 32, 44100, 48000, kIeeeFloat), Plain(2, 16, 44100),
         false},
        {"range with a wildcard major format is not kept", AudioRange(2, 16, 24, 44100, 48000, pcm, GUID{}, wave),
         DriverFormat(), false},
    };
    for (const FormatCase& row : cases)
    {
        SCOPED_TRACE(row.name);
        SimKsPin config = SimKs::RenderPin();
        config.dataRanges = {row.range};
        // Starts as E_FAIL, so a result the constructor never wrote fails the assert.
        HRESULT result = E_FAIL;
        auto pin = MakePin(config, &result);
        ASSERT_EQ(result, S_OK);
        EXPECT_EQ(pin->IsFormatSupported(&row.format.Format), row.supported);
    }
}

TEST_F(KsAudPinTest, SetFormatSizesTheConnectBlockToTheFormat)
{
    WAVEFORMATEXTENSIBLE floatFormat = Plain(2, 32, 44100);
    floatFormat.Format.wFormatTag = 3;
    WAVEFORMATEXTENSIBLE pcmWithExtra = Plain(2, 16, 44100);
    pcmWithExtra.Format.cbSize = 22;  // a PCM format has no extra bytes, whatever it says

    struct SizeCase
    {
        const char* name;
        WAVEFORMATEXTENSIBLE format;
        size_t waveLength;
        ULONG sampleSize;
    };
    // Sizes move from 18 wave bytes to 40 and back as the steps alternate. A PCM tag copies only a
    // WAVEFORMATEX even when cbSize claims 22 extra bytes. SampleSize is channels times bytes per
    // sample: 2 channels of 24 bits give 6, and mono 24-bit gives 3.
    const SizeCase sequence[] = {
        {"PCM on a fresh pin", Plain(2, 16, 44100), sizeof(WAVEFORMATEX), 4},
        {"driver's 24-bit format", DriverFormat(), sizeof(WAVEFORMATEXTENSIBLE), 6},
        {"driver's 16-bit format", DriverFormat(44100, 2), sizeof(WAVEFORMATEXTENSIBLE), 4},
        {"PCM again", Plain(2, 16, 48000), sizeof(WAVEFORMATEX), 4},
        {"non-PCM tag without extra bytes", floatFormat, sizeof(WAVEFORMATEX), 8},
        {"PCM claiming extra bytes", pcmWithExtra, sizeof(WAVEFORMATEX), 4},
        {"mono 24-bit", Plain(1, 24, 44100), sizeof(WAVEFORMATEX), 3},
    };

    HRESULT result = E_FAIL;
    auto pin = MakePin(SimKs::RenderPin(), &result);
    ASSERT_EQ(result, S_OK);
    ASSERT_EQ(pin->GetConnectLength(), ConnectLength(sizeof(WAVEFORMATEX)));
    // Before any SetFormat the block already holds a WAVEFORMATEX. FormatSize 82 is the 64-byte
    // KSDATAFORMAT plus 18 wave bytes, and the KSPIN_CONNECT adds 72 bytes on 64-bit or 64 on
    // 32-bit, giving 154 or 146.
    EXPECT_EQ(pin->GetConnectLength(), KsLayout::kIs64 ? 154u : 146u);
    EXPECT_EQ(pin->GetDataFormat()->FormatSize, 82u);

    for (const SizeCase& step : sequence)
    {
        SCOPED_TRACE(step.name);
        ASSERT_EQ(pin->SetFormat(&step.format.Format), S_OK);
        EXPECT_EQ(pin->GetConnectLength(), ConnectLength(step.waveLength));
        const KSDATAFORMAT* format = pin->GetDataFormat();
        // After every resize the data format must still begin right after the KSPIN_CONNECT.
        EXPECT_EQ(reinterpret_cast<const BYTE*>(format) - reinterpret_cast<const BYTE*>(pin->GetConnect()),
                  static_cast<ptrdiff_t>(sizeof(KSPIN_CONNECT)));
        EXPECT_EQ(format->FormatSize, sizeof(KSDATAFORMAT) + step.waveLength);
        EXPECT_EQ(format->SampleSize, step.sampleSize);
        EXPECT_TRUE(IsEqualGUID(format->MajorFormat, KSDATAFORMAT_TYPE_AUDIO));
        EXPECT_TRUE(IsEqualGUID(format->SubFormat, KSDATAFORMAT_SUBTYPE_PCM));
        EXPECT_TRUE(IsEqualGUID(format->Specifier, KSDATAFORMAT_SPECIFIER_WAVEFORMATEX));
        EXPECT_EQ(std::memcmp(format + 1, &step.format, step.waveLength), 0);
        EXPECT_EQ(pin->GetConnect()->PinId, 0u);
        EXPECT_TRUE(IsEqualGUID(pin->GetConnect()->Medium.Set, KSMEDIUMSETID_Standard));
    }
    EXPECT_EQ(pin->SetFormat(nullptr), E_FAIL);
}

TEST_F(KsAudPinTest, DriverFormatHasTheConnectBlockOfItsWordSize)
{
    HRESULT result = E_FAIL;
    auto pin = MakePin(SimKs::RenderPin(), &result);
    const WAVEFORMATEXTENSIBLE format = DriverFormat();
    ASSERT_EQ(pin->SetFormat(AsWave(format)), S_OK);
    // 104 is the 64-byte KSDATAFORMAT plus the 40-byte WAVEFORMATEXTENSIBLE, and the connect
    // header adds 72 or 64 bytes depending on word size.
    EXPECT_EQ(pin->GetDataFormat()->FormatSize, 104u);
    EXPECT_EQ(pin->GetConnectLength(), (KsLayout::kIs64 ? 72u : 64u) + 104u);
}

TEST_F(KsAudPinTest, PinMustOfferStandardStreamingMediumAndAWaveRange)
{
    struct RequirementCase
    {
        const char* name;
        std::vector<KSIDENTIFIER> interfaces;
        std::vector<KSIDENTIFIER> mediums;
        std::vector<std::vector<BYTE>> ranges;
        HRESULT expected;
        ULONG keptRanges;
    };
    const KSIDENTIFIER streaming = SimKs::StandardStreaming();
    const KSIDENTIFIER looped = SimKs::Identifier(KSINTERFACESETID_Standard, KSINTERFACE_STANDARD_LOOPED_STREAMING);
    const KSIDENTIFIER flaggedStreaming = SimKs::Identifier(KSINTERFACESETID_Standard, 0, 0x55);
    const KSIDENTIFIER medium = SimKs::StandardMedium();
    const KSIDENTIFIER otherMedium = SimKs::Identifier(KSMEDIUMSETID_Standard, 1);
    const KSIDENTIFIER foreignMedium = SimKs::Identifier(KSINTERFACESETID_Standard, 0);
    // shortAudio has the audio, PCM and WAVEFORMATEX GUIDs but no audio limits, and
    // wildcardNotAudio has all three GUIDs zero.
    const auto audio = SimKs::AudioRange();
    const auto notWave = SimKs::AudioRange(2, 16, 24, 44100, 48000, kNotWave);
    const auto wildcardNotAudio = SimKs::PlainRange(GUID{}, GUID{}, GUID{});
    const auto shortAudio = SimKs::PlainRange(KSDATAFORMAT_TYPE_AUDIO, KSDATAFORMAT_SUBTYPE_PCM,
                                              KSDATAFORMAT_SPECIFIER_WAVEFORMATEX);

    // Creation needs a standard streaming interface (its flags ignored), the standard medium and
    // at least one wave range, where a range of wildcard GUIDs also counts as wave. keptRanges
    // counts only ranges of audio major format, so that wildcard range creates the pin with none
    // kept, and duplicate audio ranges are each kept.
    const RequirementCase cases[] = {
        {"all three", {streaming}, {medium}, {audio}, S_OK, 1},
        {"flags are not looked at", {flaggedStreaming}, {medium}, {audio}, S_OK, 1},
        {"standard streaming among others", {looped, streaming}, {otherMedium, medium}, {notWave, audio}, S_OK, 1},
        {"no interfaces", {}, {medium}, {audio}, E_FAIL, 0},
        {"looped streaming only", {looped}, {medium}, {audio}, E_FAIL, 0},
        {"no mediums", {streaming}, {}, {audio}, E_FAIL, 0},
        {"another medium only", {streaming}, {otherMedium, foreignMedium}, {audio}, E_FAIL, 0},
        {"no wave range", {streaming}, {medium}, {notWave}, E_FAIL, 0},
        {"no ranges", {streaming}, {medium}, {}, E_FAIL, 0},
        {"wave range that is not audio", {streaming}, {medium}, {wildcardNotAudio}, S_OK, 0},
        {"every audio wave range kept", {streaming}, {medium}, {audio, notWave, audio}, S_OK, 2},
        {"audio range without limits", {streaming}, {medium}, {shortAudio, audio}, S_OK, 2},
    };
    for (const RequirementCase& row : cases)
    {
        SCOPED_TRACE(row.name);
        SimKsPin config = SimKs::RenderPin();
        config.interfaces = row.interfaces;
        config.mediums = row.mediums;
        config.dataRanges = row.ranges;
        // E_UNEXPECTED shows whether the constructor wrote a result at all.
        HRESULT result = E_UNEXPECTED;
        auto pin = MakePin(config, &result);
        EXPECT_EQ(result, row.expected);
        EXPECT_EQ(pin->DataRanges().Count(), row.keptRanges);
    }

    // The copy of a range shorter than an audio range takes only its own bytes.
    SimKsPin config = SimKs::RenderPin();
    config.dataRanges = {shortAudio};
    HRESULT result = E_UNEXPECTED;
    auto pin = MakePin(config, &result);
    ASSERT_EQ(pin->DataRanges().Count(), 1u);
    // The zero comes from the part beyond the short range's own bytes, so this range has no room
    // even for the driver's 2-channel format.
    EXPECT_EQ((*pin->DataRanges().begin())->MaximumChannels, 0u);
    const WAVEFORMATEXTENSIBLE format = DriverFormat();
    EXPECT_FALSE(pin->IsFormatSupported(AsWave(format)));
}

TEST_F(KsAudPinTest, AudioFilterCreatesPinObjectsOnlyForPinsThatCanConnect)
{
    // Bit flags recording which of the four direction lists hold a pin, so each row gives its
    // expected lists as one number per created pin.
    constexpr unsigned kRenderSink = 1;
    constexpr unsigned kRenderSource = 2;
    constexpr unsigned kCaptureSink = 4;
    constexpr unsigned kCaptureSource = 8;
    struct PinsCase
    {
        const char* name;
        std::vector<SimKsPin> pins;
        HRESULT expected;
        std::vector<int> pinTypes;  // of the created pins, in order
        std::vector<unsigned> lists;
    };
    SimKsPin none = SimKs::AudioPin(KSPIN_COMMUNICATION_NONE, KSPIN_DATAFLOW_IN);
    SimKsPin bridge = SimKs::AudioPin(KSPIN_COMMUNICATION_BRIDGE, KSPIN_DATAFLOW_OUT);
    SimKsPin renderSource = SimKs::AudioPin(KSPIN_COMMUNICATION_SOURCE, KSPIN_DATAFLOW_IN);
    SimKsPin bothIn = SimKs::AudioPin(KSPIN_COMMUNICATION_BOTH, KSPIN_DATAFLOW_IN);
    SimKsPin bothOut = SimKs::AudioPin(KSPIN_COMMUNICATION_BOTH, KSPIN_DATAFLOW_OUT);
    SimKsPin noCommunication = SimKs::RenderPin();
    noCommunication.failingProperties[KSPROPERTY_PIN_COMMUNICATION] = STATUS_UNSUCCESSFUL;
    SimKsPin noDataFlow = SimKs::RenderPin();
    noDataFlow.failingProperties[KSPROPERTY_PIN_DATAFLOW] = STATUS_UNSUCCESSFUL;
    SimKsPin notAudio = SimKs::RenderPin();
    notAudio.dataRanges = {SimKs::AudioRange(2, 16, 24, 44100, 48000, kNotWave)};

    // Sink pins get the render or capture type by data flow; source and both-way pins stay plain.
    // Data flowing in puts a pin in the render lists and flowing out in the capture lists. Pins
    // with no communication or bridge communication, an unreadable property or no audio range get
    // no object, and a filter left without pins reports E_FAIL.
    const PinsCase cases[] = {
        {"render sink", {SimKs::RenderPin()}, S_OK, {CKsPin::kRenderPin}, {kRenderSink}},
        {"capture sink", {SimKs::CapturePin()}, S_OK, {CKsPin::kCapturePin}, {kCaptureSink}},
        {"render source", {renderSource}, S_OK, {CKsPin::kPlainPin}, {kRenderSource}},
        {"both, data flowing in", {bothIn}, S_OK, {CKsPin::kPlainPin}, {kRenderSink | kRenderSource}},
        {"both, data flowing out", {bothOut}, S_OK, {CKsPin::kPlainPin}, {kCaptureSink | kCaptureSource}},
        {"no communication", {none}, E_FAIL, {}, {}},
        {"bridge", {bridge}, E_FAIL, {}, {}},
        {"communication unreadable", {noCommunication}, E_FAIL, {}, {}},
        {"data flow unreadable", {noDataFlow}, E_FAIL, {}, {}},
        {"not an audio pin", {notAudio}, E_FAIL, {}, {}},
        {"usable pins among others",
         {none, SimKs::CapturePin(), notAudio, SimKs::RenderPin()},
         S_OK,
         {CKsPin::kCapturePin, CKsPin::kRenderPin},
         {kCaptureSink, kRenderSink}},
    };
    for (const PinsCase& row : cases)
    {
        SCOPED_TRACE(row.name);
        CKsAudFilter* filter = OpenFilter<CKsAudFilter>(FilterWith(row.pins));
        EXPECT_EQ(filter->EnumeratePins(), row.expected);
        std::vector<int> types;
        std::vector<unsigned> lists;
        // The mixed row expects the created pins in the filter's pin order, capture before render.
        for (CKsPin* pin : filter->AllPins())
        {
            types.push_back(pin->GetPinType());
            unsigned in = 0;
            auto holds = [pin](const CKsList<CKsPin>& list) {
                for (CKsPin* listed : list)
                    if (listed == pin)
                        return true;
                return false;
            };
            in |= holds(filter->RenderSinkPins()) ? kRenderSink : 0;
            in |= holds(filter->RenderSourcePins()) ? kRenderSource : 0;
            in |= holds(filter->CaptureSinkPins()) ? kCaptureSink : 0;
            in |= holds(filter->CaptureSourcePins()) ? kCaptureSource : 0;
            lists.push_back(in);
        }
        EXPECT_EQ(types, row.pinTypes);
        EXPECT_EQ(lists, row.lists);
        // No row creates an object for a pin without communication, so that list stays empty.
        EXPECT_TRUE(filter->NoCommunicationPins().IsEmpty());
    }
}

TEST_F(KsAudPinTest, AudioFilterWhosePinCountCannotBeReadHasNoPins)
{
    SimKsFilter config = FilterWith({SimKs::RenderPin()});
    // Only the pin-count property fails; the single render pin would otherwise be usable.
    config.pinCountStatus = STATUS_UNSUCCESSFUL;
    CKsAudFilter* filter = OpenFilter<CKsAudFilter>(config);
    EXPECT_EQ(filter->EnumeratePins(), E_FAIL);
    EXPECT_TRUE(filter->AllPins().IsEmpty());
}
