#include "download/RedirectRule.h"

#include <string>

bool RedirectRule::staysOnTheWeb (const juce::String& location)
{
    // A scheme is a letter, then letters, digits, '+', '-' or '.', then ':'.
    // Without one, the location is relative and keeps the scheme it came from.
    const auto colon = location.indexOfChar (':');
    const auto scheme = location.substring (0, juce::jmax (0, colon));
    const auto isScheme = colon > 0 && juce::CharacterFunctions::isLetter (scheme[0])
                          && scheme.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-.");

    if (! isScheme)
        return true;

    return scheme.equalsIgnoreCase ("http") || scheme.equalsIgnoreCase ("https");
}

juce::String RedirectRule::refusalText (const juce::String& location)
{
    constexpr size_t longestShown = 200;
    std::string shown;

    // One character more than is shown says whether the rest is cut off; the
    // rest of a location, which may be long, is never looked at.
    for (auto c : location)
    {
        if (c >= 0x20 && c < 0x7f)
            shown += (char) c;

        if (shown.size() > longestShown)
        {
            shown.resize (longestShown);
            shown += "...";
            break;
        }
    }

    return "Download failed: the server sent the download on to " + juce::String (shown) + ", which is not a web address";
}
