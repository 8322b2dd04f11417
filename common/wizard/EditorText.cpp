#include "wizard/EditorText.h"

#include <string>

static_assert (std::is_same_v<juce::String::CharPointerType, juce::CharPointer_UTF8>,
               "a cut text is gathered from the text's own UTF-8 bytes");

juce::String EditorText::shown (const juce::String& text)
{
    auto next = text.getCharPointer();
    auto keptFrom = next;        // the start of what is kept and not yet gathered
    std::string gathered;        // what is kept before the last cut; empty until a cut
    int taken = 0;               // characters of the text that are shown
    int run = 0;                 // length of the unbroken run so far

    const auto cutHere = [&]
    {
        gathered.append (keptFrom.getAddress(), next.getAddress());
        gathered += "...";
    };

    while (! next.isEmpty())
    {
        if (taken == longestShown)
        {
            cutHere();
            return juce::String::fromUTF8 (gathered.data(), (int) gathered.size());
        }

        if (next.isWhitespace())
        {
            run = 0;
        }
        else if (run == longestRun)
        {
            cutHere();

            while (! (next.isEmpty() || next.isWhitespace()))
                ++next;

            keptFrom = next;
            run = 0;
            continue;
        }
        else
        {
            ++run;
        }

        ++next;
        ++taken;
    }

    if (gathered.empty())
        return text;

    gathered.append (keptFrom.getAddress(), next.getAddress());
    return juce::String::fromUTF8 (gathered.data(), (int) gathered.size());
}
