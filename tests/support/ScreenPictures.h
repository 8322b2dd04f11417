#pragma once

#include <juce_graphics/juce_graphics.h>

/** Saves a picture as folder/name.png for a person to look at; the file, or
    an invalid File when it could not be written. */
juce::File savePng (const juce::Image& image, const juce::File& folder, const juce::String& name);

/** True when some pixel of area is near white: text drawn there. */
bool hasLightPixels (const juce::Image& image, juce::Rectangle<int> area);

/** True when the area of screen shows drawn (a picture of the same size as the
    area), but for a few pixels: a window may show its last page for a moment
    after it switched to the next. */
bool showsDrawing (const juce::Image& screen, juce::Rectangle<int> area, const juce::Image& drawn);
