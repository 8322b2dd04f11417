#pragma once

#include <juce_core/juce_core.h>

/** How deep juce::XmlDocument nested, read from the tree it built: the element
    itself is level 1, and text elements do not count. */
inline int xmlTreeDepth (const juce::XmlElement& element)
{
    int deepestChild = 0;

    for (auto* child : element.getChildIterator())
        if (! child->isTextElement())
            deepestChild = juce::jmax (deepestChild, xmlTreeDepth (*child));

    return 1 + deepestChild;
}
