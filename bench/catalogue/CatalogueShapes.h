#pragma once

#include <string>
#include <vector>

/** A catalogue text of one shape, as large as it can be without passing a size. */
struct CatalogueShape
{
    const char* name;
    std::string (*make) (size_t maxBytes);
};

/** Many records of each kind, many attributes on each record element, entities,
    and text between elements: each the whole of a catalogue. */
const std::vector<CatalogueShape>& catalogueShapes();
