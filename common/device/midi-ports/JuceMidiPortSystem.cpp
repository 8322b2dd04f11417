/*
 * Adapts JUCE's MIDI device lists and open calls to the MidiPortSystem interface, wrapping each
 * opened juce::MidiInput or juce::MidiOutput in a port object that owns it. openInput and
 * openOutput read the platform's device list afresh on each call, so an index refers to that list
 * as it stands at that moment.
 */
#include "device/midi-ports/JuceMidiPortSystem.h"

namespace
{

class JuceInputPort : public MidiInputPort
{
public:
    explicit JuceInputPort (std::unique_ptr<juce::MidiInput> in) : input (std::move (in)) {}

    // juce::MidiInput's destructor stops the device and its callbacks.
    void start() override    { input->start(); }

private:
    std::unique_ptr<juce::MidiInput> input;
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JuceInputPort)
};

class JuceOutputPort : public MidiOutputPort
{
public:
    explicit JuceOutputPort (std::unique_ptr<juce::MidiOutput> out) : output (std::move (out)) {}

    void sendMessageNow (const juce::MidiMessage& message) override    { output->sendMessageNow (message); }

private:
    std::unique_ptr<juce::MidiOutput> output;
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JuceOutputPort)
};

juce::StringArray namesOf (const juce::Array<juce::MidiDeviceInfo>& devices)
{
    juce::StringArray names;

    for (auto& device : devices)
        names.add (device.name);

    return names;
}

} // namespace

//==============================================================================
juce::StringArray JuceMidiPortSystem::getInputNames()     { return namesOf (juce::MidiInput::getAvailableDevices()); }
juce::StringArray JuceMidiPortSystem::getOutputNames()    { return namesOf (juce::MidiOutput::getAvailableDevices()); }

std::unique_ptr<MidiInputPort> JuceMidiPortSystem::openInput (int index, juce::MidiInputCallback& callback)
{
    const auto devices = juce::MidiInput::getAvailableDevices();

    // isPositiveAndBelow rejects negative indexes as well as those past the end: with two devices,
    // index 2 or -1 gives null.
    if (! juce::isPositiveAndBelow (index, devices.size()))
        return {};

    // The device is opened by the identifier of the listed entry, not by its name, and JUCE keeps
    // a pointer to the callback, so the callback must outlive the returned port.
    auto input = juce::MidiInput::openDevice (devices.getReference (index).identifier, &callback);

    if (input == nullptr)
        return {};

    return std::make_unique<JuceInputPort> (std::move (input));
}

std::unique_ptr<MidiOutputPort> JuceMidiPortSystem::openOutput (int index)
{
    const auto devices = juce::MidiOutput::getAvailableDevices();

    if (! juce::isPositiveAndBelow (index, devices.size()))
        return {};

    auto output = juce::MidiOutput::openDevice (devices.getReference (index).identifier);

    if (output == nullptr)
        return {};

    return std::make_unique<JuceOutputPort> (std::move (output));
}

//==============================================================================
MidiPortSystem& MidiPortSystem::getDefault()
{
    // Built on the first call and shared by every caller afterwards; C++ initialises it once even
    // when first calls race.
    static JuceMidiPortSystem system;
    return system;
}
