#pragma once

#include <juce_core/juce_core.h>

/** A MIDI port name fragment of a product, and which of several matching ports to use. */
class PortInfo
{
public:
    PortInfo() = default;
    PortInfo (const PortInfo&) = default;
    ~PortInfo() = default;

    juce::String Name;
    int Count = 1;      // 1 selects the first port whose name contains Name

private:
    PortInfo& operator= (const PortInfo&) = delete;
    JUCE_LEAK_DETECTOR (PortInfo)
};
