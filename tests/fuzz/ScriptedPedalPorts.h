#pragma once

#include "device/midi-ports/MidiPortSystem.h"

#include <functional>
#include <vector>

/**
    One MIDI input and one output named "Pedal", with a pedal behind them that
    answers at once: every message sent goes to the answer function on the
    sending thread, and what it gives back reaches the open input before the
    send returns. A device waiting for its reply finds it already there, so a
    fuzz target needs no threads and no waiting.
*/
class ScriptedPedalPorts : public MidiPortSystem
{
public:
    using Bytes = std::vector<juce::uint8>;
    using AnswerFunction = std::function<std::vector<Bytes> (const juce::uint8* sent, int numBytes)>;

    explicit ScriptedPedalPorts (AnswerFunction answerFunction);

    juce::StringArray getInputNames() override     { return { "Pedal" }; }
    juce::StringArray getOutputNames() override    { return { "Pedal" }; }
    std::unique_ptr<MidiInputPort> openInput (int index, juce::MidiInputCallback& callback) override;
    std::unique_ptr<MidiOutputPort> openOutput (int index) override;

private:
    class InputPort;
    class OutputPort;

    void answer (const juce::MidiMessage& sent);

    AnswerFunction answerFunction;
    juce::MidiInputCallback* listener = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptedPedalPorts)
};
