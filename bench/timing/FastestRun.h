#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** The fastest of some runs of a task, in seconds. Before each run, prepare
    puts back the state that the task starts from; it is not timed. */
inline double fastestRun (int runs, const std::function<void()>& prepare, const std::function<void()>& task)
{
    double best = -1;

    for (int i = 0; i < runs; ++i)
    {
        prepare();
        const auto start = juce::Time::getMillisecondCounterHiRes();
        task();
        const auto seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
        best = best < 0 ? seconds : juce::jmin (best, seconds);
    }

    return best;
}
