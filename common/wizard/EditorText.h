#pragma once

#include <juce_core/juce_core.h>

/**
    What the wizard's text editors are given to show: a text as it is, or,
    when it is longer than longestShown characters, its start and "...".

    JUCE's TextEditor lays out the rest of a word too long for its line again
    for each line that the word fills, so its time grows with the square of
    the word: one unbroken megabyte from the catalogue would hold the message
    thread for half an hour. A word at the bound is laid out in milliseconds,
    and real instructions are far shorter.
*/
namespace EditorText
{
    constexpr int longestShown = 2000;

    juce::String shown (const juce::String& text);
}
