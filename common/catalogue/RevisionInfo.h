#pragma once

#include <juce_core/juce_core.h>

/** One firmware revision of a product, as the catalogue lists it. */
class RevisionInfo
{
public:
    RevisionInfo() = default;
    RevisionInfo (const RevisionInfo&) = default;
    ~RevisionInfo() = default;

    juce::String Version;
    juce::String ReleaseDate;
    juce::String ImageUrl;
    juce::String ReleaseNotesUrl;           // empty: no release notes
    juce::String SpecialPostInstructions;   // empty: the standard success text

private:
    RevisionInfo& operator= (const RevisionInfo&) = delete;
    JUCE_LEAK_DETECTOR (RevisionInfo)
};
