#pragma once

#include "AsioInterface.h"
#include "engine/HostBuffers.h"
#include "engine/KsPacketRing.h"
#include "engine/StreamPosition.h"

#include <atomic>
#include <cstdint>

class CKsAudCapFilter;
class CKsAudRenFilter;
class CKsAudPin;
class CKsPin;

// Everything that exists between createBuffers and disposeBuffers: the host's
// buffers and callbacks, the two open pins, the packet ring, and the buffer
// size and format they were all built with, which never change while the
// session lives. The streaming thread runs StreamThreadProc on it; the driver
// ends that thread before it closes or destroys the session.
class CStreamSession
{
public:
    CStreamSession(long bufferSize, long wordSize, long sampleRate);
    ~CStreamSession();

    CStreamSession(const CStreamSession&) = delete;
    CStreamSession& operator=(const CStreamSession&) = delete;

    ASIOError CreateHostBuffers(ASIOBufferInfo* infos, long count);

    // Stores the host's callbacks and asks the host whether it takes time
    // information; it does when it answers yes and has bufferSwitchTimeInfo.
    void SetCallbacks(ASIOCallbacks* callbacks);
    // From here on no buffer switch reaches the host, whatever the thread is doing.
    void ForgetCallbacks() { m_callbacks.store(nullptr); }
    bool HasCallbacks() const { return m_callbacks.load() != nullptr; }
    ASIOCallbacks* Callbacks() const { return m_callbacks.load(); }

    // Opens the capture pin, then the render pin, and builds the packet ring;
    // false with the text of the failure (none when the ring could not be built).
    bool OpenStreaming(CKsAudCapFilter* captureFilter, CKsAudRenFilter* renderFilter, const char** failure);
    // Stops and closes both pins. A pin that refuses a state change is closed
    // all the same, which ends its streaming; the answer is false then.
    bool CloseStreaming();

    // Before each start: position, half, time flags and packet events afresh.
    void ResetForStart();
    // Flags the host set (clock source or sample rate changed) for the next
    // bufferSwitchTimeInfo; never lost to the thread's clearing.
    void NoteTimeFlags(unsigned long flags) { m_pendingTimeFlags.fetch_or(flags); }

    CStreamPosition::Snapshot Position() const { return m_position.Read(); }
    const CHostBuffers& HostBuffers() const { return m_hostBuffers; }
    long BufferSize() const { return m_bufferSize; }

    struct Outcome
    {
        bool succeeded;
        bool pinRefused;  // a pin refused to stop at the end
    };

    // The streaming thread's work: pause both pins, prime the ring with three
    // buffer switches, run both pins and switch once per completed packet
    // pair while running is set; the stop event cuts a wait short. However it
    // ends, running is cleared, both pins are stopped and every packet is
    // back from the device.
    Outcome StreamThreadProc(std::atomic<bool>& running, HANDLE stopEvent);

private:
    enum class PairWait
    {
        Completed,
        Stopped,
        TimedOut,
        Failed
    };

    bool OpenCapturePin(CKsAudCapFilter* filter);
    bool OpenRenderPin(CKsAudRenFilter* filter);
    static bool StopPin(CKsPin* pin);
    bool StopPins();

    bool Stream(const std::atomic<bool>& running, HANDLE stopEvent);
    bool SubmitPair(int pair);
    PairWait WaitForPair(int pair, HANDLE stopEvent);
    void DrainPackets();

    void ProcessBufferSwitch(int pair);
    void DeinterleaveInput(const BYTE* packet);
    void InterleaveOutput(BYTE* packet);

    const long m_bufferSize;
    const long m_wordSize;
    const long m_sampleRate;

    CHostBuffers m_hostBuffers;
    CKsAudPin* m_pCapturePin = nullptr;
    CKsAudPin* m_pRenderPin = nullptr;
    CKsPacketRing m_ring;

    std::atomic<ASIOCallbacks*> m_callbacks{nullptr};
    bool m_timeInfoMode = false;

    // Written by the streaming thread, and by the host's thread only while
    // no streaming thread runs.
    long m_currentHalf = 0;
    uint64_t m_samplePosition = 0;
    ASIOTime m_timeRecord = {};
    std::atomic<unsigned long> m_pendingTimeFlags{0};
    CStreamPosition m_position;
};
