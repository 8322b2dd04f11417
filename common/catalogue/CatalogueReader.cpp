/*
 * Turns downloaded catalogue bytes into an UpdateTargetsInfo. decode drops a byte-order mark and
 * accepts only strict UTF-8. parseTargetsInfo then screens the text for hazards and nesting depth
 * before JUCE's XmlDocument parses it. The resulting tree is walked as Config, Brand, Family,
 * Product, and the brand code and family id are passed down into each product record. Each record
 * element's attributes are taken off in one pass and matched without regard to case, and any
 * structural mismatch throws XmlParseException.
 */
#include "catalogue/CatalogueReader.h"
#include "catalogue/XmlDocumentScreen.h"
#include "text/StrictUtf8.h"
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace
{
    /** A record element's attributes, in document order. */
    using Attributes = std::vector<std::pair<juce::String, juce::String>>;

    /** JUCE reaches an attribute by index only by walking the element's list
        from its head, so reading them by index costs the square of their
        number. Taking each head off in turn reads them in one pass; the
        element is left without attributes. */
    Attributes takeAttributes (juce::XmlElement& element)
    {
        Attributes attributes;

        for (;;)
        {
            // Index 0 is always the current head because the previous head was just removed. An
            // empty name means no attributes are left.
            const auto name = element.getAttributeName (0);

            if (name.isEmpty())
                return attributes;

            attributes.emplace_back (name, element.getAttributeValue (0));
            // Without this removal, index 0 would stay the same attribute and the loop would never
            // end.
            element.removeAttribute (juce::Identifier (name));
        }
    }

    /** JUCE's own attribute lookup is exact; the catalogue's names match in any
        case, and the first match wins. */
    std::optional<juce::String> findAttribute (const Attributes& attributes, const char* name)
    {
        for (auto& [attributeName, value] : attributes)
            if (attributeName.equalsIgnoreCase (name))
                return value;

        return std::nullopt;
    }

    // An attribute that is present but empty yields the empty string. Only a missing attribute
    // takes absentValue.
    juce::String readText (const Attributes& attributes, const char* name, const juce::String& absentValue)
    {
        return findAttribute (attributes, name).value_or (absentValue);
    }

    juce::XmlElement* findFirstChildIgnoringCase (juce::XmlElement& parent, const juce::String& name)
    {
        // Only the first match counts, so a second Revisions or Ports element is ignored.
        for (auto* child : parent.getChildIterator())
            if (! child->isTextElement() && child->getTagName().equalsIgnoreCase (name))
                return child;

        return nullptr;
    }

    /** Child elements in order; text and CDATA between them carry no meaning. */
    template <typename Visit>
    void forEachChildElement (juce::XmlElement& parent, Visit&& visit)
    {
        for (auto* child : parent.getChildIterator())
            if (! child->isTextElement())
                visit (*child);
    }

    std::unique_ptr<RevisionInfo> readRevision (juce::XmlElement& element)
    {
        // The element loses its attributes here, so each element can be read only once.
        const auto attributes = takeAttributes (element);
        auto revision = std::make_unique<RevisionInfo>();
        // Version and ReleaseDate default to "Unspecified" for display. The URLs and instructions
        // default to empty.
        revision->Version = readText (attributes, "Version", "Unspecified");
        revision->ReleaseDate = readText (attributes, "ReleaseDate", "Unspecified");
        revision->ImageUrl = readText (attributes, "ImageUrl", {});
        revision->ReleaseNotesUrl = readText (attributes, "ReleaseNotesUrl", {});
        revision->SpecialPostInstructions = readText (attributes, "SpecialPostInstructions", {});
        return revision;
    }

    std::unique_ptr<PortInfo> readPort (juce::XmlElement& element)
    {
        const auto attributes = takeAttributes (element);
        auto port = std::make_unique<PortInfo>();
        port->Name = readText (attributes, "Name", {});

        const auto count = findAttribute (attributes, "Count");
        // A missing Count means 1. A present one goes through readDecimal, so Count="" or
        // Count="x" gives 0, not 1.
        port->Count = count.has_value() ? CatalogueReader::readDecimal (*count) : 1;
        return port;
    }

    std::unique_ptr<ProductInfo> readProduct (juce::XmlElement& element, int familyId, int brand)
    {
        const auto attributes = takeAttributes (element);
        auto product = std::make_unique<ProductInfo>();
        product->Name = readText (attributes, "Name", "Unspecified");
        // A missing ProductID is read from the text "0x7F", which gives 127.
        product->ProductID = CatalogueReader::readHexadecimal (readText (attributes, "ProductID", "0x7F"));

        const auto updateProductId = readText (attributes, "UpdateProductID", {});
        // An empty or missing UpdateProductID makes the product update under its own ProductID.
        product->UpdateProductID = updateProductId.isNotEmpty() ? CatalogueReader::readHexadecimal (updateProductId)
                                                                : product->ProductID;
        product->FamilyID = familyId;
        product->Brand = brand;
        product->SpecialPreInstructions = readText (attributes, "SpecialPreInstructions", {});

        if (auto* revisions = findFirstChildIgnoringCase (element, "Revisions"))
        {
            forEachChildElement (*revisions, [&] (juce::XmlElement& child)
            {
                // This one text has always quoted the name.
                if (child.getTagName() != "Revision")
                    throw XmlParseException ("Invalid element encountered. Expecting \"Revision\"");

                // The list holds raw pointers and the product's destructor deletes them. If a
                // later child throws, the product's unique_ptr destroys it together with every
                // revision added so far.
                product->Revisions.add (readRevision (child).release());
            });
        }

        if (auto* ports = findFirstChildIgnoringCase (element, "Ports"))
        {
            forEachChildElement (*ports, [&] (juce::XmlElement& child)
            {
                CatalogueReader::validateTagName (child, "Port");
                product->Ports.add (readPort (child).release());
            });
        }

        return product;
    }

    juce::String withoutByteOrderMark (const juce::String& text)
    {
        // Only one leading U+FEFF is removed.
        return text.startsWithChar ((juce::juce_wchar) 0xfeff) ? text.substring (1) : text;
    }

    /** The mark is removed from the bytes: only checked bytes may become a juce::String. */
    std::string_view withoutByteOrderMark (const juce::MemoryBlock& content)
    {
        // These three bytes are the UTF-8 encoding of U+FEFF.
        const std::string_view byteOrderMark ("\xef\xbb\xbf");
        std::string_view bytes (static_cast<const char*> (content.getData()), content.getSize());

        // substr on a shorter view just returns fewer bytes, so content under three bytes compares
        // unequal instead of failing.
        if (bytes.substr (0, byteOrderMark.size()) == byteOrderMark)
            bytes.remove_prefix (byteOrderMark.size());

        return bytes;
    }
}

void CatalogueReader::validateTagName (const juce::XmlElement& element, const juce::String& expectedName)
{
    // The comparison is exact and case-sensitive: "config" fails where "Config" is expected.
    if (element.getTagName() != expectedName)
        throw XmlParseException (("Invalid element encountered. Expecting " + expectedName).toStdString());
}

int CatalogueReader::readHexadecimal (const juce::String& text)
{
    juce::uint32 value = 0;

    // Characters that are not hex digits are skipped anywhere in the text, so "1-2" reads as 0x12
    // = 18.
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto digit = juce::CharacterFunctions::getHexDigitValue (*p);

        if (digit >= 0)
            value = (value << 4) | (juce::uint32) digit;
    }

    return (int) value;
}

int CatalogueReader::readDecimal (const juce::String& text)
{
    // Only leading white space is skipped, and reading stops at the first non-digit. So "12ab"
    // gives 12, " -7" gives -7, and a lone "-" gives 0.
    auto p = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';

    if (negative)
        ++p;

    juce::uint32 value = 0;

    for (; *p >= '0' && *p <= '9'; ++p)
        value = value * 10 + (juce::uint32) (*p - '0');

    // The negation happens in unsigned arithmetic, and the digits wrap modulo 2^32 before the
    // conversion to int.
    return (int) (negative ? 0u - value : value);
}

int CatalogueReader::brandCode (const juce::String& brandName)
{
    // The match is exact and case-sensitive, so "marlo" gives 0.
    if (brandName == "Marlo")
        return 1;

    if (brandName == "Quillon")
        return 2;

    return 0;
}

bool CatalogueReader::isWebPage (const juce::MemoryBlock& content)
{
    // Only this exact upper-case prefix counts: "<!doctype html" is not treated as a web page.
    const std::string_view webPageStart ("<!DOCTYPE HTML");
    return withoutByteOrderMark (content).substr (0, webPageStart.size()) == webPageStart;
}

juce::String CatalogueReader::decode (const juce::MemoryBlock& content)
{
    const auto bytes = withoutByteOrderMark (content);

    // The decoder gives no result when it rejects the bytes, and that case falls through to the
    // throw.
    if (auto text = StrictUtf8::decode (bytes.data(), bytes.size()))
        return *text;

    throw XmlParseException (notUtf8Text);
}

std::unique_ptr<UpdateTargetsInfo> CatalogueReader::parseTargetsInfo (const juce::String& catalogueText)
{
    // The text form of the mark is dropped here as well, so the screen and the parser see the
    // document from its first real character.
    const auto text = withoutByteOrderMark (catalogueText);
    // An empty result means the text passed the screen. Otherwise the result is the message for
    // the user.
    const auto hazard = XmlDocumentScreen::findHazard (text, maxNestingDepth);

    if (hazard.isNotEmpty())
        throw XmlParseException (hazard.toStdString());

    juce::XmlDocument document (text);
    const auto config = document.getDocumentElement();

    if (config == nullptr)
    {
        // The reader gives no text for a document that does not start with an element.
        auto error = document.getLastParseError();

        if (error.isEmpty())
            error = "The targets file is not an XML document";

        throw XmlParseException (error.toStdString());
    }

    validateTagName (*config, "Config");
    auto targets = std::make_unique<UpdateTargetsInfo>();

    forEachChildElement (*config, [&] (juce::XmlElement& brand)
    {
        validateTagName (brand, "Brand");
        // An unknown or missing brand name gives code 0 instead of an error.
        const auto brandId = brandCode (readText (takeAttributes (brand), "Name", {}));

        forEachChildElement (brand, [&] (juce::XmlElement& family)
        {
            validateTagName (family, "Family");
            // Only the low byte is kept: "0x17F" gives 0x7F, and a missing FamilyID also gives
            // 0x7F.
            const auto familyId = readHexadecimal (readText (takeAttributes (family), "FamilyID", "0x7F")) & 0xff;

            // Any child of a Family other than Product throws, so one stray element rejects the
            // whole catalogue.
            forEachChildElement (family, [&] (juce::XmlElement& product)
            {
                validateTagName (product, "Product");
                targets->Products.add (readProduct (product, familyId, brandId).release());
            });
        });
    });

    // A Config with no brands gives an empty product list, not null.
    return targets;
}
