/*
 * Tests how CKsIrpTarget::SyncIoctl and CKsOverlappedRequest turn the simulated device's answers,
 * immediate or pending, into an HRESULT and a byte count. A table drives the main test. Each row
 * sets the status the device gives to size queries, may queue a reply for the next property
 * request, and asks for the pin count, the node list's size, or the node list into 4 bytes. Other
 * tests check that requests carry an event, that invalid handles send nothing, and that a failed
 * wait or a destroyed request cancels what is in flight and waits for it.
 */
#include "driver/ks/KsTestSupport.h"
#include "ks/KsGuids.h"
#include "ks/KsIrpTarget.h"
#include "ks/KsOverlappedRequest.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

namespace
{
    enum class Ask
    {
        PinCount,        // a 4-byte read
        NodesSize,       // a size query: no output buffer
        NodesTooSmall    // a multi-item read into 4 bytes
    };

    struct SyncIoctlCase
    {
        const char* name;
        Ask ask;
        // Without a reply the device answers from its config. A queued reply may set the status
        // and how completion happens.
        std::optional<SimKsReply> reply;
        // This is the status the device gives to a size query. STATUS_BUFFER_OVERFLOW reaches the
        // caller as ERROR_MORE_DATA, and STATUS_BUFFER_TOO_SMALL as ERROR_INSUFFICIENT_BUFFER.
        NTSTATUS sizeQueryStatus;
        bool completedByTest;  // held by the device until the test completes it from another thread
        HRESULT expected;
        // The byte count expected after the call. It is zero on failure, even though each row
        // starts the count at 12345.
        ULONG expectedBytes;
    };

    // The KSMULTIPLE_ITEM header of two ULONGs (8 bytes) plus three 16-byte GUIDs gives 56 bytes.
    constexpr ULONG kNodesLength = sizeof(KSMULTIPLE_ITEM) + 3 * sizeof(GUID);

    SimKsReply Pending(SimCompletion how, std::optional<NTSTATUS> status = std::nullopt)
    {
        // An empty status leaves the outcome to the device and sets only the completion mode.
        return SimKsReply{status, how, std::nullopt};
    }

    // Immediate and pending rows must map alike. A failure gives E_FAIL and 0 bytes. A pin count
    // gives 4 bytes, and a size query with no buffer gives kNodesLength under either status. A
    // too-small real buffer fails instead.
    const SyncIoctlCase kCases[] = {
        {"completed at once", Ask::PinCount, std::nullopt, STATUS_BUFFER_OVERFLOW, false, S_OK, 4},
        {"failed at once", Ask::PinCount, Pending(SimCompletion::Immediate, STATUS_UNSUCCESSFUL),
         STATUS_BUFFER_OVERFLOW, false, E_FAIL, 0},
        {"size query answered with ERROR_MORE_DATA", Ask::NodesSize, std::nullopt, STATUS_BUFFER_OVERFLOW, false,
         S_OK, kNodesLength},
        {"size query answered with ERROR_INSUFFICIENT_BUFFER", Ask::NodesSize, std::nullopt, STATUS_BUFFER_TOO_SMALL,
         false, S_OK, kNodesLength},
        {"ERROR_MORE_DATA for a buffer", Ask::NodesTooSmall, Pending(SimCompletion::Immediate, STATUS_BUFFER_OVERFLOW),
         STATUS_BUFFER_OVERFLOW, false, E_FAIL, 0},
        {"ERROR_INSUFFICIENT_BUFFER for a buffer", Ask::NodesTooSmall, std::nullopt, STATUS_BUFFER_OVERFLOW, false,
         E_FAIL, 0},
        {"pending, then completed by the device", Ask::PinCount, Pending(SimCompletion::Asap), STATUS_BUFFER_OVERFLOW,
         false, S_OK, 4},
        {"pending, then refused by the device", Ask::PinCount, Pending(SimCompletion::Asap, STATUS_UNSUCCESSFUL),
         STATUS_BUFFER_OVERFLOW, false, E_FAIL, 0},
        {"pending size query", Ask::NodesSize, Pending(SimCompletion::Asap), STATUS_BUFFER_OVERFLOW, false, S_OK,
         kNodesLength},
        {"pending until the test completes it", Ask::PinCount, Pending(SimCompletion::Pending),
         STATUS_BUFFER_OVERFLOW, true, S_OK, 4},
    };

    // Completes the device's held request once it has one.
    std::thread CompleteWhenHeld(SimulatedKsDevice& device)
    {
        // The lambda captures device by reference, so the thread is joined within the same loop
        // turn, while the fixture is alive.
        return std::thread([&device] {
            // Polling until the request is held keeps the completion from being issued before
            // SyncIoctl has sent its request.
            while (device.RequestsInFlight() == 0)
                Sleep(1);
            device.CompletePropertyRequests();
        });
    }
}

class SyncIoctlTest : public KsTest
{
protected:
    void SetUp() override
    {
        SimKsFilter config = FilterWith({SimKs::RenderPin(), SimKs::CapturePin()});
        // Three node GUIDs, which makes the topology reply match the three in kNodesLength.
        config.nodes = {KSDATAFORMAT_TYPE_AUDIO, KSCATEGORY_AUDIO, KSCATEGORY_RENDER};
        filter = OpenFilter<CKsFilter>(config);
    }

    CKsFilter* filter = nullptr;
};

TEST_F(SyncIoctlTest, OutcomesAreMappedAlikeWhetherTheDeviceAnswersAtOnceOrLater)
{
    for (const SyncIoctlCase& row : kCases)
    {
        SCOPED_TRACE(row.name);
        // The config persists across rows, so each row sets the size-query status again.
        device.Config().sizeQueryStatus = row.sizeQueryStatus;
        if (row.reply)
            device.QueuePropertyReply(*row.reply);

        KSP_PIN pinCount = {{KSPROPSETID_Pin, KSPROPERTY_PIN_CTYPES, KSPROPERTY_TYPE_GET}, 0, 0};
        KSPROPERTY nodes = {KSPROPSETID_Topology, KSPROPERTY_TOPOLOGY_NODES, KSPROPERTY_TYPE_GET};
        ULONG value = 0;
        // The sentinel shows whether SyncIoctl wrote the count: an unchanged 12345 would fail
        // every row.
        ULONG bytes = 12345;

        std::thread completer;
        // The completer starts before the call because, for this row, SyncIoctl blocks until the
        // test completes the request.
        if (row.completedByTest)
            completer = CompleteWhenHeld(device);

        HRESULT result = E_UNEXPECTED;
        switch (row.ask)
        {
        case Ask::PinCount:
            result = CKsIrpTarget::SyncIoctl(filter->GetHandle(), IOCTL_KS_PROPERTY, &pinCount, sizeof(pinCount),
                                             &value, sizeof(value), &bytes);
            break;
        case Ask::NodesSize:
            result = CKsIrpTarget::SyncIoctl(filter->GetHandle(), IOCTL_KS_PROPERTY, &nodes, sizeof(nodes), nullptr,
                                             0, &bytes);
            break;
        case Ask::NodesTooSmall:
            result = CKsIrpTarget::SyncIoctl(filter->GetHandle(), IOCTL_KS_PROPERTY, &nodes, sizeof(nodes), &value,
                                             sizeof(value), &bytes);
            break;
        }
        if (completer.joinable())
            completer.join();

        EXPECT_EQ(result, row.expected);
        EXPECT_EQ(bytes, row.expectedBytes);
        if (row.ask == Ask::PinCount && SUCCEEDED(result))
        {
            // The filter was built with two pins.
            EXPECT_EQ(value, 2u);
        }
        // Each row must leave nothing in flight before the next row reuses the device.
        EXPECT_EQ(device.RequestsInFlight(), 0u);
    }
}

TEST_F(SyncIoctlTest, EveryPropertyRequestCarriesATaggedEvent)
{
    ULONG value = 0;
    KSP_PIN pinCount = {{KSPROPSETID_Pin, KSPROPERTY_PIN_CTYPES, KSPROPERTY_TYPE_GET}, 0, 0};
    // A null byte-count pointer is accepted on success.
    ASSERT_EQ(CKsIrpTarget::SyncIoctl(filter->GetHandle(), IOCTL_KS_PROPERTY, &pinCount, sizeof(pinCount), &value,
                                      sizeof(value), nullptr),
              S_OK);
    const auto calls = device.PropertyCalls();
    ASSERT_EQ(calls.size(), 1u);
    // The device recorded exactly one property call, and that call's event must be tagged.
    EXPECT_TRUE(calls[0].taggedEvent);
}

TEST_F(SyncIoctlTest, AnInvalidHandleSendsNothingAndLeavesTheCount)
{
    ULONG bytes = 77;
    ULONG value = 0;
    KSPROPERTY property = {KSPROPSETID_Topology, KSPROPERTY_TOPOLOGY_NODES, KSPROPERTY_TYPE_GET};
    // Both forms of a bad handle must fail before any DeviceIoControl, leaving the byte count at
    // 77 rather than resetting it.
    for (HANDLE handle : {INVALID_HANDLE_VALUE, HANDLE(nullptr)})
    {
        EXPECT_EQ(CKsIrpTarget::SyncIoctl(handle, IOCTL_KS_PROPERTY, &property, sizeof(property), &value,
                                          sizeof(value), &bytes),
                  E_FAIL);
        EXPECT_EQ(bytes, 77u);
    }
    EXPECT_EQ(device.Calls().deviceIoControl, 0u);
}

TEST_F(SyncIoctlTest, AFailedWaitCancelsTheRequestAndWaitsUntilTheDeviceGaveItBack)
{
    device.QueuePropertyReply(Pending(SimCompletion::Pending));
    KSP_PIN pinCount = {{KSPROPSETID_Pin, KSPROPERTY_PIN_CTYPES, KSPROPERTY_TYPE_GET}, 0, 0};
    ULONG value = 0;

    CKsOverlappedRequest request;
    ASSERT_TRUE(request.Prepare(true));
    ASSERT_EQ(request.Issue(filter->GetHandle(), IOCTL_KS_PROPERTY, &pinCount, sizeof(pinCount), &value,
                            sizeof(value), nullptr),
              static_cast<DWORD>(ERROR_IO_PENDING));
    ASSERT_EQ(device.RequestsInFlight(), 1u);

    // The device holds the request indefinitely, so a 5 ms wait fails. Wait then cancels the
    // request and waits until the device gives it back, so nothing stays pending and the result is
    // ERROR_OPERATION_ABORTED.
    EXPECT_FALSE(request.Wait(5));
    EXPECT_FALSE(request.IsPending());
    EXPECT_EQ(device.RequestsInFlight(), 0u);
    EXPECT_EQ(device.Calls().cancel, 1u);
    EXPECT_EQ(request.Result(nullptr), static_cast<DWORD>(ERROR_OPERATION_ABORTED));
}

TEST_F(SyncIoctlTest, ARequestLeftInFlightIsCancelledBeforeItsRecordGoes)
{
    device.QueuePropertyReply(Pending(SimCompletion::Pending));
    KSP_PIN pinCount = {{KSPROPSETID_Pin, KSPROPERTY_PIN_CTYPES, KSPROPERTY_TYPE_GET}, 0, 0};
    ULONG value = 0;
    {
        // The request is destroyed at the end of this scope while still pending. Its teardown must
        // cancel the request before the OVERLAPPED goes, shown by the single cancel count. value
        // lives outside the scope, so the output buffer outlives the request.
        CKsOverlappedRequest request;
        ASSERT_TRUE(request.Prepare(false));
        ASSERT_EQ(request.Issue(filter->GetHandle(), IOCTL_KS_PROPERTY, &pinCount, sizeof(pinCount), &value,
                                sizeof(value), nullptr),
                  static_cast<DWORD>(ERROR_IO_PENDING));
    }
    EXPECT_EQ(device.RequestsInFlight(), 0u);
    EXPECT_EQ(device.Calls().cancel, 1u);
}
