// The catalogue road: downloaded bytes are decoded, screened and read into records.

#include "catalogue/CatalogueReader.h"
#include "catalogue/XmlDocumentScreen.h"
#include "fuzz/FuzzTarget.h"
#include "support/XmlTreeDepth.h"

#include <string_view>

namespace
{
    void checkRecords (const UpdateTargetsInfo& targets)
    {
        for (auto* product : targets.Products)
        {
            FUZZ_CHECK (isStrictText (product->Name) && isStrictText (product->SpecialPreInstructions));

            for (auto* revision : product->Revisions)
                for (auto* text : { &revision->Version, &revision->ReleaseDate, &revision->ImageUrl,
                                    &revision->ReleaseNotesUrl, &revision->SpecialPostInstructions })
                    FUZZ_CHECK (isStrictText (*text));

            for (auto* port : product->Ports)
                FUZZ_CHECK (isStrictText (port->Name));
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput (const juce::uint8* data, size_t size)
{
    const juce::MemoryBlock content (data, size);
    std::string_view bytes (reinterpret_cast<const char*> (data), size);

    if (bytes.substr (0, 3) == "\xef\xbb\xbf")
        bytes.remove_prefix (3);

    juce::String text;

    try
    {
        text = CatalogueReader::decode (content);
    }
    catch (const XmlParseException&)
    {
        FUZZ_CHECK (! StrictUtf8::isValid (bytes.data(), bytes.size()));
        return 0;
    }

    // Nothing is lost or added on the way into the text.
    FUZZ_CHECK (text.toStdString() == bytes);

    // A text the screen lets through never takes the reader deeper than the
    // screen measured (the reader removes one more mark, as parsing does).
    const auto document = text.startsWithChar ((juce::juce_wchar) 0xfeff) ? text.substring (1) : text;

    if (XmlDocumentScreen::findHazard (document, CatalogueReader::maxNestingDepth).isEmpty())
    {
        const auto measured = XmlDocumentScreen::measureNesting (document, CatalogueReader::maxNestingDepth);
        FUZZ_CHECK (measured <= CatalogueReader::maxNestingDepth);

        juce::XmlDocument reader (document);

        if (const auto element = reader.getDocumentElement())
            FUZZ_CHECK (xmlTreeDepth (*element) <= measured);
    }

    try
    {
        checkRecords (*CatalogueReader::parseTargetsInfo (text));
    }
    catch (const XmlParseException& e)
    {
        FUZZ_CHECK (StrictUtf8::decode (e.what()).has_value());
    }

    return 0;
}
