/*
 * Stands in for the platform's MIDI ports in tests. Only index 0 opens, and the output port passes
 * each sent message to answer. answer feeds the answer function's replies straight into the
 * callback registered by the last started input port, before the send returns. The shared listener
 * pointer is the only link between the two ports: it is null until an input starts and is cleared
 * when an input port is destroyed.
 */
#include "fuzz/ScriptedPedalPorts.h"

class ScriptedPedalPorts::InputPort : public MidiInputPort
{
public:
    InputPort (ScriptedPedalPorts& p, juce::MidiInputCallback& c)  : ports (p), callback (c) {}
    ~InputPort() override    { ports.listener = nullptr; }

    void start() override    { ports.listener = &callback; }

private:
    ScriptedPedalPorts& ports;
    juce::MidiInputCallback& callback;
};

class ScriptedPedalPorts::OutputPort : public MidiOutputPort
{
public:
    explicit OutputPort (ScriptedPedalPorts& p)  : ports (p) {}

    void sendMessageNow (const juce::MidiMessage& message) override    { ports.answer (message); }

private:
    ScriptedPedalPorts& ports;
};

ScriptedPedalPorts::ScriptedPedalPorts (AnswerFunction function)
    : answerFunction (std::move (function))
{
}

std::unique_ptr<MidiInputPort> ScriptedPedalPorts::openInput (int index, juce::MidiInputCallback& callback)
{
    // Any other index yields null, matching the single name that getInputNames reports.
    return index == 0 ? std::make_unique<InputPort> (*this, callback) : nullptr;
}

std::unique_ptr<MidiOutputPort> ScriptedPedalPorts::openOutput (int index)
{
    return index == 0 ? std::make_unique<OutputPort> (*this) : nullptr;
}

void ScriptedPedalPorts::answer (const juce::MidiMessage& sent)
{
    // Replies are delivered one by one in the order the function returned them, all inside this
    // call.
    for (auto& reply : answerFunction (sent.getRawData(), sent.getRawDataSize()))
    {
        // Only SysEx reaches a device, and JUCE's MIDI input hands over nothing empty.
        if (listener != nullptr && ! reply.empty() && reply.front() == 0xF0)
            listener->handleIncomingMidiMessage (nullptr, juce::MidiMessage (reply.data(), (int) reply.size(), 0.0));
    }
}
