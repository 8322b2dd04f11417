#pragma once

#include <juce_core/juce_core.h>

/**
    Looks at a text before juce::XmlDocument parses it, for the inputs that make
    JUCE's reader fail badly instead of reporting an error:
    - entity declarations, which it expands recursively without end, and any
      internal DTD, which it searches once for every entity reference;
    - deep nesting, which it follows by recursion until the stack runs out;
    - a "&#x" reference cut off by the end of the text, where it reads past the end;
    - a character reference to a surrogate or to a code above U+10FFFF, which it
      puts into the text as it stands;
    - an undeclared entity whose name starts with '<', which it parses as markup;
    - text right after a processing instruction in an element, where it loops for ever;
    - an '&' in text with no ';' after it, where it searches to the end at every '&';
    - many different element and attribute names, which it stores at a cost that
      grows with the square of their number.

    The nesting count follows the reader's own way through the text (its handling of
    comments, quotes, CDATA and errors), so a document cannot hide depth from it.
*/
class XmlDocumentScreen
{
public:
    /** A catalogue uses about twenty names; unknown attributes are allowed, so
        the rest is headroom. */
    static constexpr int maxDistinctNames = 1024;

    /** Returns an empty string when the text is safe to parse, else a text for the user. */
    static juce::String findHazard (const juce::String& text, int maxNestingDepth);

    /** The deepest element level the reader reaches (the document element is 1),
        or limit + 1 once it goes deeper than limit. */
    static int measureNesting (const juce::String& text, int limit);
};
