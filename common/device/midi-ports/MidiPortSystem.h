#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <memory>

/** An open MIDI input. Destroying it stops its callbacks: none runs once the
    destructor has returned. */
class MidiInputPort
{
public:
    virtual ~MidiInputPort() = default;

    /** Messages are delivered to the callback only from here on. */
    virtual void start() = 0;
};

/** An open MIDI output. */
class MidiOutputPort
{
public:
    virtual ~MidiOutputPort() = default;
    virtual void sendMessageNow (const juce::MidiMessage& message) = 0;
};

/**
    The MIDI ports a device can be found on: the only way device code reaches MIDI.

    Ports are named by their index in the name lists, in the platform's order,
    as they stand when a port is opened.
*/
class MidiPortSystem
{
public:
    virtual ~MidiPortSystem() = default;

    virtual juce::StringArray getInputNames() = 0;
    virtual juce::StringArray getOutputNames() = 0;

    /** Null when the port does not open. Callbacks come on a MIDI thread. */
    virtual std::unique_ptr<MidiInputPort> openInput (int index, juce::MidiInputCallback& callback) = 0;
    virtual std::unique_ptr<MidiOutputPort> openOutput (int index) = 0;

    /** The system's own MIDI ports. */
    static MidiPortSystem& getDefault();
};
