/*
 * Manages the revision and port records that each product owns through arrays of raw pointers. The
 * destructor and assignment delete these records, and assignment then refills the arrays with
 * fresh copies of the other record's entries, skipping null ones.
 */
#include "catalogue/ProductInfo.h"

ProductInfo::~ProductInfo()
{
    deleteRevisionsAndPorts();
}

void ProductInfo::deleteRevisionsAndPorts()
{
    for (auto* revision : Revisions)
        delete revision;

    for (auto* port : Ports)
        delete port;

    // Clearing the arrays after deleting leaves no dangling pointers in them.
    Revisions.clear();
    Ports.clear();
}

void ProductInfo::assignFieldsWithoutLists (const ProductInfo& other)
{
    Brand = other.Brand;
    FamilyID = other.FamilyID;
    ProductID = other.ProductID;
    UpdateProductID = other.UpdateProductID;
    Name = other.Name;
    SpecialPreInstructions = other.SpecialPreInstructions;
}

ProductInfo& ProductInfo::operator= (const ProductInfo& other)
{
    // Self-assignment would delete the very lists it then copies from.
    if (this == &other)
        return *this;

    assignFieldsWithoutLists (other);

    // Assignment replaces whatever this record held before.
    deleteRevisionsAndPorts();

    Revisions.ensureStorageAllocated (other.Revisions.size());
    for (auto* revision : other.Revisions)
        if (revision != nullptr)
            Revisions.add (new RevisionInfo (*revision));

    Ports.ensureStorageAllocated (other.Ports.size());
    for (auto* port : other.Ports)
        if (port != nullptr)
            Ports.add (new PortInfo (*port));

    return *this;
}
