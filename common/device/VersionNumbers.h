#pragma once

#include <juce_core/juce_core.h>

/**
    The major and minor number of a version text, as the device compares them.

    The text is read as std::sscanf reads it with "%d.%d" and, when that finds
    only the major, again from its start with "%X%d" (the form in which
    formatVersion writes majors of 10 and above). A number that neither reading
    yields is 0.

    The reading goes byte by byte and stops where the numbers end, so a long
    tail after them costs nothing: sscanf measures the whole text first.
*/
struct VersionNumbers
{
    int major = 0;
    int minor = 0;

    static VersionNumbers read (const juce::String& text);
};
