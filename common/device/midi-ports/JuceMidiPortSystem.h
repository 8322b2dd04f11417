#pragma once

#include "device/midi-ports/MidiPortSystem.h"

/** The system's MIDI ports, as JUCE lists and opens them. */
class JuceMidiPortSystem : public MidiPortSystem
{
public:
    JuceMidiPortSystem() = default;

    juce::StringArray getInputNames() override;
    juce::StringArray getOutputNames() override;
    std::unique_ptr<MidiInputPort> openInput (int index, juce::MidiInputCallback& callback) override;
    std::unique_ptr<MidiOutputPort> openOutput (int index) override;

    JUCE_DECLARE_NON_COPYABLE (JuceMidiPortSystem)
};
