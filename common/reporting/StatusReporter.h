#pragma once

#include <juce_core/juce_core.h>

/** Receives status texts from workers; returns once the text is shown. */
class StatusReporter
{
public:
    virtual void setStatusMessage (const juce::String& message) = 0;

protected:
    ~StatusReporter() = default;
};
