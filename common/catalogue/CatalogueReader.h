#pragma once

#include "catalogue/UpdateTargetsInfo.h"
#include "catalogue/XmlParseException.h"
#include <memory>

/**
    Reads the update catalogue "UpdateTargets.xml":

        Config / Brand (Name) / Family (FamilyID) / Product (Name, ProductID,
        UpdateProductID, SpecialPreInstructions) / Revisions / Revision (Version,
        ReleaseDate, ImageUrl, ReleaseNotesUrl, SpecialPostInstructions)
                                                  / Ports / Port (Name, Count)

    Element names must match exactly; Revisions and Ports are found in any case,
    and attribute names always are.
*/
class CatalogueReader
{
public:
    /** The format needs six levels; the rest is headroom. */
    static constexpr int maxNestingDepth = 16;

    /** Parses a whole catalogue text; throws XmlParseException with a text for the
        user when the text is not a catalogue. Never returns null. */
    static std::unique_ptr<UpdateTargetsInfo> parseTargetsInfo (const juce::String& catalogueText);

    /** Decodes downloaded bytes as UTF-8, without a leading byte-order mark.
        Throws XmlParseException (notUtf8Text) when the bytes are not strict UTF-8. */
    static juce::String decode (const juce::MemoryBlock& content);

    static constexpr const char* notUtf8Text = "The targets file is not valid UTF-8 text";

    /** True when the bytes, after a byte-order mark, start with "<!DOCTYPE HTML":
        a web page served in place of the catalogue. */
    static bool isWebPage (const juce::MemoryBlock& content);

    /** Throws XmlParseException unless the element's name is exactly expectedName. */
    static void validateTagName (const juce::XmlElement& element, const juce::String& expectedName);

    /** Reads only the hexadecimal digits of the text, in order: "0x7F", "7F" and
        "7f" are all 127, and a text without digits is 0. Keeps the low 32 bits. */
    static int readHexadecimal (const juce::String& text);

    /** Reads an optional '-' and the digits after leading white space; 0 without digits. */
    static int readDecimal (const juce::String& text);

    /** Brand code of a brand name: 1 "Marlo", 2 "Quillon", 0 anything else. */
    static int brandCode (const juce::String& brandName);
};
