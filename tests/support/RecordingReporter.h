#pragma once

#include "reporting/ProgressReporter.h"
#include "reporting/StatusReporter.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <mutex>
#include <vector>

/** Keeps every status text and progress value it is given, from any thread,
    and both in the order they came as "status <text>" / "progress <value>". */
class RecordingReporter : public StatusReporter,
                          public ProgressReporter
{
public:
    void setStatusMessage (const juce::String& message) override
    {
        std::function<void (const juce::String&)> observer;
        {
            std::lock_guard<std::mutex> guard (lock);
            texts.add (message);
            events.add ("status " + message);
            observer = onMessage;
        }

        if (observer)
            observer (message);
    }

    void setProgress (double value) override
    {
        std::lock_guard<std::mutex> guard (lock);
        progress.push_back (value);
        events.add ("progress " + juce::String (value));
    }

    juce::StringArray getTexts() const
    {
        std::lock_guard<std::mutex> guard (lock);
        return texts;
    }

    std::vector<double> getProgress() const
    {
        std::lock_guard<std::mutex> guard (lock);
        return progress;
    }

    juce::StringArray getEvents() const
    {
        std::lock_guard<std::mutex> guard (lock);
        return events;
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
    std::vector<double> progress;
    juce::StringArray events;
    std::function<void (const juce::String&)> onMessage;
};
