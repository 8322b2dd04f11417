#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/**
    Opens a local file for reading only when it is a regular file.

    Opening a FIFO blocks until someone writes to it, and a device may deliver
    for ever; neither is a file anybody meant to download. The file is opened
    without blocking and checked on the open handle, so nothing can be swapped
    in between the check and the reading.
*/
struct RegularFileStream
{
    enum class Outcome
    {
        opened,
        missing,        // absent, or not accessible
        notRegular      // a directory, FIFO, socket or device
    };

    static std::unique_ptr<juce::InputStream> open (const juce::String& path, Outcome& outcome);
};
