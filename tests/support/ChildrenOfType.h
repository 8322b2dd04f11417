#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** The direct children of parent that are of type T, in child order. */
template <typename T>
std::vector<T*> childrenOfType (juce::Component& parent)
{
    std::vector<T*> found;

    for (auto* child : parent.getChildren())
        if (auto* typed = dynamic_cast<T*> (child))
            found.push_back (typed);

    return found;
}
