#pragma once

#include "catalogue/PortInfo.h"
#include "catalogue/RevisionInfo.h"

/** One updatable product of the catalogue. It owns its revision and port records. */
class ProductInfo
{
public:
    using RevisionList = juce::Array<const RevisionInfo*, juce::DummyCriticalSection, 8>;
    using PortList = juce::Array<const PortInfo*, juce::DummyCriticalSection, 8>;

    ProductInfo() = default;
    ~ProductInfo();

    /** Deep copy: the result shares nothing with the other record. */
    ProductInfo& operator= (const ProductInfo& other);

    /** Copies the other record's fields but not its revisions and ports (this
        record keeps its own lists): a copy whose cost does not grow with them. */
    void assignFieldsWithoutLists (const ProductInfo& other);

    juce::String Name;
    int ProductID = 0;
    int UpdateProductID = 0;
    int FamilyID = 0;
    int Brand = 0;
    juce::String SpecialPreInstructions;   // empty: no pre-update page
    RevisionList Revisions;
    PortList Ports;

private:
    void deleteRevisionsAndPorts();

    ProductInfo (const ProductInfo&) = delete;
    JUCE_LEAK_DETECTOR (ProductInfo)
};
