#pragma once

#include <juce_graphics/juce_graphics.h>

// Acting as the user through the X server named by DISPLAY.

/** Runs xdotool with these arguments; true when it succeeded. */
bool userDoes (const juce::StringArray& xdotoolArguments);

/** Moves the pointer to a point of the screen and clicks the left button there. */
bool userClicksAt (juce::Point<int> screenPoint);
