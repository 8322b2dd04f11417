/*
 * Tests the simulated kernel-streaming device by streaming through real CKsAudPin render and
 * capture pins opened on it. SetUp opens one filter with the render pin at index 0 and the capture
 * pin at index 1, gives each the 16-bit 44.1 kHz driver format, and pauses it. StreamPairs keeps
 * three read/write packet pairs cycling while both pins run, checking captured bytes against the
 * device's pattern and the rendered bytes the device recorded. The remaining tests check that
 * closing a pin ends its held request as cancelled, and that malformed or stopped-pin writes are
 * refused. TearDown releases the pins before the base fixture's leak checks.
 */
#include "driver/ks/KsTestSupport.h"
#include "ks/KsAudPin.h"
#include "util/Handle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
    // One stream packet with its own buffer and event, as the streaming
    // engine keeps them.
    struct Packet
    {
        // The event is auto-reset and starts unset. It is signalled when the request that uses
        // this packet's OVERLAPPED completes.
        explicit Packet(ULONG size) : data(size), event(CreateEventW(nullptr, FALSE, FALSE, nullptr))
        {
            header.Size = sizeof(KSSTREAM_HEADER);
            header.FrameExtent = size;
            // The header points into this packet's own buffer, so the packet must stay at a fixed
            // address while a request holds it.
            header.Data = data.data();
            overlapped.hEvent = event.Get();
        }

        std::vector<BYTE> data;
        CHandle event;
        KSSTREAM_HEADER header = {};
        OVERLAPPED overlapped = {};
    };

    // 441 frames of the 16-bit driver format: 10 ms at 44.1 kHz.
    constexpr ULONG kPacketBytes = 441 * 4;
}

class SimulatedKsDeviceTest : public KsTest
{
protected:
    void SetUp() override
    {
        CKsFilter* filter = OpenFilter<CKsFilter>(FilterWith({SimKs::RenderPin(), SimKs::CapturePin()}));
        // Two bytes per sample give 4-byte stereo frames, matching kPacketBytes = 441 * 4 = 1764.
        const WAVEFORMATEXTENSIBLE format = DriverFormat(44100, 2);
        HRESULT result = E_FAIL;
        render = std::make_unique<CKsAudPin>(filter, 0, &result);
        capture = std::make_unique<CKsAudPin>(filter, 1, &result);
        for (CKsAudPin* pin : {render.get(), capture.get()})
        {
            ASSERT_EQ(pin->SetFormat(AsWave(format)), S_OK);
            // Each pin needs its format before it is instantiated, and it is paused here so that
            // StreamPairs can queue requests before running it.
            ASSERT_EQ(pin->Instantiate(false), S_OK);
            ASSERT_EQ(pin->SetState(KSSTATE_PAUSE), S_OK);
        }
    }

    void TearDown() override
    {
        // Closing the pins first lets the base checks expect no open handle and no request in
        // flight.
        render.reset();
        capture.reset();
        KsTest::TearDown();
    }

    // Streams three packets each way, four times over, the way the driver's
    // thread does: wait for a pair, submit it again.
    void StreamPairs()
    {
        std::vector<std::unique_ptr<Packet>> reads, writes;
        for (int i = 0; i < 3; ++i)
        {
            // Packets are held through unique_ptr so their headers and OVERLAPPEDs keep their
            // addresses while the vectors grow.
            reads.push_back(std::make_unique<Packet>(kPacketBytes));
            writes.push_back(std::make_unique<Packet>(kPacketBytes));
            writes[i]->header.DataUsed = kPacketBytes;
            ASSERT_EQ(capture->ReadData(&reads[i]->header, &reads[i]->overlapped), S_OK);
            ASSERT_EQ(render->WriteData(&writes[i]->header, &writes[i]->overlapped), S_OK);
        }
        CKsPin* both[] = {capture.get(), render.get()};
        // Both pins start running together, after three requests are already queued on each.
        ASSERT_EQ(CKsPin::SetState(both, 2, KSSTATE_RUN), S_OK);

        // Twelve turns over three slots complete each slot four times. Resubmitting only on turns
        // 0 to 8 issues 3 + 9 = 12 requests per pin, so none is left in flight.
        for (ULONG turn = 0; turn < 12; ++turn)
        {
            // Using turn % 3 requires the device to complete requests in the order they were
            // submitted.
            Packet& read = *reads[turn % 3];
            Packet& write = *writes[turn % 3];
            HANDLE pair[] = {read.event.Get(), write.event.Get()};
            // With waitAll set, WAIT_OBJECT_0 means both the read and the write of this slot
            // completed within 2 s.
            ASSERT_EQ(WaitForMultipleObjects(2, pair, TRUE, 2000), WAIT_OBJECT_0) << "turn " << turn;
            // Every 97th byte is sampled against a continuous capture stream. For example, byte 97
            // of turn 2 must equal the pattern at offset 2 * 1764 + 97 = 3625.
            for (ULONG b = 0; b < kPacketBytes; b += 97)
                ASSERT_EQ(read.data[b], SimulatedKsDevice::CapturePattern(turn * kPacketBytes + b)) << "turn " << turn;
            // The refilled write goes out three turns later, which is what the rendered checks
            // below rely on.
            std::fill(write.data.begin(), write.data.end(), static_cast<BYTE>(turn));
            if (turn < 9)
            {
                ASSERT_EQ(capture->ReadData(&read.header, &read.overlapped), S_OK);
                ASSERT_EQ(render->WriteData(&write.header, &write.overlapped), S_OK);
            }
        }

        const SimKsPinInstance rendered = device.Instance(device.InstanceOf(render->GetHandle()));
        // Twelve packets of 1764 bytes give 21168 rendered bytes.
        ASSERT_EQ(rendered.rendered.size(), 12 * kPacketBytes);
        EXPECT_EQ(rendered.completed, 12u);
        // The first three packets went out as submitted (zero), then each
        // carried the turn that refilled it three turns before.
        EXPECT_EQ(rendered.rendered[0], 0);
        EXPECT_EQ(rendered.rendered[3 * kPacketBytes], 0);
        // From packet 3 on, packet k carries k - 3: packet 6 was refilled at turn 3, and packet 11
        // at turn 8.
        EXPECT_EQ(rendered.rendered[6 * kPacketBytes], 3);
        EXPECT_EQ(rendered.rendered[11 * kPacketBytes + 5], 8);
    }

    std::unique_ptr<CKsAudPin> render;
    std::unique_ptr<CKsAudPin> capture;
};

TEST_F(SimulatedKsDeviceTest, StreamsInOrderAtThePacketRate)
{
    device.SetStreamCompletion(SimCompletion::Clocked);
    // The unsigned DWORD difference stays correct even if the tick count wraps during the test.
    const DWORD start = GetTickCount();
    StreamPairs();
    // Twelve 10 ms packets cannot all have come back at once.
    EXPECT_GE(GetTickCount() - start, 60u);
}

TEST_F(SimulatedKsDeviceTest, StreamsInOrderAsFastAsPossible)
{
    device.SetStreamCompletion(SimCompletion::Asap);
    StreamPairs();
}

TEST_F(SimulatedKsDeviceTest, StreamsInOrderCompletingAtOnce)
{
    // No completion mode is set here, so this runs with the device's default.
    StreamPairs();
}

TEST_F(SimulatedKsDeviceTest, ClosingAPinEndsWhatItHolds)
{
    Packet read(kPacketBytes);
    ASSERT_EQ(capture->ReadData(&read.header, &read.overlapped), S_OK);
    // The device now holds the read and has not completed it.
    ASSERT_EQ(device.RequestsInFlight(), 1u);
    const int instance = device.InstanceOf(capture->GetHandle());
    // Closing must finish the held read: its event is set, no data is reported, and the device
    // counts one cancellation.
    capture->ClosePin();
    // A zero timeout requires the event to be signalled already when ClosePin returns.
    EXPECT_EQ(WaitForSingleObject(read.event.Get(), 0), WAIT_OBJECT_0);
    EXPECT_EQ(read.header.DataUsed, 0u);
    EXPECT_EQ(device.Instance(instance).cancelled, 1u);
}

TEST_F(SimulatedKsDeviceTest, RefusesStreamRequestsOfTheWrongShape)
{
    Packet write(kPacketBytes);
    // This header size is eight bytes short of this build's KSSTREAM_HEADER.
    write.header.Size = sizeof(KSSTREAM_HEADER) - 8;
    EXPECT_EQ(render->WriteData(&write.header, &write.overlapped), E_FAIL);
    EXPECT_EQ(device.TakeMisuse().size(), 1u);

    // The other word size's header, as a build with a fixed size would send it.
    Packet longer(kPacketBytes);
    longer.header.Size = sizeof(KSSTREAM_HEADER) + 8;
    EXPECT_EQ(render->WriteData(&longer.header, &longer.overlapped), E_FAIL);
    // Two consecutive calls each returning one entry means each call takes the recorded misuse
    // away, which also keeps TearDown's misuse check from failing.
    EXPECT_EQ(device.TakeMisuse().size(), 1u);

    ASSERT_EQ(render->SetState(KSSTATE_STOP), S_OK);
    Packet stopped(kPacketBytes);
    // No TakeMisuse follows, so this refusal must not be recorded as misuse, or TearDown would
    // fail.
    EXPECT_EQ(render->WriteData(&stopped.header, &stopped.overlapped), E_FAIL) << "a stopped pin takes no data";
}
