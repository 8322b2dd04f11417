#pragma once

#include "device/midi-ports/MidiPortSystem.h"
#include "simulated-devices/pedal/SimulatedPedal.h"

#include <functional>
#include <map>
#include <vector>

/**
    MIDI ports for tests, with simulated pedals behind them.

    A pedal listens on one output port and answers on one input port. Its
    answers reach whoever has that input open and started, on the pedal's own
    thread, as a real MIDI input delivers them. Every open, close and send is
    logged in order.
*/
class SimulatedMidiPorts : public MidiPortSystem
{
public:
    SimulatedMidiPorts (const juce::StringArray& inputNames, const juce::StringArray& outputNames);

    /** Stops the pedals; every port must be closed by now. */
    ~SimulatedMidiPorts() override;

    /** A pedal that hears what is sent on outputName and answers on inputName. */
    SimulatedPedal& addPedal (const PedalSetup& setup, const juce::String& inputName, const juce::String& outputName);

    enum class Direction { input, output };

    /** The attempt-th opening of the named port fails: 1 the first, 0 every one. */
    void failOpening (Direction direction, const juce::String& name, int attempt = 0);

    /** "open in NAME", "open out NAME", "close in NAME", "close out NAME" and
        "send NAME PP" (PP the proc in hex, ?? when undecodable), in order. */
    juce::StringArray getEventLog() const;

    /** The log's open events as "INPUT > OUTPUT" pairs, for the order of pairs tried. */
    juce::StringArray getOpenedPairs() const;

    int getNumOpenPorts() const;

    /** Called with each event as it is logged, on the thread that caused it. */
    void setEventObserver (std::function<void (const juce::String&)> observer);

    juce::StringArray getInputNames() override;
    juce::StringArray getOutputNames() override;
    std::unique_ptr<MidiInputPort> openInput (int index, juce::MidiInputCallback& callback) override;
    std::unique_ptr<MidiOutputPort> openOutput (int index) override;

    /** Hands the messages to whoever listens on the input, gapMs apart. The
        input cannot close during the burst, just as a driver's queued message
        still arrives while a port is being closed. */
    void deliver (const juce::String& inputName, const std::vector<juce::MidiMessage>& messages, int gapMs);

private:
    class InputPort;
    class OutputPort;

    void transmit (const juce::String& outputName, const juce::MidiMessage& message);
    bool shouldFailOpening (Direction direction, const juce::String& name);
    void logEvent (const juce::String& event);

    const juce::StringArray inputNames, outputNames;

    juce::CriticalSection pedalsLock;
    juce::OwnedArray<SimulatedPedal> pedals;

    // Held while a message is handed to an input, and to open or close one.
    juce::CriticalSection deliveryLock;
    juce::Array<InputPort*> openInputs;

    mutable juce::CriticalSection stateLock;
    juce::StringArray eventLog;
    int numOpenPorts = 0;
    struct OpeningFailure { Direction direction; juce::String name; int attempt; };
    std::vector<OpeningFailure> openingFailures;
    std::map<std::pair<int, juce::String>, int> openCounts;
    std::function<void (const juce::String&)> eventObserver;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimulatedMidiPorts)
};
