/*
 * Sets up the three packet pairs. Build allocates the capture and render rings, makes each pair's
 * two auto-reset events and points pair i's headers at the i-th packet of each ring. ResetEvents
 * readies them for a new run.
 */
#include "engine/KsPacketRing.h"

bool CKsPacketRing::Build(ULONG packetSize)
{
    m_packetSize = packetSize;
    if (!m_captureRing.Allocate(static_cast<size_t>(kPairs) * packetSize) ||
        !m_renderRing.Allocate(static_cast<size_t>(kPairs) * packetSize))
        return false;

    for (int i = 0; i < kPairs; ++i)
    {
        // Auto-reset: each completion is consumed by exactly one wait.
        m_captureEvents[i].Reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
        m_renderEvents[i].Reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
        if (!m_captureEvents[i].IsValid() || !m_renderEvents[i].IsValid())
            return false;
        // Capture headers start with DataUsed 0 for the device to fill, while render headers count
        // the whole packet as data. With packet size 1536, pair 2 spans ring bytes 3072 to 4607.
        Prepare(m_capture[i], m_captureEvents[i].Get(), m_captureRing.Bytes() + i * packetSize, packetSize, 0);
        Prepare(m_render[i], m_renderEvents[i].Get(), m_renderRing.Bytes() + i * packetSize, packetSize, packetSize);
    }
    return true;
}

void CKsPacketRing::ResetEvents()
{
    for (int i = 0; i < kPairs; ++i)
    {
        ResetEvent(m_captureEvents[i].Get());
        ResetEvent(m_renderEvents[i].Get());
        m_capture[i].inFlight = false;
        m_render[i].inFlight = false;
    }
}

void CKsPacketRing::Prepare(Packet& packet, HANDLE event, BYTE* data, ULONG packetSize, ULONG dataUsed)
{
    // Clearing first leaves every other header and OVERLAPPED field zero and inFlight false.
    packet = Packet{};
    packet.header.Size = sizeof(KSSTREAM_HEADER);
    packet.header.PresentationTime.Numerator = 1;
    packet.header.PresentationTime.Denominator = 1;
    packet.header.FrameExtent = packetSize;
    packet.header.DataUsed = dataUsed;
    packet.header.Data = data;
    packet.header.OptionsFlags = 0;
    packet.overlapped.hEvent = event;
}
