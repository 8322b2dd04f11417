#pragma once

// What every fuzz target shares: its checks, and a JUCE that keeps quiet.

#include "text/StrictUtf8.h"

#include <cstdio>
#include <cstdlib>

/** A promise of the code under test that an input broke: reported, and turned
    into a crash that libFuzzer keeps as an artifact. */
#define FUZZ_CHECK(condition)                                                          \
    do                                                                                 \
    {                                                                                  \
        if (! (condition))                                                             \
        {                                                                              \
            std::fprintf (stderr, "FUZZ_CHECK failed: %s (%s:%d)\n", #condition,       \
                          __FILE__, __LINE__);                                         \
            std::abort();                                                              \
        }                                                                              \
    } while (false)

/** A text the updater holds is always strict UTF-8, whatever it was made from. */
inline bool isStrictText (const juce::String& text)
{
    return StrictUtf8::isValid (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

/** JUCE logs its assertions (JUCE's XML reader asserts on tag names it reads
    itself), which would bury the fuzzer's own output and slow it down. */
extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    struct SilentLogger : juce::Logger
    {
        void logMessage (const juce::String&) override {}
    };

    // Never destroyed: JUCE may still log while the program's statics go.
    juce::Logger::setCurrentLogger (new SilentLogger());
    return 0;
}
