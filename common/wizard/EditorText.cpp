#include "wizard/EditorText.h"

juce::String EditorText::shown (const juce::String& text)
{
    // Counting stops past the bound: a long text costs no more than a short one.
    if (text.getCharPointer().lengthUpTo ((size_t) longestShown + 1) <= (size_t) longestShown)
        return text;

    return text.substring (0, longestShown) + "...";
}
