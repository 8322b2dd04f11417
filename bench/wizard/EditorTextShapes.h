#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** A text of one shape, as long as it can be without passing a size in UTF-8 bytes. */
struct EditorTextShape
{
    const char* name;
    juce::String (*make) (size_t maxBytes);
};

/** Ordinary words, unbroken runs of several lengths and scripts, and whitespace
    alone: what a catalogue's instructions may carry, up to its size limit. */
const std::vector<EditorTextShape>& editorTextShapes();
