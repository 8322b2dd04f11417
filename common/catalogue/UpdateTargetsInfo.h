#pragma once

#include "catalogue/ProductInfo.h"

/** The parsed update catalogue: every product, brands and families flattened. */
class UpdateTargetsInfo
{
public:
    using ProductList = juce::Array<const ProductInfo*, juce::DummyCriticalSection, 8>;

    UpdateTargetsInfo() = default;
    ~UpdateTargetsInfo();

    ProductList Products;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateTargetsInfo)
};
