/*
 * Simulated MIDI ports that stand in for the system's MIDI devices in tests. Opening checks any
 * scripted failures, creates an InputPort or OutputPort, and logs the event. Each message sent on
 * an output passes through transmit, which logs it with its decoded proc and hands it to every
 * pedal listening on that name. Pedals answer through deliver, which calls the callback of every
 * started input with the matching name. Three locks divide the state: pedalsLock guards the pedal
 * list, deliveryLock guards the open inputs and their delivery, and stateLock guards the log, the
 * counters and the failure script.
 */
#include "simulated-devices/pedal/SimulatedMidiPorts.h"

#include "MIDI/RxSysexMsg.h"

//==============================================================================
class SimulatedMidiPorts::InputPort : public MidiInputPort
{
public:
    // Registers itself with the owner under deliveryLock, so it cannot join the list partway
    // through a burst; deliver skips it until start() is called.
    InputPort (SimulatedMidiPorts& o, const juce::String& n, juce::MidiInputCallback& c)
        : owner (o), name (n), callback (c)
    {
        const juce::ScopedLock sl (owner.deliveryLock);
        owner.openInputs.add (this);
    }

    ~InputPort() override
    {
        {
            const juce::ScopedLock sl (owner.deliveryLock);
            // Removing under deliveryLock makes a closing port wait for any burst in progress, so
            // deliver never calls back into a port being destroyed. The close is logged only after
            // that, when no further message can reach it.
            owner.openInputs.removeFirstMatchingValue (this);
        }

        owner.logEvent ("close in " + name);
    }

    void start() override
    {
        // Set under the same lock that deliver holds while it reads the flag.
        const juce::ScopedLock sl (owner.deliveryLock);
        started = true;
    }

    SimulatedMidiPorts& owner;
    const juce::String name;
    juce::MidiInputCallback& callback;
    bool started = false;   // guarded by deliveryLock

    JUCE_DECLARE_NON_COPYABLE (InputPort)
};

class SimulatedMidiPorts::OutputPort : public MidiOutputPort
{
public:
    OutputPort (SimulatedMidiPorts& o, const juce::String& n) : owner (o), name (n) {}

    ~OutputPort() override    { owner.logEvent ("close out " + name); }

    // The owner logs the message and forwards it to the pedals on this output name, on the
    // caller's thread.
    void sendMessageNow (const juce::MidiMessage& message) override    { owner.transmit (name, message); }

    SimulatedMidiPorts& owner;
    const juce::String name;

    JUCE_DECLARE_NON_COPYABLE (OutputPort)
};

//==============================================================================
SimulatedMidiPorts::SimulatedMidiPorts (const juce::StringArray& inputs, const juce::StringArray& outputs)
    : inputNames (inputs), outputNames (outputs)
{
}

SimulatedMidiPorts::~SimulatedMidiPorts()
{
    {
        // The pedals are destroyed first, which stops their threads, so no reply is delivered
        // while the ports are torn down.
        const juce::ScopedLock sl (pedalsLock);
        pedals.clear();
    }

    jassert (getNumOpenPorts() == 0);
}

SimulatedPedal& SimulatedMidiPorts::addPedal (const PedalSetup& setup, const juce::String& inputName, const juce::String& outputName)
{
    jassert (inputNames.contains (inputName) && outputNames.contains (outputName));
    // Guarded because transmit may be walking the list on another thread. The pedal's thread
    // starts inside its constructor.
    const juce::ScopedLock sl (pedalsLock);
    return *pedals.add (new SimulatedPedal (setup, *this, inputName, outputName));
}

void SimulatedMidiPorts::failOpening (Direction direction, const juce::String& name, int attempt)
{
    const juce::ScopedLock sl (stateLock);
    // Entries are kept, and every later opening of any port is checked against all of them.
    openingFailures.push_back ({ direction, name, attempt });
}

juce::StringArray SimulatedMidiPorts::getEventLog() const
{
    const juce::ScopedLock sl (stateLock);
    return eventLog;
}

juce::StringArray SimulatedMidiPorts::getOpenedPairs() const
{
    juce::StringArray pairs;
    juce::String input;

    // Each "open out" is paired with the latest "open in" before it. For example, the events "open
    // in A", "open out X", "close out X", "open out Y" give "A > X" and "A > Y"; an output opened
    // before any input gives " > X".
    for (auto& event : getEventLog())
    {
        if (event.startsWith ("open in "))
            input = event.fromFirstOccurrenceOf ("open in ", false, false);
        else if (event.startsWith ("open out "))
            pairs.add (input + " > " + event.fromFirstOccurrenceOf ("open out ", false, false));
    }

    return pairs;
}

int SimulatedMidiPorts::getNumOpenPorts() const
{
    const juce::ScopedLock sl (stateLock);
    return numOpenPorts;
}

void SimulatedMidiPorts::setEventObserver (std::function<void (const juce::String&)> observer)
{
    const juce::ScopedLock sl (stateLock);
    eventObserver = std::move (observer);
}

// numOpenPorts goes up and down by event prefix, and "send" events leave it alone. The observer is
// copied under stateLock and called after the lock is released, so the lock is not held while the
// observer runs.
void SimulatedMidiPorts::logEvent (const juce::String& event)
{
    std::function<void (const juce::String&)> observer;

    {
        const juce::ScopedLock sl (stateLock);
        eventLog.add (event);

        if (event.startsWith ("open "))
            ++numOpenPorts;
        else if (event.startsWith ("close "))
            --numOpenPorts;

        observer = eventObserver;
    }

    if (observer)
        observer (event);
}

//==============================================================================
juce::StringArray SimulatedMidiPorts::getInputNames()     { return inputNames; }
juce::StringArray SimulatedMidiPorts::getOutputNames()    { return outputNames; }

bool SimulatedMidiPorts::shouldFailOpening (Direction direction, const juce::String& name)
{
    const juce::ScopedLock sl (stateLock);
    // Every attempt on a name is counted, including attempts that fail, and the count starts at 1.
    // With failOpening (input, "A", 2), the first opening of A succeeds, the second fails and the
    // third succeeds again.
    const int attempt = ++openCounts[{ (int) direction, name }];

    for (auto& failure : openingFailures)
        if (failure.direction == direction && failure.name == name && (failure.attempt == 0 || failure.attempt == attempt))
            return true;

    return false;
}

std::unique_ptr<MidiInputPort> SimulatedMidiPorts::openInput (int index, juce::MidiInputCallback& callback)
{
    // An out-of-range index gives no port, counts no attempt and logs nothing.
    if (! juce::isPositiveAndBelow (index, inputNames.size()))
        return {};

    const auto& name = inputNames[index];

    if (shouldFailOpening (Direction::input, name))
        return {};

    // The port is registered before "open in" is logged. A failed opening leaves no event.
    auto port = std::make_unique<InputPort> (*this, name, callback);
    logEvent ("open in " + name);
    return port;
}

std::unique_ptr<MidiOutputPort> SimulatedMidiPorts::openOutput (int index)
{
    if (! juce::isPositiveAndBelow (index, outputNames.size()))
        return {};

    const auto& name = outputNames[index];

    if (shouldFailOpening (Direction::output, name))
        return {};

    auto port = std::make_unique<OutputPort> (*this, name);
    logEvent ("open out " + name);
    return port;
}

//==============================================================================
void SimulatedMidiPorts::transmit (const juce::String& outputName, const juce::MidiMessage& message)
{
    // The moment the message goes on the wire; what the simulation does with
    // it from here on a real pedal would do on its own processor.
    const auto sentMs = juce::Time::getMillisecondCounterHiRes();
    juce::String proc ("??");

    try
    {
        tqm::Durez7RxSysexMsg decoded;
        decoded.AddData (message.getRawData(), (unsigned long) message.getRawDataSize());

        // Two uppercase hex digits, for example a proc of 9 gives "09" and 0x7A gives "7A".
        if (decoded.IsTerminated())
            proc = juce::String::toHexString ((int) decoded.GetProcID()).paddedLeft ('0', 2).toUpperCase();
    }
    catch (const tqm::SysexException&)
    {
    }

    // Logged before the pedals see the message, so the send comes ahead of any events caused by
    // handling it.
    logEvent ("send " + outputName + " " + proc);

    const juce::ScopedLock sl (pedalsLock);

    // Each pedal with this output name receives the message on the sender's thread. Holding
    // pedalsLock keeps a pedal from being destroyed while it receives.
    for (auto* pedal : pedals)
        if (pedal->getOutputName() == outputName)
            pedal->receive (message, sentMs);
}

void SimulatedMidiPorts::deliver (const juce::String& inputName, const std::vector<juce::MidiMessage>& messages, int gapMs)
{
    // Held for the whole burst, sleeps included, so no input can open or close until the last
    // message has been handed over.
    const juce::ScopedLock sl (deliveryLock);

    for (size_t i = 0; i < messages.size(); ++i)
    {
        // The gap falls only between messages: three messages with a gap of 10 ms mean two sleeps,
        // about 20 ms in all.
        if (i > 0 && gapMs > 0)
            juce::Thread::sleep (gapMs);

        // Every started input with this name gets every message, with a null source.
        for (auto* input : openInputs)
            if (input->name == inputName && input->started)
                input->callback.handleIncomingMidiMessage (nullptr, messages[i]);
    }
}
