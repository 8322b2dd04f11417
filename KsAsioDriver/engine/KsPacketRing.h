#pragma once

#include "ks/platform/KsTypes.h"
#include "util/AlignedBlock.h"
#include "util/Handle.h"

// Three capture and three render packets, each a stream header with its
// OVERLAPPED and event, over two zero-filled data rings of three packets each.
// Capture packet i and render packet i form packet pair i.
class CKsPacketRing
{
public:
    static constexpr int kPairs = 3;

    struct Packet
    {
        KSSTREAM_HEADER header;
        OVERLAPPED overlapped;
        // The device holds the packet: its event is yet to be consumed.
        bool inFlight;
    };

    CKsPacketRing() = default;

    CKsPacketRing(const CKsPacketRing&) = delete;
    CKsPacketRing& operator=(const CKsPacketRing&) = delete;

    // Allocates both rings and the six events and fills the headers for
    // packets of the given size; false when anything could not be had.
    bool Build(ULONG packetSize);

    // Clears every event and in-flight mark, so that a completion left over
    // from an earlier run cannot pass for one of the next.
    void ResetEvents();

    Packet& Capture(int pair) { return m_capture[pair]; }
    Packet& Render(int pair) { return m_render[pair]; }
    HANDLE CaptureEvent(int pair) const { return m_captureEvents[pair].Get(); }
    HANDLE RenderEvent(int pair) const { return m_renderEvents[pair].Get(); }
    BYTE* CaptureData(int pair) const { return static_cast<BYTE*>(m_capture[pair].header.Data); }
    BYTE* RenderData(int pair) const { return static_cast<BYTE*>(m_render[pair].header.Data); }
    ULONG PacketSize() const { return m_packetSize; }

private:
    static void Prepare(Packet& packet, HANDLE event, BYTE* data, ULONG packetSize, ULONG dataUsed);

    Packet m_capture[kPairs] = {};
    Packet m_render[kPairs] = {};
    CHandle m_captureEvents[kPairs];
    CHandle m_renderEvents[kPairs];
    CAlignedBlock m_captureRing;
    CAlignedBlock m_renderRing;
    ULONG m_packetSize = 0;
};
