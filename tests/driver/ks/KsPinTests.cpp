/*
 * Checks how CKsPin reads its description and how CKsAudPin is created, streams and stops, against
 * the simulated device. The CKsPin constructor reads nine pin properties and bounds every count by
 * the bytes the device actually returned. GetPinPropertyMulti makes a size query and then a data
 * request into a CHeapBlock. Each audio test sets a format on a CKsAudPin before Instantiate.
 * Instantiate loads KsCreatePin, sends a connect block holding that format and keeps the new
 * handle. ReadData and WriteData then submit stream headers, which the device completes only while
 * the pin runs. Open performs these steps for one pin on its own filter.
 */
#include "driver/ks/KsTestSupport.h"
#include "ks/KsAudPin.h"
#include "ks/KsGuids.h"
#include "ks/KsPin.h"
#include "util/Handle.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
    // The category the pin's description is given, so reading it back shows that GetCategory comes
    // from the device.
    constexpr GUID kSpeakerCategory = {0xDFF21CE1, 0xF70F, 0x11D0, {0xB9, 0x17, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};

    // The constructor queries the description at once and reports through result: S_OK when every
    // read worked, S_FALSE when some failed.
    std::unique_ptr<CKsPin> MakePin(CKsFilter* filter, ULONG pinId, HRESULT* result)
    {
        return std::make_unique<CKsPin>(filter, pinId, result);
    }

    // An open audio pin of its own filter, for stream and state tests.
    struct OpenAudioPin
    {
        std::unique_ptr<CKsAudPin> pin;
        // The handle as it was right after Instantiate. It is used for the simulation's per-handle
        // calls and to check that later calls leave the handle unchanged.
        HANDLE handle = nullptr;
    };
}

class KsPinTest : public KsTest
{
protected:
    OpenAudioPin Open(const SimKsPin& config, const WAVEFORMATEX* format)
    {
        CKsFilter* filter = OpenFilter<CKsFilter>(FilterWith({config}));
        HRESULT result = E_FAIL;
        OpenAudioPin open;
        open.pin = std::make_unique<CKsAudPin>(filter, 0, &result);
        EXPECT_EQ(result, S_OK);
        // Instantiate(false) connects with standard streaming; Instantiate(true) uses looped
        // streaming, as the reopen test shows.
        EXPECT_EQ(open.pin->SetFormat(format), S_OK);
        EXPECT_EQ(open.pin->Instantiate(false), S_OK);
        open.handle = open.pin->GetHandle();
        return open;
    }
};

TEST_F(KsPinTest, InitReadsTheNinePropertiesOfTheDescriptionInOrder)
{
    // Distinct values for every field (2 mediums with the second id 5, 3 data ranges, instance
    // limits 4 and 8) let each getter be matched to the property it came from.
    SimKsPin config = SimKs::CapturePin();
    config.category = kSpeakerCategory;
    config.name = L"Line In";
    config.instances = {4, 0};
    config.globalInstances = {8, 0};
    config.mediums = {SimKs::StandardMedium(), SimKs::Identifier(KSMEDIUMSETID_Standard, 5)};
    config.dataRanges = {SimKs::AudioRange(), SimKs::PlainRange(KSDATAFORMAT_TYPE_AUDIO, GUID{}, GUID{}),
                         SimKs::AudioRange(1)};
    CKsFilter* filter = OpenFilter<CKsFilter>(FilterWith({config}));

    HRESULT result = E_FAIL;
    auto pin = MakePin(filter, 0, &result);
    EXPECT_EQ(result, S_OK);
    EXPECT_EQ(pin->GetCommunication(), KSPIN_COMMUNICATION_SINK);
    EXPECT_EQ(pin->GetDataFlow(), KSPIN_DATAFLOW_OUT);
    // The capture pin's default configuration carries one interface from the standard set.
    EXPECT_EQ(pin->GetInterfaceCount(), 1u);
    EXPECT_TRUE(IsEqualGUID(pin->GetInterfaces()[0].Set, KSINTERFACESETID_Standard));
    EXPECT_EQ(pin->GetMediumCount(), 2u);
    EXPECT_EQ(pin->GetMediums()[1].Id, 5u);
    EXPECT_EQ(pin->GetDataRangeCount(), 3u);
    EXPECT_EQ(pin->GetInstances().PossibleCount, 4u);
    EXPECT_EQ(pin->GetGlobalInstances().PossibleCount, 8u);
    EXPECT_TRUE(IsEqualGUID(pin->GetCategory(), kSpeakerCategory));
    EXPECT_EQ(std::wstring(pin->GetName()), L"Line In");
    EXPECT_EQ(pin->GetState(), KSSTATE_STOP);
    EXPECT_FALSE(CKsIrpTarget::IsValidHandle(pin->GetHandle()));

    // Interfaces, mediums and data ranges are each asked twice, but order records each id once. So
    // this is the order of distinct properties.
    const ULONG expectedOrder[] = {KSPROPERTY_PIN_COMMUNICATION, KSPROPERTY_PIN_INTERFACES,
                                   KSPROPERTY_PIN_MEDIUMS,       KSPROPERTY_PIN_DATARANGES,
                                   KSPROPERTY_PIN_DATAFLOW,      KSPROPERTY_PIN_CINSTANCES,
                                   KSPROPERTY_PIN_GLOBALCINSTANCES, KSPROPERTY_PIN_CATEGORY,
                                   KSPROPERTY_PIN_NAME};
    std::vector<ULONG> order;
    for (const SimKsPropertyCall& call : device.PropertyCalls())
    {
        EXPECT_TRUE(IsEqualGUID(call.set, KSPROPSETID_Pin));
        // Every request is a KSP_PIN: the property plus the pin id.
        EXPECT_EQ(call.inputLength, sizeof(KSP_PIN));
        // The multi-item properties are asked twice: size, then data.
        if (order.empty() || order.back() != call.id)
            order.push_back(call.id);
        if (call.id == KSPROPERTY_PIN_NAME)
        {
            // Every name request uses this fixed output length, sized from the MAX_PATH name
            // buffer.
            EXPECT_EQ(call.outputLength, sizeof(wchar_t) * MAX_PATH - 1);
        }
    }
    EXPECT_EQ(order, std::vector<ULONG>(std::begin(expectedOrder), std::end(expectedOrder)));
}

TEST_F(KsPinTest, PinWhoseDescriptionCannotBeReadIsStillCreated)
{
    SimKsPin config = SimKs::RenderPin();
    // Every pin property id from CINSTANCES to NAME fails. The pin is still built, with S_FALSE,
    // and every field read stays zero or empty.
    for (ULONG id = KSPROPERTY_PIN_CINSTANCES; id <= KSPROPERTY_PIN_NAME; ++id)
        config.failingProperties[id] = STATUS_UNSUCCESSFUL;
    CKsFilter* filter = OpenFilter<CKsFilter>(FilterWith({config}));

    HRESULT result = E_FAIL;
    auto pin = MakePin(filter, 0, &result);
    EXPECT_EQ(result, S_FALSE);
    EXPECT_EQ(pin->GetCommunication(), KSPIN_COMMUNICATION_NONE);
    EXPECT_EQ(pin->GetDataFlow(), 0);
    EXPECT_EQ(pin->GetInterfaceCount(), 0u);
    EXPECT_EQ(pin->GetMediumCount(), 0u);
    EXPECT_EQ(pin->GetDataRangeCount(), 0u);
    EXPECT_EQ(pin->GetInstances().PossibleCount, 0u);
    EXPECT_TRUE(IsNullGuid(pin->GetCategory()));
    EXPECT_EQ(pin->GetName()[0], L'\0');
}

TEST_F(KsPinTest, DescriptionCountsAreBoundedByTheBytesTheDeviceReturned)
{
    const KSIDENTIFIER streaming = SimKs::StandardStreaming();
    std::vector<BYTE> rangeBeyondBlock = SimKs::AudioRange();
    // A range claiming 400 bytes reaches past the reply, and one of size 0 has no extent. Both
    // must count as no data ranges.
    reinterpret_cast<KSDATARANGE*>(rangeBeyondBlock.data())->FormatSize = 400;
    std::vector<BYTE> zeroSizedRange = SimKs::AudioRange();
    reinterpret_cast<KSDATARANGE*>(zeroSizedRange.data())->FormatSize = 0;
    std::vector<BYTE> twoRanges = SimKs::AudioRange();
    const std::vector<BYTE> second = SimKs::AudioRange(1);
    twoRanges.insert(twoRanges.end(), second.begin(), second.end());

    struct BoundCase
    {
        const char* name;
        ULONG property;
        std::vector<BYTE> reply;
        ULONG interfaces;
        ULONG dataRanges;
    };
    // Each row replaces one property's reply and expects only the whole items it holds. A count of
    // 50 over one identifier yields 1. A cut identifier yields 0. A count of 9 over two ranges
    // yields 2. Ranges cut at 100 bytes keep only the first. The other property keeps its default
    // count of 1.
    const BoundCase cases[] = {
        {"interface count beyond the items", KSPROPERTY_PIN_INTERFACES,
         SimKs::MultipleItems(SimKs::Bytes(&streaming, sizeof(streaming)), 50), 1, 1},
        {"interfaces shorter than their header", KSPROPERTY_PIN_INTERFACES, std::vector<BYTE>{1, 0, 0, 0}, 0, 1},
        {"interfaces with a cut item", KSPROPERTY_PIN_INTERFACES,
         SimKs::MultipleItems(SimKs::Bytes(&streaming, sizeof(streaming) - 1), 1), 0, 1},
        {"data range reaching past the block", KSPROPERTY_PIN_DATARANGES, SimKs::MultipleItems(rangeBeyondBlock, 1),
         1, 0},
        {"data range of size 0", KSPROPERTY_PIN_DATARANGES, SimKs::MultipleItems(zeroSizedRange, 1), 1, 0},
        {"data range count beyond the ranges", KSPROPERTY_PIN_DATARANGES, SimKs::MultipleItems(twoRanges, 9), 1, 2},
        {"data range header cut", KSPROPERTY_PIN_DATARANGES,
         SimKs::MultipleItems(std::vector<BYTE>(twoRanges.begin(), twoRanges.begin() + 100), 2), 1, 1},
    };
    for (const BoundCase& row : cases)
    {
        SCOPED_TRACE(row.name);
        SimKsPin config = SimKs::RenderPin();
        config.replies[row.property] = row.reply;
        CKsFilter* filter = OpenFilter<CKsFilter>(FilterWith({config}));
        HRESULT result = E_FAIL;
        auto pin = MakePin(filter, 0, &result);
        EXPECT_EQ(pin->GetInterfaceCount(), row.interfaces);
        EXPECT_EQ(pin->GetDataRangeCount(), row.dataRanges);
    }
}

TEST_F(KsPinTest, NameIsAlwaysTerminatedAndCutWhenItFillsTheBuffer)
{
    struct NameCase
    {
        std::wstring name;
        std::wstring expected;
    };
    // Names of up to MAX_PATH - 1 characters come back whole. One of MAX_PATH + 100 characters is
    // cut to MAX_PATH - 1 and still terminated.
    const NameCase cases[] = {
        {L"Speakers", L"Speakers"},
        {std::wstring(MAX_PATH - 2, L'n'), std::wstring(MAX_PATH - 2, L'n')},
        {std::wstring(MAX_PATH - 1, L'n'), std::wstring(MAX_PATH - 1, L'n')},
        {std::wstring(MAX_PATH + 100, L'n'), std::wstring(MAX_PATH - 1, L'n')},
    };
    for (const NameCase& row : cases)
    {
        SCOPED_TRACE(row.name.size());
        SimKsPin config = SimKs::RenderPin();
        config.name = row.name;
        CKsFilter* filter = OpenFilter<CKsFilter>(FilterWith({config}));
        HRESULT result = E_FAIL;
        auto pin = MakePin(filter, 0, &result);
        EXPECT_EQ(std::wstring(pin->GetName()), row.expected);
    }

    // A name that comes without its terminator ends where the device's bytes end.
    SimKsPin config = SimKs::RenderPin();
    const wchar_t unterminated[] = {L'L', L'i', L'n', L'e'};
    config.replies[KSPROPERTY_PIN_NAME] = SimKs::Bytes(unterminated, sizeof(unterminated));
    CKsFilter* filter = OpenFilter<CKsFilter>(FilterWith({config}));
    HRESULT result = E_FAIL;
    auto pin = MakePin(filter, 0, &result);
    EXPECT_EQ(std::wstring(pin->GetName()), L"Line");
}

TEST_F(KsPinTest, MultiItemReadThatFailsLeavesNoBlock)
{
    struct MultiCase
    {
        const char* name;
        std::vector<SimKsReply> replies;  // size query, then data
        std::optional<std::vector<BYTE>> deviceReply;
        HRESULT expected;
    };
    // Queued replies answer the size query and then the data request in turn; deviceReply replaces
    // the property's bytes. A size below the header, a failing or short second request, or a
    // failed size query all give E_FAIL and an empty block. A property of length 0 gives S_OK but
    // also leaves the block empty.
    const MultiCase cases[] = {
        {"size query reports less than a header", {}, std::vector<BYTE>{8, 0, 0, 0}, E_FAIL},
        {"second request fails", {SimKsReply{}, SimKsReply{STATUS_UNSUCCESSFUL, SimCompletion::Immediate, {}}},
         std::nullopt, E_FAIL},
        {"second request fails after pending",
         {SimKsReply{}, SimKsReply{STATUS_UNSUCCESSFUL, SimCompletion::Asap, {}}}, std::nullopt, E_FAIL},
        {"second request returns less than a header", {SimKsReply{}, SimKsReply{{}, SimCompletion::Immediate, 4}},
         std::nullopt, E_FAIL},
        {"size query fails", {SimKsReply{STATUS_UNSUCCESSFUL, SimCompletion::Immediate, {}}}, std::nullopt, E_FAIL},
        {"property of length 0", {}, std::vector<BYTE>{}, S_OK},
        {"whole reply", {}, std::nullopt, S_OK},
    };
    for (const MultiCase& row : cases)
    {
        SCOPED_TRACE(row.name);
        SimKsPin config = SimKs::RenderPin();
        if (row.deviceReply)
            config.replies[KSPROPERTY_PIN_INTERFACES] = *row.deviceReply;
        CKsFilter* filter = OpenFilter<CKsFilter>(FilterWith({config}));
        for (const SimKsReply& reply : row.replies)
            device.QueuePropertyReply(reply);

        CHeapBlock block;
        EXPECT_EQ(filter->GetPinPropertyMulti(0, KSPROPSETID_Pin, KSPROPERTY_PIN_INTERFACES, block), row.expected);
        if (row.expected == S_OK && !row.deviceReply)
        {
            // The default interfaces reply is the header with count 1 plus one KSIDENTIFIER.
            ASSERT_EQ(block.Size(), sizeof(KSMULTIPLE_ITEM) + sizeof(KSIDENTIFIER));
            EXPECT_EQ(block.As<KSMULTIPLE_ITEM>()->Count, 1u);
        }
        else
            EXPECT_TRUE(block.IsEmpty());
    }
}

TEST_F(KsPinTest, PlainPinIsNeverInstantiated)
{
    CKsFilter* filter = OpenFilter<CKsFilter>(FilterWith({SimKs::RenderPin()}));
    HRESULT result = E_FAIL;
    auto pin = MakePin(filter, 0, &result);
    // A base CKsPin reports S_OK from Instantiate, but it never calls KsCreatePin and keeps no
    // valid handle.
    EXPECT_EQ(pin->Instantiate(false), S_OK);
    EXPECT_FALSE(CKsIrpTarget::IsValidHandle(pin->GetHandle()));
    EXPECT_EQ(device.Calls().createPin, 0u);
}

TEST_F(KsPinTest, InstantiateCreatesOneInstanceFromTheConnectBlock)
{
    const WAVEFORMATEXTENSIBLE format = DriverFormat();
    OpenAudioPin open = Open(SimKs::RenderPin(), AsWave(format));
    ASSERT_TRUE(CKsIrpTarget::IsValidHandle(open.handle));
    EXPECT_EQ(open.pin->GetState(), KSSTATE_STOP);

    const auto creations = device.PinCreations();
    ASSERT_EQ(creations.size(), 1u);
    EXPECT_EQ(creations[0].access, 3u);
    EXPECT_EQ(creations[0].connect.size(), open.pin->GetConnectLength());
    const auto* connect = reinterpret_cast<const KSPIN_CONNECT*>(creations[0].connect.data());
    EXPECT_EQ(connect->Interface.Id, KSINTERFACE_STANDARD_STREAMING);
    EXPECT_EQ(connect->Priority.PriorityClass, KSPRIORITY_NORMAL);
    EXPECT_EQ(connect->Priority.PrioritySubClass, 1u);
    // The connect block must carry the driver format byte for byte. Its length must also match
    // GetConnectLength.
    EXPECT_EQ(std::memcmp(creations[0].Wave(), &format, sizeof(format)), 0);

    // A second instance would lose the first one's handle.
    EXPECT_EQ(open.pin->Instantiate(false), E_FAIL);
    EXPECT_EQ(open.pin->GetHandle(), open.handle);
    EXPECT_EQ(device.Calls().createPin, 1u);

    // A closed pin is opened again with the same connect block.
    open.pin->ClosePin();
    // After ClosePin, Instantiate(true) opens the pin again, this time with the looped-streaming
    // interface.
    ASSERT_EQ(open.pin->Instantiate(true), S_OK);
    const auto again = device.PinCreations();
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(reinterpret_cast<const KSPIN_CONNECT*>(again[1].connect.data())->Interface.Id,
              KSINTERFACE_STANDARD_LOOPED_STREAMING);
}

TEST_F(KsPinTest, FailedCreationLeavesThePinClosed)
{
    struct CreateCase
    {
        DWORD deviceResult;
        HRESULT expected;
    };
    // A Win32 code from the creator comes back as HRESULT_FROM_WIN32 of that code, and a value
    // that is already an HRESULT comes back unchanged. In every case the pin keeps
    // INVALID_HANDLE_VALUE, whatever the device wrote.
    const CreateCase cases[] = {
        {ERROR_ACCESS_DENIED, HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)},
        {ERROR_NO_SYSTEM_RESOURCES, HRESULT_FROM_WIN32(ERROR_NO_SYSTEM_RESOURCES)},
        {static_cast<DWORD>(E_ACCESSDENIED), E_ACCESSDENIED},
    };
    const WAVEFORMATEXTENSIBLE format = DriverFormat();
    for (const CreateCase& row : cases)
    {
        SCOPED_TRACE(row.deviceResult);
        SimKsPin config = SimKs::RenderPin();
        config.createResult = row.deviceResult;
        CKsFilter* filter = OpenFilter<CKsFilter>(FilterWith({config}));
        HRESULT result = E_FAIL;
        CKsAudPin pin(filter, 0, &result);
        ASSERT_EQ(pin.SetFormat(AsWave(format)), S_OK);
        EXPECT_EQ(pin.Instantiate(false), row.expected);
        EXPECT_EQ(pin.GetHandle(), INVALID_HANDLE_VALUE) << "the device left a non-handle behind";
    }
}

TEST_F(KsPinTest, MissingKsUserIsReportedAndLookedForAgainNextTime)
{
    CKsFilter* filter = OpenFilter<CKsFilter>(FilterWith({SimKs::RenderPin()}));
    HRESULT result = E_FAIL;
    CKsAudPin pin(filter, 0, &result);
    const WAVEFORMATEXTENSIBLE format = DriverFormat();
    ASSERT_EQ(pin.SetFormat(AsWave(format)), S_OK);

    // With KsCreatePin unavailable, Instantiate reports ERROR_FILE_NOT_FOUND as an HRESULT and
    // creates nothing. The miss is not kept, so the next Instantiate loads again, giving two
    // loader calls.
    device.Config().ksUserAvailable = false;
    EXPECT_EQ(pin.Instantiate(false), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(device.Calls().createPin, 0u);

    device.Config().ksUserAvailable = true;
    EXPECT_EQ(pin.Instantiate(false), S_OK);
    EXPECT_EQ(device.Calls().loadKsCreatePin, 2u);
}

TEST_F(KsPinTest, StreamRequestsCompleteInOrderOnlyWhileThePinRuns)
{
    const WAVEFORMATEXTENSIBLE format = DriverFormat();
    SimKsPin capture = SimKs::CapturePin();
    OpenAudioPin open = Open(capture, AsWave(format));
    // Pending makes the device hold every stream request on this handle until
    // CompleteStreamRequests releases it.
    device.SetStreamCompletion(open.handle, SimCompletion::Pending);
    ASSERT_EQ(open.pin->SetState(KSSTATE_PAUSE), S_OK);

    constexpr ULONG kPacket = 96;
    BYTE data[2][kPacket] = {};
    KSSTREAM_HEADER headers[2] = {};
    OVERLAPPED overlapped[2] = {};
    CHandle events[2];
    // Each header has its own event and OVERLAPPED, so both reads can be pending at the same time.
    for (int i = 0; i < 2; ++i)
    {
        events[i].Reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
        overlapped[i].hEvent = events[i].Get();
        headers[i].Size = sizeof(KSSTREAM_HEADER);
        headers[i].FrameExtent = kPacket;
        headers[i].Data = data[i];
        ASSERT_EQ(open.pin->ReadData(&headers[i], &overlapped[i]), S_OK) << "pending counts as submitted";
    }
    EXPECT_EQ(device.CompleteStreamRequests(open.handle, 2), 0u) << "a paused pin keeps its requests";

    ASSERT_EQ(open.pin->SetState(KSSTATE_RUN), S_OK);
    // The capture pattern runs on from packet 0 into packet 1, byte b of packet i carrying the
    // value for i * 96 + b. This shows the two reads completed in the order they were submitted.
    EXPECT_EQ(device.CompleteStreamRequests(open.handle, 2), 2u);
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_EQ(WaitForSingleObject(events[i].Get(), 1000), WAIT_OBJECT_0);
        EXPECT_EQ(headers[i].DataUsed, kPacket);
        for (ULONG b = 0; b < kPacket; ++b)
            ASSERT_EQ(data[i][b], SimulatedKsDevice::CapturePattern(i * kPacket + b)) << "packet " << i;
    }

    // Writing to a capture pin is refused by the device.
    EXPECT_EQ(open.pin->WriteData(&headers[0], &overlapped[0]), E_FAIL);
    // The refused write is recorded once as a misuse of the capture pin.
    EXPECT_EQ(device.TakeMisuse().size(), 1u);
}

TEST_F(KsPinTest, StopCancelsTheRequestsThePinHolds)
{
    const WAVEFORMATEXTENSIBLE format = DriverFormat(44100, 2);
    OpenAudioPin open = Open(SimKs::RenderPin(), AsWave(format));
    device.SetStreamCompletion(open.handle, SimCompletion::Pending);
    ASSERT_EQ(open.pin->SetState(KSSTATE_PAUSE), S_OK);

    BYTE data[64] = {1, 2, 3};
    KSSTREAM_HEADER header = {};
    header.Size = sizeof(header);
    header.FrameExtent = sizeof(data);
    header.DataUsed = sizeof(data);
    header.Data = data;
    CHandle event(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    OVERLAPPED overlapped = {};
    overlapped.hEvent = event.Get();
    ASSERT_EQ(open.pin->WriteData(&header, &overlapped), S_OK);
    ASSERT_EQ(device.RequestsInFlight(), 1u);

    // STOP cancels the held write. Its event fires, GetOverlappedResult reports
    // ERROR_OPERATION_ABORTED, and the device instance rendered nothing.
    ASSERT_EQ(open.pin->SetState(KSSTATE_STOP), S_OK);
    ASSERT_EQ(WaitForSingleObject(event.Get(), 1000), WAIT_OBJECT_0);
    DWORD bytes = 0;
    EXPECT_FALSE(GetOverlappedResult(open.handle, &overlapped, &bytes, FALSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OPERATION_ABORTED));
    EXPECT_TRUE(device.Instance(device.InstanceOf(open.handle)).rendered.empty());
}

TEST_F(KsPinTest, StreamRequestTheDeviceRefusesIsAFailure)
{
    const WAVEFORMATEXTENSIBLE format = DriverFormat();
    OpenAudioPin open = Open(SimKs::RenderPin(), AsWave(format));
    ASSERT_EQ(open.pin->SetState(KSSTATE_RUN), S_OK);
    // Only the next stream request fails. The next write, on a running pin with immediate
    // completion, signals its event at once.
    device.FailStreamRequests(open.handle, 1);

    BYTE data[48] = {};
    KSSTREAM_HEADER header = {};
    header.Size = sizeof(header);
    header.FrameExtent = sizeof(data);
    header.Data = data;
    CHandle event(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    OVERLAPPED overlapped = {};
    overlapped.hEvent = event.Get();
    EXPECT_EQ(open.pin->WriteData(&header, &overlapped), E_FAIL);
    // The next one goes through, completed at once while running.
    EXPECT_EQ(open.pin->WriteData(&header, &overlapped), S_OK);
    EXPECT_EQ(WaitForSingleObject(event.Get(), 0), WAIT_OBJECT_0);
}
