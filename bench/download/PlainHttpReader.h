#pragma once

#include <juce_core/juce_core.h>

/**
    The HTTP stack that the downloader is built on, used as plainly as it can
    be: one GET, the body read in large pieces and counted, nothing kept. It
    is the yardstick the downloader is measured against.
*/
namespace PlainHttpReader
{
    /** The stack's name, for the table. */
    const char* stackName();

    /** The number of body bytes url delivered, or -1 when the request failed. */
    juce::int64 countBodyBytes (const juce::String& url);
}
