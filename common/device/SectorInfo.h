#pragma once

#include <juce_core/juce_core.h>

/** One flash sector as the device reports it: it covers start to start + length - 1. */
struct SectorInfo
{
    juce::uint32 length = 0;
    juce::uint32 start = 0;
};
