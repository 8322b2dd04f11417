/*
 * Runs one ASIO stream over a capture pin and a render pin. OpenStreaming opens both pins and
 * builds the packet ring. On the streaming thread, StreamThreadProc submits packet pairs and then
 * loops: it waits for each pair, unpacks the capture packet into the host's input half, calls the
 * host's buffer switch, and packs the host's output half into the render packet. The host's buffer
 * halves alternate at each switch, while ring pairs cycle through kPairs slots, so the two
 * counters advance independently. After each switch the sample position is published for the
 * host's thread to read.
 */
#include "engine/StreamSession.h"

#include "engine/DriverTimeouts.h"
#include "engine/ProAudioTask.h"
#include "engine/SampleConversion.h"
#include "engine/StreamFormat.h"
#include "ks/KsAudCapFilter.h"
#include "ks/KsAudPin.h"
#include "ks/KsAudRenFilter.h"
#include "ks/platform/KsPlatform.h"

#include <cstring>

namespace
{
    // These three flags are set in every time record handed to the host; pending host flags are
    // ORed on top.
    constexpr unsigned long kValidTimeFlags = kSystemTimeValid | kSamplePositionValid | kSampleRateValid;

    // The result has only millisecond resolution: for example, 1500 ms from timeGetTime becomes
    // 1,500,000,000 ns.
    uint64_t NowInNanoseconds()
    {
        return static_cast<uint64_t>(timeGetTime()) * 1000000u;
    }
}

CStreamSession::CStreamSession(long bufferSize, long wordSize, long sampleRate)
    : m_bufferSize(bufferSize), m_wordSize(wordSize), m_sampleRate(sampleRate)
{
}

CStreamSession::~CStreamSession()
{
    // If the pins are still open, the destructor stops and closes them; the driver has already
    // ended the streaming thread by then.
    CloseStreaming();
}

ASIOError CStreamSession::CreateHostBuffers(ASIOBufferInfo* infos, long count)
{
    // The buffer size and word size passed here are the ones fixed at construction, so host
    // buffers always match the packet layout.
    return m_hostBuffers.Create(infos, count, m_bufferSize, m_wordSize);
}

void CStreamSession::SetCallbacks(ASIOCallbacks* callbacks)
{
    // The conditions are checked from left to right, so asioMessage is tested for null before it
    // is called. A host that answers yes but lacks bufferSwitchTimeInfo still gets plain
    // bufferSwitch.
    m_timeInfoMode = callbacks->asioMessage != nullptr && callbacks->bufferSwitchTimeInfo != nullptr &&
                     callbacks->asioMessage(kAsioSupportsTimeInfo, 0, nullptr, nullptr) != 0;
    m_timeRecord = ASIOTime{};
    m_timeRecord.timeInfo.speed = 1.0;
    m_timeRecord.timeInfo.sampleRate = m_sampleRate;
    m_timeRecord.timeInfo.flags = kValidTimeFlags;
    // The pointer is stored last, so a thread that loads it as set also sees the mode and time
    // record written before it.
    m_callbacks.store(callbacks);
}

bool CStreamSession::OpenStreaming(CKsAudCapFilter* captureFilter, CKsAudRenFilter* renderFilter,
                                   const char** failure)
{
    *failure = nullptr;
    // If the render pin fails after the capture pin opened, the capture pin stays set until
    // CloseStreaming, which the destructor also runs, closes it.
    if (!OpenCapturePin(captureFilter))
    {
        *failure = "ASIO driver WDM input device open failed";
        return false;
    }
    if (!OpenRenderPin(renderFilter))
    {
        *failure = "ASIO driver WDM output device open failed";
        return false;
    }
    // One packet holds a buffer of both channels interleaved; for example, 256 frames of 4-byte
    // words make 256 * 4 * 2 = 2048 bytes.
    const ULONG packetSize = static_cast<ULONG>(m_bufferSize * m_wordSize * 2);
    return m_ring.Build(packetSize);
}

bool CStreamSession::OpenCapturePin(CKsAudCapFilter* filter)
{
    if (filter == nullptr)
        return false;
    const WAVEFORMATEXTENSIBLE format = MakeStreamFormat(m_sampleRate, m_wordSize);
    // Passing false asks for a pin without looping; the filter picks the first capture sink pin
    // that accepts the format.
    m_pCapturePin = filter->CreateCapturePin(&format.Format, false);
    return m_pCapturePin != nullptr;
}

bool CStreamSession::OpenRenderPin(CKsAudRenFilter* filter)
{
    if (filter == nullptr)
        return false;
    const WAVEFORMATEXTENSIBLE format = MakeStreamFormat(m_sampleRate, m_wordSize);
    m_pRenderPin = filter->CreateRenderPin(&format.Format, false);
    return m_pRenderPin != nullptr;
}

bool CStreamSession::CloseStreaming()
{
    bool stopped = true;
    // The render pin is stopped and closed before the capture pin.
    for (CKsAudPin** pin : {&m_pRenderPin, &m_pCapturePin})
    {
        if (*pin == nullptr)
            continue;
        // StopPin is called before the && so that it runs even after an earlier failure; the other
        // order would skip it once stopped became false.
        stopped = StopPin(*pin) && stopped;
        // The pin object stays in its filter, ready for the next session.
        (*pin)->ClosePin();
        *pin = nullptr;
    }
    return stopped;
}

bool CStreamSession::StopPin(CKsPin* pin)
{
    // A pin that was never instantiated has nothing to stop, so it counts as stopped.
    if (pin == nullptr || !CKsIrpTarget::IsValidHandle(pin->GetHandle()))
        return true;
    bool accepted = true;
    // A running pin steps down through pause before it is set to stop.
    if (pin->GetState() == KSSTATE_RUN)
        accepted = SUCCEEDED(pin->SetState(KSSTATE_PAUSE));
    // Tried even when the pause was refused: a pin left running would go on
    // streaming into a ring that is about to go.
    if (pin->GetState() != KSSTATE_STOP)
        accepted = SUCCEEDED(pin->SetState(KSSTATE_STOP)) && accepted;
    // True only when every state change that was asked for succeeded.
    return accepted;
}

bool CStreamSession::StopPins()
{
    // Two separate statements make sure both pins are stopped even when the first refuses.
    const bool renderStopped = StopPin(m_pRenderPin);
    const bool captureStopped = StopPin(m_pCapturePin);
    return renderStopped && captureStopped;
}

void CStreamSession::ResetForStart()
{
    m_currentHalf = 0;
    m_samplePosition = 0;
    // Publishing zero means a host that reads the position before the first switch sees a fresh
    // start, not the last session's count.
    m_position.Publish(0, 0);
    m_pendingTimeFlags.store(0);
    m_timeRecord.timeInfo.flags = kValidTimeFlags;
    m_timeRecord.timeInfo.sampleRate = m_sampleRate;
    m_ring.ResetEvents();
}

CStreamSession::Outcome CStreamSession::StreamThreadProc(std::atomic<bool>& running, HANDLE stopEvent)
{
    // If running was cleared before the thread got going, nothing streams and the outcome still
    // counts as success.
    Outcome outcome{true, false};
    // Packets are submitted while both pins are paused, so the device has queued buffers before it
    // runs.
    if (FAILED(m_pCapturePin->SetState(KSSTATE_PAUSE)) || FAILED(m_pRenderPin->SetState(KSSTATE_PAUSE)))
        outcome.succeeded = false;
    else if (running.load())
    {
        // The task object lives only while Stream runs.
        CProAudioTask task;
        outcome.succeeded = Stream(running, stopEvent);
    }
    // From here on the thread is ending, also when it ends by itself: a
    // start that comes now waits for it and starts a new one.
    running.store(false);
    // Stopping the pins gives back what they hold; whatever they keep is
    // waited for, so the ring is free once the thread has ended.
    outcome.pinRefused = !StopPins();
    // Runs after StopPins, so only packets that a pin did not give back need cancelling.
    DrainPackets();
    return outcome;
}

bool CStreamSession::Stream(const std::atomic<bool>& running, HANDLE stopEvent)
{
    // Prime: three switches with silent input fill the three render packets,
    // and all three pairs go to the device before it runs.
    for (int pair = 0; pair < CKsPacketRing::kPairs; ++pair)
    {
        if (!running.load())
            return true;
        // The device has captured nothing yet, so during priming the host reads silence from its
        // input half.
        std::memset(m_ring.CaptureData(pair), 0, m_ring.PacketSize());
        ProcessBufferSwitch(pair);
        if (!running.load())
            return true;
        if (!SubmitPair(pair))
            return false;
    }

    if (!running.load())
        return true;
    CKsPin* pins[] = {m_pCapturePin, m_pRenderPin};
    // One call moves both pins to run together, which keeps capture and render aligned from their
    // first packet.
    if (FAILED(CKsPin::SetState(pins, 2, KSSTATE_RUN)))
        return false;

    // With three pairs, pair goes 0, 1, 2, 0, 1 and so on, the same order in which the pairs were
    // primed.
    for (int pair = 0;; pair = (pair + 1) % CKsPacketRing::kPairs)
    {
        switch (WaitForPair(pair, stopEvent))
        {
        case PairWait::Completed:
            break;
        case PairWait::Stopped:
            return true;
        // A timeout or a failed wait ends streaming with failure.
        default:
            return false;
        }
        // A pair that completed after the stop is not handed on again.
        if (!running.load())
            return true;
        ProcessBufferSwitch(pair);
        // The host may have stopped from within its callback.
        if (!running.load())
            return true;
        if (!SubmitPair(pair))
            return false;
    }
}

bool CStreamSession::SubmitPair(int pair)
{
    CKsPacketRing::Packet& capture = m_ring.Capture(pair);
    // DataUsed is cleared so the count the device reports on completion is only what it captured
    // this time.
    capture.header.DataUsed = 0;
    if (FAILED(m_pCapturePin->ReadData(&capture.header, &capture.overlapped)))
        return false;
    // inFlight is set only after a submission succeeds, so DrainPackets waits only for packets the
    // device really holds. If the render write fails, the capture packet stays marked and is
    // drained.
    capture.inFlight = true;

    CKsPacketRing::Packet& render = m_ring.Render(pair);
    render.header.OptionsFlags = 0;
    if (FAILED(m_pRenderPin->WriteData(&render.header, &render.overlapped)))
        return false;
    render.inFlight = true;
    return true;
}

CStreamSession::PairWait CStreamSession::WaitForPair(int pair, HANDLE stopEvent)
{
    CKsPacketRing::Packet& capture = m_ring.Capture(pair);
    CKsPacketRing::Packet& render = m_ring.Render(pair);
    // One deadline covers the whole pair; it is not renewed when the first packet of the pair
    // completes.
    const ULONGLONG deadline = GetTickCount64() + DriverTimeouts::PacketWait();

    while (capture.inFlight || render.inFlight)
    {
        // The stop event is always at index 0. WaitForMultipleObjects reports the lowest signalled
        // index, so a stop wins over a packet that completes at the same moment.
        HANDLE handles[3] = {stopEvent};
        // packets runs parallel to handles, so a wait result indexes the packet whose event fired.
        CKsPacketRing::Packet* packets[3] = {nullptr};
        DWORD count = 1;
        if (capture.inFlight)
        {
            packets[count] = &capture;
            handles[count++] = m_ring.CaptureEvent(pair);
        }
        if (render.inFlight)
        {
            packets[count] = &render;
            handles[count++] = m_ring.RenderEvent(pair);
        }

        const ULONGLONG now = GetTickCount64();
        // Once the deadline has passed, remaining is 0 and the wait only checks whether something
        // is already signalled.
        const DWORD remaining = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
        const DWORD result = WaitForMultipleObjects(count, handles, FALSE, remaining);
        if (result == WAIT_OBJECT_0)
            return PairWait::Stopped;
        // For example, with both packets in flight, count is 3; a result of WAIT_OBJECT_0 + 2
        // clears render, and the next round waits on the stop event and capture only.
        if (result > WAIT_OBJECT_0 && result < WAIT_OBJECT_0 + count)
        {
            packets[result - WAIT_OBJECT_0]->inFlight = false;
            continue;
        }
        // Any result other than a timeout, such as a failed wait or an abandoned handle, is
        // reported as Failed.
        return result == WAIT_TIMEOUT ? PairWait::TimedOut : PairWait::Failed;
    }
    return PairWait::Completed;
}

void CStreamSession::DrainPackets()
{
    for (int pair = 0; pair < CKsPacketRing::kPairs; ++pair)
    {
        // Each side pairs a packet with the pin it was submitted to, so a cancel goes to the right
        // handle.
        struct
        {
            CKsPacketRing::Packet& packet;
            CKsPin* pin;
        } sides[] = {{m_ring.Capture(pair), m_pCapturePin}, {m_ring.Render(pair), m_pRenderPin}};

        for (auto& side : sides)
        {
            if (!side.packet.inFlight)
                continue;
            // A stopped pin has given its packets back already; one that
            // refused to stop is asked for them. Either way the wait has no
            // limit: the device writes into the ring until it lets go.
            HANDLE event = side.packet.overlapped.hEvent;
            // A zero timeout only checks whether the packet has already completed.
            if (WaitForSingleObject(event, 0) != WAIT_OBJECT_0)
            {
                KsPlatform::Get().CancelIoEx(side.pin->GetHandle(), &side.packet.overlapped);
                WaitForSingleObject(event, INFINITE);
            }
            // inFlight is cleared only after completion has been seen, so the ring is no longer
            // written by the device.
            side.packet.inFlight = false;
        }
    }
}

void CStreamSession::ProcessBufferSwitch(int pair)
{
    // Read once: disposeBuffers may clear it at any moment.
    ASIOCallbacks* callbacks = m_callbacks.load();
    BYTE* render = m_ring.RenderData(pair);
    // Without callbacks, neither the sample position nor the buffer half advances.
    if (callbacks == nullptr)
    {
        // Nobody fills the packet: it goes out silent rather than repeating
        // what it carried before.
        std::memset(render, 0, m_ring.PacketSize());
        m_ring.Render(pair).header.DataUsed = m_ring.PacketSize();
        return;
    }

    // The time stamp is taken as the switch begins, before any conversion.
    const uint64_t now = NowInNanoseconds();
    DeinterleaveInput(m_ring.CaptureData(pair));
    // The position counts frames at the end of the buffer just received: with 256 frames it reads
    // 256 after the first switch and 768 after the three priming switches.
    m_samplePosition += static_cast<uint64_t>(m_bufferSize);
    m_position.Publish(m_samplePosition, now);

    if (m_timeInfoMode)
    {
        AsioTimeInfo& info = m_timeRecord.timeInfo;
        info.samplePosition = CStreamPosition::ToSamples(m_samplePosition);
        info.systemTime = CStreamPosition::ToTimeStamp(now);
        // exchange takes the host's pending flags and clears them in one step, so each flag
        // reaches the host exactly once.
        info.flags = kValidTimeFlags | m_pendingTimeFlags.exchange(0);
        callbacks->bufferSwitchTimeInfo(&m_timeRecord, m_currentHalf, ASIOTrue);
    }
    else
        callbacks->bufferSwitch(m_currentHalf, ASIOTrue);

    // Output is packed after the callback returns, so it carries what the host wrote into this
    // half during the switch.
    InterleaveOutput(render);
    m_ring.Render(pair).header.DataUsed = m_ring.PacketSize();
    // The half flips only after a completed switch, so host halves run 0, 1, 0, 1 regardless of
    // which ring pair is in use.
    m_currentHalf = 1 - m_currentHalf;
}

void CStreamSession::DeinterleaveInput(const BYTE* packet)
{
    // For example, half 1 with 256 frames of 4 bytes starts 256 * 4 = 1024 bytes into each channel
    // buffer.
    const size_t halfOffset = static_cast<size_t>(m_currentHalf) * m_bufferSize * m_wordSize;
    const CHostBuffers::Stereo stereo = m_hostBuffers.StereoPair(true);
    // When the host created a stereo pair, both channels are filled in one pass; otherwise each
    // created input channel pulls its own samples from the packet by channel number.
    if (stereo.left != nullptr)
    {
        SampleConversion::DeinterleavePair(packet, stereo.left->block.Bytes() + halfOffset,
                                           stereo.right->block.Bytes() + halfOffset, m_bufferSize, m_wordSize);
        return;
    }
    for (long i = 0; i < m_hostBuffers.InputCount(); ++i)
    {
        const CHostBuffers::Channel& channel = m_hostBuffers.Input(i);
        SampleConversion::Deinterleave(packet, channel.number, channel.block.Bytes() + halfOffset, m_bufferSize,
                                       m_wordSize);
    }
}

void CStreamSession::InterleaveOutput(BYTE* packet)
{
    const size_t halfOffset = static_cast<size_t>(m_currentHalf) * m_bufferSize * m_wordSize;
    // The output side mirrors the input side: one pass for a stereo pair, or one interleave per
    // created output channel into its slot in the packet.
    const CHostBuffers::Stereo stereo = m_hostBuffers.StereoPair(false);
    if (stereo.left != nullptr)
    {
        SampleConversion::InterleavePair(stereo.left->block.Bytes() + halfOffset,
                                         stereo.right->block.Bytes() + halfOffset, packet, m_bufferSize, m_wordSize);
        return;
    }
    for (long i = 0; i < m_hostBuffers.OutputCount(); ++i)
    {
        const CHostBuffers::Channel& channel = m_hostBuffers.Output(i);
        SampleConversion::Interleave(channel.block.Bytes() + halfOffset, packet, channel.number, m_bufferSize,
                                     m_wordSize);
    }
}
