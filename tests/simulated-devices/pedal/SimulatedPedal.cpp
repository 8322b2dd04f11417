/*
 * Simulates a pedal behind simulated MIDI ports. receive runs on the sender's thread: it records
 * every frame and queues it in the inbox. The pedal's own thread, in run, takes frames from the
 * inbox and handles them through handleFrame, answer and writeBlock, which change the pedal's mode
 * and flash and put replies into an outbox with due times. The thread then hands due replies to
 * the ports outside the lock. Scripted faults, an optional modelled link time and pacing of one
 * message per host frame all shape what goes out and when. All mutable state is guarded by lock.
 */
#include "simulated-devices/pedal/SimulatedPedal.h"

#include "catalogue/ProductInfo.h"
#include "simulated-devices/pedal/SimulatedMidiPorts.h"

#include <chrono>
#include <thread>

#if JUCE_LINUX
 #include <pthread.h>
 #include <sched.h>
 #include <sys/prctl.h>
#endif

namespace
{

// Command and reply codes of the pedal's protocol.
constexpr juce::uint8 identityRequest = 0x01, identityReply = 0x02;
constexpr juce::uint8 versionRequest = 0x08, versionReply = 0x09;
constexpr juce::uint8 enterUpdateMode = 0x71;
constexpr juce::uint8 flashLayoutRequest = 0x78, flashLayoutReply = 0x79;
constexpr juce::uint8 writeBlockCommand = 0x7A, beginProgramming = 0x7B;
constexpr juce::uint8 acknowledge = 0x7E, errorReplyProc = 0x7F;
constexpr juce::uint8 unexpectedProc = 0x55;
constexpr juce::uint8 broadcastDeviceId = 0x7F;

// Error codes the pedal itself gives.
constexpr juce::uint8 notImplemented = 0, bufferOverrun = 10, invalidMode = 11, invalidData = 13;

// Big-endian, low 16 bits only: 0x0140 gives 0x01, 0x40.
void addInt16 (std::vector<juce::uint8>& bytes, int value)
{
    bytes.push_back ((juce::uint8) (value >> 8));
    bytes.push_back ((juce::uint8) value);
}

// Big-endian: 0x400 gives 00 00 04 00.
void addInt32 (std::vector<juce::uint8>& bytes, juce::uint32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back ((juce::uint8) (value >> shift));
}

// Raw UTF-8 bytes followed by a zero byte, so "Pedal" adds 6 bytes.
void addString (std::vector<juce::uint8>& bytes, const juce::String& text)
{
    for (auto* c = text.toRawUTF8(); *c != 0; ++c)
        bytes.push_back ((juce::uint8) *c);

    bytes.push_back (0);
}

// Big-endian. The caller must ensure at + 3 is in range; getWriteAddresses and writeBlock both
// check the size first.
juce::uint32 readInt32 (const std::vector<juce::uint8>& bytes, size_t at)
{
    return ((juce::uint32) bytes[at] << 24) | ((juce::uint32) bytes[at + 1] << 16)
         | ((juce::uint32) bytes[at + 2] << 8) | bytes[at + 3];
}

std::vector<juce::uint8> bytesOf (const juce::MidiMessage& message)
{
    return { message.getRawData(), message.getRawData() + message.getRawDataSize() };
}

juce::MidiMessage messageOf (const std::vector<juce::uint8>& bytes)
{
    return juce::MidiMessage (bytes.data(), (int) bytes.size(), 0.0);
}

// True only for a complete frame; a decoding exception also gives false.
bool decode (const std::vector<juce::uint8>& wire, tqm::Durez7RxSysexMsg& message)
{
    try
    {
        message.AddData (wire.data(), (unsigned long) wire.size());
        return message.IsTerminated();
    }
    catch (const tqm::SysexException&)
    {
        return false;
    }
}

} // namespace

//==============================================================================
PedalSetup PedalSetup::forProduct (const ProductInfo& product)
{
    PedalSetup setup;
    // Only the ids come from the product; every other field keeps its default. The extended flag
    // is set in the same brand case that selects the larger manufacturer id.
    setup.manufacturerId = product.Brand == 2 ? 0x3D51 : 0x7D;
    setup.extendedId = product.Brand == 2;
    setup.familyId = (juce::uint8) product.FamilyID;
    setup.productId = (juce::uint8) product.ProductID;
    setup.updateProductId = (juce::uint8) product.UpdateProductID;
    return setup;
}

//==============================================================================
SimulatedPedal::SimulatedPedal (const PedalSetup& s, SimulatedMidiPorts& p, const juce::String& in, const juce::String& out)
    : juce::Thread ("Simulated pedal"),
      setup (s), ports (p), inputName (in), outputName (out),
      currentProductId (s.startsInUpdateMode ? s.updateProductId : s.productId),
      updating (s.startsInUpdateMode)
{
    // One buffer per sector, keyed by its start, all 0xFF until written.
    for (auto& sector : setup.sectors)
        flash[sector.start].assign (sector.length, 0xFF);

    // Started last, after every field has been initialised, because run reads them.
    startThread();
}

SimulatedPedal::~SimulatedPedal()
{
    signalThreadShouldExit();
    // Wakes a waitForWork that is blocked on the event, so the thread sees the exit flag without
    // running out its timeout.
    wakeUp.signal();
    stopThread (5000);
}

void SimulatedPedal::script (juce::uint8 command, int occurrence, Fault fault)
{
    const juce::ScopedLock sl (lock);
    faults.push_back ({ command, occurrence, fault });
}

std::vector<SimulatedPedal::Frame> SimulatedPedal::getFrames() const
{
    const juce::ScopedLock sl (lock);
    return frames;
}

std::vector<SimulatedPedal::Frame> SimulatedPedal::getFrames (juce::uint8 proc) const
{
    std::vector<Frame> result;

    // Undecoded frames are skipped, but frames addressed to other devices are kept.
    for (auto& frame : getFrames())
        if (frame.decoded && frame.header.ProcID == proc)
            result.push_back (frame);

    return result;
}

std::vector<juce::uint32> SimulatedPedal::getWriteAddresses() const
{
    std::vector<juce::uint32> addresses;

    // Every write frame counts, whether it was refused or meant for another device. The address is
    // the first four payload bytes.
    for (auto& frame : getFrames (writeBlockCommand))
        if (frame.payload.size() >= 4)
            addresses.push_back (readInt32 (frame.payload, 0));

    return addresses;
}

std::vector<juce::uint8> SimulatedPedal::readFlash (juce::uint32 address, juce::uint32 length) const
{
    const juce::ScopedLock sl (lock);
    std::vector<juce::uint8> bytes (length, 0xFF);

    // A byte outside every sector stays 0xFF. With the default sectors, reading 4 bytes at 0x3FE
    // takes two bytes from the end of the first sector and two from the start of the second.
    for (auto& [start, contents] : flash)
        for (juce::uint32 i = 0; i < length; ++i)
            if (address + i >= start && address + i - start < contents.size())
                bytes[i] = contents[address + i - start];

    return bytes;
}

bool SimulatedPedal::isUpdating() const
{
    const juce::ScopedLock sl (lock);
    return updating;
}

double SimulatedPedal::getModelledExchangeMs() const
{
    const juce::ScopedLock sl (lock);
    return modelledExchangeMs;
}

std::vector<double> SimulatedPedal::getHostTurnaroundsMs() const
{
    const juce::ScopedLock sl (lock);
    return hostTurnaroundsMs;
}

//==============================================================================
void SimulatedPedal::receive (const juce::MidiMessage& message, double sentMs)
{
    Frame frame;
    frame.wire = bytesOf (message);

    tqm::Durez7RxSysexMsg decoded;

    // Decoded outside the lock. An undecodable frame is still recorded, with decoded left false.
    if (decode (frame.wire, decoded))
    {
        frame.decoded = true;
        frame.header = decoded.GetHeader();
        frame.payload.assign (decoded.GetData(), decoded.GetData() + decoded.GetLength());
    }

    // An extra acknowledge due before this frame reaches the pedal is already
    // on its way: it is in the sender's hands before the frame is seen.
    std::optional<juce::MidiMessage> extraBefore;

    {
        const juce::ScopedLock sl (lock);

        // Taken out under the lock and delivered after it is released.
        if (extraAck.has_value() && extraAck->beforeNextCommand)
        {
            extraBefore = extraAck->message;
            extraAck.reset();
        }
    }

    // Never under the pedal's lock: the receiver's callback takes its own.
    if (extraBefore.has_value())
        ports.deliver (inputName, { *extraBefore }, 0);

    // Logged on the sender's thread, so that the log is complete when the
    // sender's call returns.
    const juce::ScopedLock sl (lock);
    // Every frame is recorded, whether or not it matches this pedal; only the inbox copy is
    // answered later, on the pedal's thread.
    frames.push_back (frame);
    inbox.push_back ({ frame.wire, sentMs });

    // The host sent this before it could take the extra acknowledge.
    hostSentSinceHandOver = ! extraBefore.has_value();

    // Measured only with a modelled link and only after some reply has been delivered, so the
    // first request adds no entry.
    if (setup.exchangeMs && lastReplyDeliveredMs > 0)
        hostTurnaroundsMs.push_back (sentMs - lastReplyDeliveredMs);

    // Wakes run early instead of leaving it to its timed wait.
    wakeUp.signal();
}

void SimulatedPedal::run()
{
   #if JUCE_LINUX
    // A real pedal has a processor of its own; this one shares the computer's
    // with the updater and whatever else runs. For modelled link times it
    // asks to be woken on time: no timer slack, and (where allowed) a
    // real-time priority. Where not allowed, a busy machine shows in the times.
    if (setup.exchangeMs)
    {
        prctl (PR_SET_TIMERSLACK, 1UL);
        sched_param priority {};
        priority.sched_priority = 10;
        pthread_setschedparam (pthread_self(), SCHED_FIFO, &priority);
    }
   #endif

    // Each pass drains the inbox, moves due replies out of the outbox, delivers them, and waits
    // only if nothing was due.
    while (! threadShouldExit())
    {
        std::vector<Outgoing> due;
        // With nothing queued, the thread still rechecks at least every 50 ms.
        double nextDueMs = juce::Time::getMillisecondCounterHiRes() + 50.0;

        {
            const juce::ScopedLock sl (lock);
            auto received = std::move (inbox);
            // The inbox is cleared explicitly so its state after the move does not matter.
            inbox.clear();

            for (auto& frame : received)
                handleFrame (frame.wire, frame.atMs);

            const auto now = juce::Time::getMillisecondCounterHiRes();

            // Paced, the messages go out one at a time and in order: once one
            // is handed over or held, the rest wait.
            const bool paced = setup.oneMessagePerHostFrame;
            bool paceHolds = false;

            for (auto it = outbox.begin(); it != outbox.end();)
            {
                // Paced, once the host has not sent since the last hand-over, nothing more goes
                // out. Taking one entry clears hostSentSinceHandOver, so at most one entry leaves
                // per frame: with A and B both due, A goes and B waits until receive sets the flag
                // again.
                paceHolds = paceHolds || (paced && ! hostSentSinceHandOver);

                if (it->dueMs <= now && ! paceHolds)
                {
                    due.push_back (std::move (*it));
                    it = outbox.erase (it);
                    hostSentSinceHandOver = false;
                }
                else
                {
                    // One held for the host waits for the host's next frame.
                    if (it->dueMs > now)
                        nextDueMs = juce::jmin (nextDueMs, it->dueMs);

                    // Unpaced, a later entry that is already due still goes out; paced, it waits
                    // behind this one.
                    paceHolds = paced;
                    ++it;
                }
            }
        }

        // Never under the pedal's lock: the receiver's callback takes its own.
        for (auto& outgoing : due)
            ports.deliver (inputName, outgoing.messages, outgoing.gapMs);

        if (! due.empty() && setup.exchangeMs)
        {
            const juce::ScopedLock sl (lock);
            // Taken after deliver returns, when the receiver's callbacks have run.
            lastReplyDeliveredMs = juce::Time::getMillisecondCounterHiRes();
        }

        // After a delivery the loop runs again at once, to pick up anything now due.
        if (due.empty())
            waitForWork (nextDueMs);
    }
}

void SimulatedPedal::waitForWork (double nextDueMs)
{
    // The event's wait counts whole milliseconds, too coarse for modelled link
    // times of a few, and a sleeper wakes some tens of microseconds late: the
    // last stretch before a reply is due is slept exactly, and its last
    // moments are spun through by the loop.
    constexpr double spinMs = 0.15;
    const auto remainingMs = nextDueMs - juce::Time::getMillisecondCounterHiRes();

    // For example, 5.7 ms remaining waits 4 ms on the event, which receive or the destructor can
    // cut short, and leaves about 1.7 ms. The next pass sleeps about 1.55 ms, which cannot be
    // interrupted, and below 0.15 ms this returns at once so the loop spins.
    if (remainingMs >= 2.0)
        wakeUp.wait ((int) remainingMs - 1);
    else if (remainingMs > spinMs)
        std::this_thread::sleep_for (std::chrono::duration<double, std::milli> (remainingMs - spinMs));
}

// Called with lock held, from handleFrame. Due times count from now, not from when the frame was
// received.
void SimulatedPedal::schedule (std::vector<juce::MidiMessage> messages, int delayMs, int gapMs)
{
    auto dueMs = juce::Time::getMillisecondCounterHiRes() + delayMs;

    if (! setup.oneMessagePerHostFrame)
    {
        // Unpaced, the messages form one entry, delivered as one burst with gapMs between
        // messages.
        outbox.push_back ({ dueMs, std::move (messages), gapMs });
        return;
    }

    // Each SysEx message waits for a turn of its own, with whatever comes before it.
    std::vector<juce::MidiMessage> group;

    for (auto& message : messages)
    {
        group.push_back (message);

        // A group ends at each SysEx message, so a note-on followed by a reply makes one group.
        // Two replies with a 20 ms gap make two entries, the second due 20 ms later. Trailing
        // non-SysEx messages form a last group.
        if (message.isSysEx())
        {
            outbox.push_back ({ dueMs, std::move (group), 0 });
            group.clear();
            dueMs += gapMs;
        }
    }

    if (! group.empty())
        outbox.push_back ({ dueMs, std::move (group), 0 });
}

bool SimulatedPedal::matches (const tqm::TqmMessageHeader& header) const
{
    // Accepts its own device id or the broadcast id. The product id compared is the current one,
    // which a silent switch changes.
    return header.ManufID == setup.manufacturerId
        && header.ExtendedID == setup.extendedId
        && (header.DeviceID == setup.deviceId || header.DeviceID == broadcastDeviceId)
        && header.FamilyID == setup.familyId
        && header.ProductID == currentProductId;
}

bool SimulatedPedal::findFault (juce::uint8 command, int occurrence, Fault& fault) const
{
    for (auto& scripted : faults)
    {
        // The first scripted entry that matches wins, in the order they were scripted.
        if (scripted.command == command && (scripted.occurrence == 0 || scripted.occurrence == occurrence))
        {
            fault = scripted.fault;
            return true;
        }
    }

    return false;
}

void SimulatedPedal::handleFrame (const std::vector<juce::uint8>& wire, double receivedMs)
{
    // An extra acknowledge due after the next frame goes out before that frame's answer.
    if (extraAck.has_value() && ! extraAck->beforeNextCommand)
    {
        // Queued for any next frame, even one that does not decode or match, and ahead of that
        // frame's answer.
        schedule ({ extraAck->message }, 0, 0);
        extraAck.reset();
    }

    tqm::Durez7RxSysexMsg request;

    if (! decode (wire, request) || ! matches (request.GetHeader()))
        return;

    const auto command = request.GetProcID();
    Fault fault { Fault::Kind::noReply };
    // Occurrences count only frames that match this pedal, per command, whether faulted or not. A
    // scripted none counts as not faulty and gets the normal answer.
    const bool faulty = findFault (command, ++commandCounts[command], fault) && fault.kind != Fault::Kind::none;

    std::vector<juce::uint8> payload;
    juce::uint8 replyProc = acknowledge;
    bool silent = false;

    // A refused command has no effect; every other fault only hits the answer.
    if (faulty && fault.kind == Fault::Kind::errorReply)
    {
        replyProc = errorReplyProc;
        payload = { command, (juce::uint8) fault.value };
    }
    else if (faulty && fault.kind == Fault::Kind::shortErrorReply)
    {
        replyProc = errorReplyProc;
        payload = { command };
    }
    else
    {
        // Faults other than the two refusals still run answer, so the command takes effect even
        // when its reply is lost or damaged.
        answer (request, payload, replyProc, silent);
    }

    // A silent switch suppresses the reply even when a fault is scripted.
    if (silent || (faulty && fault.kind == Fault::Kind::noReply))
        return;

    if (! faulty)
    {
        auto reply = buildReply (replyProc, payload);
        // An unfaulted reply is due at the time the frame was sent, plus the modelled exchange
        // time when a link is modelled. It goes straight into the outbox, bypassing schedule.
        auto dueMs = receivedMs;

        if (setup.exchangeMs)
        {
            const auto ms = setup.exchangeMs (wire.size(), (size_t) reply.getRawDataSize());
            // Only unfaulted replies add to the modelled total.
            modelledExchangeMs += ms;
            dueMs += ms;
        }

        outbox.push_back ({ dueMs, { reply }, 0 });
        return;
    }

    switch (fault.kind)
    {
        case Fault::Kind::lateReply:
            schedule ({ buildReply (replyProc, payload) }, fault.value, 0);
            break;

        case Fault::Kind::wrongProc:
            schedule ({ buildReply (unexpectedProc, payload) }, 0, 0);
            break;

        case Fault::Kind::badChecksum:
        {
            auto bytes = bytesOf (buildReply (replyProc, payload));
            // Flips the low bit of the byte just before the closing 0xF7 of the SysEx.
            bytes[bytes.size() - 2] ^= 0x01;
            schedule ({ messageOf (bytes) }, 0, 0);
            break;
        }

        case Fault::Kind::shortFrame:
        {
            // Ends one byte before the header is complete.
            std::vector<juce::uint8> bytes { 0xF0 };

            if (setup.extendedId)
                bytes.insert (bytes.end(), { 0x00, (juce::uint8) (setup.manufacturerId >> 8), (juce::uint8) setup.manufacturerId });
            else
                bytes.push_back ((juce::uint8) setup.manufacturerId);

            // Carries this pedal's own ids, then ends without the product id or a proc.
            bytes.insert (bytes.end(), { setup.deviceId, setup.familyId, 0xF7 });
            schedule ({ messageOf (bytes) }, 0, 0);
            break;
        }

        case Fault::Kind::truncatedReply:
            // Keeps the first value bytes of the payload; a value at least as long as the payload
            // leaves it whole.
            payload.resize (juce::jmin (payload.size(), (size_t) fault.value));
            schedule ({ buildReply (replyProc, payload) }, 0, 0);
            break;

        case Fault::Kind::noteBeforeReply:
            schedule ({ juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), buildReply (replyProc, payload) }, 0, 0);
            break;

        case Fault::Kind::secondMessage:
            // Unpaced, this is one burst with a sleep between the two replies; paced, schedule
            // splits it into two entries value ms apart.
            schedule ({ buildReply (replyProc, payload), buildReply (replyProc, payload) }, 0, fault.value);
            break;

        case Fault::Kind::extraAckBeforeNext:
        case Fault::Kind::extraAckAfterNext:
            schedule ({ buildReply (replyProc, payload) }, 0, 0);
            // A bare acknowledge with an empty payload. It waits for the pedal's next incoming
            // frame, in receive or in handleFrame according to the flag.
            extraAck = ExtraAck { buildReply (acknowledge, {}), fault.kind == Fault::Kind::extraAckBeforeNext };
            break;

        case Fault::Kind::none:
        case Fault::Kind::noReply:
        case Fault::Kind::errorReply:
        case Fault::Kind::shortErrorReply:
            // Only errorReply and shortErrorReply reach this point, with the error reply built
            // above; none and noReply return or stay unfaulted before the switch.
            schedule ({ buildReply (replyProc, payload) }, 0, 0);
            break;
    }
}

void SimulatedPedal::answer (const tqm::Durez7RxSysexMsg& request, std::vector<juce::uint8>& payload,
                             juce::uint8& replyProc, bool& silent)
{
    const auto command = request.GetProcID();
    const std::vector<juce::uint8> requestPayload (request.GetData(), request.GetData() + request.GetLength());

    auto refuse = [&] (juce::uint8 code)
    {
        replyProc = errorReplyProc;
        payload = { command, code };
    };

    switch (command)
    {
        case identityRequest:
            replyProc = identityReply;
            // Reports setup.productId even after a silent switch. Without names the payload is 5
            // bytes.
            payload = { setup.deviceId, setup.familyId, setup.productId, (juce::uint8) (updating ? 1 : 0), 0 };

            if (setup.identityHasNames)
            {
                addString (payload, setup.modelName);
                addString (payload, setup.userName);
            }
            return;

        case versionRequest:
            replyProc = versionReply;
            payload = { setup.versionA, setup.versionB };
            return;

        case enterUpdateMode:
            // In acknowledge mode the product id stays the same, and the empty payload with
            // replyProc still set to acknowledge gives a plain acknowledge.
            updating = true;

            if (setup.updateModeEntry == PedalSetup::UpdateModeEntry::silentSwitch)
            {
                // From here on, matches accepts only frames with updateProductId, and buildReply
                // puts that id on every reply.
                currentProductId = setup.updateProductId;
                silent = true;
            }
            return;

        case beginProgramming:
            if (! updating)
                return refuse (invalidMode);

            // Acknowledged plainly. Writes are refused until this has been done in update mode.
            programming = true;
            return;

        case flashLayoutRequest:
            if (! updating)
                return refuse (invalidMode);

            replyProc = flashLayoutReply;
            // With the default setup the payload is 20 bytes: 00, then 00 40, then 02, then the
            // start and length of each of the two sectors.
            payload = { 0 };
            addInt16 (payload, setup.maxBlockSize);
            payload.push_back ((juce::uint8) setup.sectors.size());

            for (auto& sector : setup.sectors)
            {
                addInt32 (payload, sector.start);
                addInt32 (payload, sector.length);
            }
            return;

        case writeBlockCommand:
            if (! updating || ! programming)
                return refuse (invalidMode);

            return writeBlock (requestPayload, payload, replyProc);

        default:
            // Unknown commands are refused with notImplemented, replying under the error proc with
            // the command echoed.
            return refuse (notImplemented);
    }
}

void SimulatedPedal::writeBlock (const std::vector<juce::uint8>& request, std::vector<juce::uint8>& reply, juce::uint8& replyProc)
{
    auto refuse = [&] (juce::uint8 code)
    {
        replyProc = errorReplyProc;
        reply = { writeBlockCommand, code };
    };

    // The layout is a 4-byte address, a 2-byte count, then count data bytes. Writing 2 bytes at
    // 0x400 takes 8 bytes.
    if (request.size() < 6)
        return refuse (invalidData);

    const auto address = readInt32 (request, 0);
    const auto count = (size_t) ((request[4] << 8) | request[5]);

    // The size must match exactly: a count of 0 with 6 bytes is accepted and writes nothing.
    if (request.size() != 6 + count)
        return refuse (invalidData);

    // An accepted write leaves the reply empty with the acknowledge proc, which gives a plain
    // acknowledge.
    if ((int) count > setup.maxBlockSize)
        return refuse (bufferOverrun);

    // Bytes beyond the flash are dropped, as the address decoder would.
    for (size_t i = 0; i < count; ++i)
        for (auto& [start, contents] : flash)
            if (address + i >= start && address + i - start < contents.size())
                contents[address + i - start] = request[6 + i];
}

juce::MidiMessage SimulatedPedal::buildReply (juce::uint8 proc, const std::vector<juce::uint8>& payload) const
{
    // Built with the current product id, so after a silent switch replies carry updateProductId.
    tqm::Durez7TxSysexMsg message (setup.manufacturerId, setup.extendedId, setup.deviceId,
                                   setup.familyId, currentProductId, proc);
    message.AddData (payload.data(), (unsigned long) payload.size());
    message.Terminate();
    return juce::MidiMessage (message.GetData(), (int) message.GetLength(), 0.0);
}
