#pragma once

#include "catalogue/CatalogueReader.h"

#include <string>

/** The text of the exception the reader throws for a catalogue, or "no exception". */
inline std::string parseError (const juce::String& text)
{
    try
    {
        CatalogueReader::parseTargetsInfo (text);
    }
    catch (const XmlParseException& e)
    {
        return e.what();
    }

    return "no exception";
}
