#pragma once

#include "StatusReporter.h"
#include <functional>
#include <mutex>

/** Keeps every status text it is given, from any thread. */
class RecordingReporter : public StatusReporter
{
public:
    void setStatusMessage (const juce::String& message) override
    {
        std::function<void (const juce::String&)> observer;
        {
            std::lock_guard<std::mutex> guard (lock);
            texts.add (message);
            observer = onMessage;
        }

        if (observer)
            observer (message);
    }

    juce::StringArray getTexts() const
    {
        std::lock_guard<std::mutex> guard (lock);
        return texts;
    }

    /** Called after each text is recorded, on the reporting thread. */
    void setObserver (std::function<void (const juce::String&)> observer)
    {
        std::lock_guard<std::mutex> guard (lock);
        onMessage = std::move (observer);
    }

private:
    mutable std::mutex lock;
    juce::StringArray texts;
    std::function<void (const juce::String&)> onMessage;
};
