#pragma once

#include "catalogue/UpdateTargetsInfo.h"

/** A record's own fields as texts, in declaration order, to compare records whole. */
inline juce::StringArray fieldsOf (const ProductInfo& p)
{
    return { p.Name, juce::String (p.ProductID), juce::String (p.UpdateProductID), juce::String (p.FamilyID),
             juce::String (p.Brand), p.SpecialPreInstructions };
}

inline juce::StringArray fieldsOf (const RevisionInfo& r)
{
    return { r.Version, r.ReleaseDate, r.ImageUrl, r.ReleaseNotesUrl, r.SpecialPostInstructions };
}

inline juce::StringArray fieldsOf (const PortInfo& p)
{
    return { p.Name, juce::String (p.Count) };
}
