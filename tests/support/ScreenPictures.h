#pragma once

#include <juce_graphics/juce_graphics.h>

/** Saves a picture as folder/name.png for a person to look at; the file, or
    an invalid File when it could not be written. */
juce::File savePng (const juce::Image& image, const juce::File& folder, const juce::String& name);

/** True when some pixel of area is near white: text drawn there. */
bool hasLightPixels (const juce::Image& image, juce::Rectangle<int> area);
