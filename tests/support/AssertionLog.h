#pragma once

#include <juce_core/juce_core.h>

/** Counts JUCE assertion failures: assertions are logged, never fatal, so
    the tests can see that a caller error was reported and that work went on. */
class AssertionLog : public juce::Logger
{
public:
    AssertionLog() : previous (juce::Logger::getCurrentLogger())    { juce::Logger::setCurrentLogger (this); }
    ~AssertionLog() override                                       { juce::Logger::setCurrentLogger (previous); }

    int count() const    { return failures; }

private:
    void logMessage (const juce::String& message) override
    {
        if (message.startsWith ("JUCE Assertion failure"))
            ++failures;
        else if (previous != nullptr)
            previous->writeToLog (message);
    }

    juce::Logger* previous;
    int failures = 0;
};
