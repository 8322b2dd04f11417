#pragma once

#include <juce_core/juce_core.h>

/**
    A web address as JUCE's URL class asks for it: the text of
    juce::URL (address).toString (true), made in one pass.

    JUCE's own parse looks for every '&' and '=' from the start of the text and
    unescapes and escapes by inserting into an array and removing from it, so
    an address from a catalogue with many of them takes time that grows with
    the square of its length. The text made here is the same, quirks included:
    - everything after the first '#' is the fragment, and the query is what
      lies between the first '?' before it and the '#'; the part in front is
      kept as written;
    - the query's pieces between '&'s are parameters, a name up to the first
      '=' and a value after it. A piece without '=' is dropped when a later
      piece has one, unless it is the last;
    - names, values and the fragment are unescaped ('+' as a space, %XX as its
      byte) and escaped again, every byte but letters, digits and "_-.~()" as %XX;
      a value or fragment that is then empty, or begins with a NUL byte, is
      left out with its '=' or '#'.
*/
struct RequestedAddress
{
    /** juce::URL (address).toString (true). */
    static juce::String of (const juce::String& address);

    /** juce::URL (address).toString (false): what stands before the query and
        the fragment. */
    static juce::String withoutQuery (const juce::String& address);
};
