#pragma once

#include <juce_core/juce_core.h>

/**
    What the wizard's text editors are given to show: a text as it is, with two
    cuts that no real instructions, name or address meet.

    JUCE's TextEditor breaks lines only at whitespace. It lays out the rest of an
    unbroken run too long for its line again for each line that the run fills,
    so its time grows with the square of every run: one unbroken megabyte from
    the catalogue would hold the message thread for half an hour. So a run
    longer than longestRun characters shows its start and "...", and the text
    after the run is kept. Runs at that bound still cost time in proportion to
    their number, so a text shows at most longestShown of its characters, then
    "...". That also keeps every run of whitespace below the 65,536 characters
    that the editor can count in one piece.

    Characters are counted, not bytes; whitespace is what the editor breaks at.
*/
namespace EditorText
{
    constexpr int longestRun = 1000;
    constexpr int longestShown = 32000;

    juce::String shown (const juce::String& text);
}
