/*
 * Builds the benchmark's catalogue texts. Each shape wraps one repeated XML item between a fixed
 * head and tail, adding items until the next would pass the byte limit, so a text stays within
 * maxBytes whenever its head and tail fit. The shapes repeat products, revisions, ports, families,
 * attributes, entities or text between elements. catalogueShapes hands out the one table.
 */
#include "CatalogueShapes.h"

#include <cstdio>

namespace
{

std::string numbered (const char* format, int i)
{
    char text[256];
    // Passes i three times, so a format may use it up to three times (as %d, %X, %d). Formats with
    // fewer conversions ignore the extra copies. An item longer than 255 characters is cut at the
    // buffer's end.
    std::snprintf (text, sizeof (text), format, i, i, i);
    return text;
}

/** head, then as many items as fit before tail within maxBytes. */
std::string repeated (const std::string& head, const char* itemFormat, const std::string& tail, size_t maxBytes)
{
    std::string text = head;

    for (int i = 0;; ++i)
    {
        const auto item = numbered (itemFormat, i);

        // Stops before the first item that would push head, items and tail past maxBytes. For
        // example, with head 10, tail 5, maxBytes 30 and 6-byte items, two items fit (10+12+5=27),
        // and a third would make 33.
        if (text.size() + item.size() + tail.size() > maxBytes)
            break;

        text += item;
    }

    return text + tail;
}

const std::string configHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Config>";
const std::string productHead = configHead + "<Brand Name='Marlo'><Family FamilyID='0x10'>";
const std::string productTail = "</Family></Brand></Config>";

const char* const productItem =
    "<Product Name='Pedal %d' ProductID='0x%X'><Revisions><Revision Version='1.%d' ReleaseDate='2026-12-01' "
    "ImageUrl='firmware.bin'/></Revisions><Ports><Port Name='Pedal'/></Ports></Product>\n";

// One name used again and again (a catalogue may name attributes the reader
// does not know); the attribute the reader looks for comes last.
const char* const attributeItem = " extra=''";

std::string attributesOn (const std::string& before, const std::string& after, size_t maxBytes)
{
    // Puts the repeated attribute on the opening tag; after then closes that tag and carries the
    // attribute the reader looks for.
    return repeated (before, attributeItem, after, maxBytes);
}

// Each lambda turns the byte limit into one whole catalogue of its shape.
const std::vector<CatalogueShape> shapes =
{
    { "many products", [] (size_t n) { return repeated (productHead, productItem, productTail, n); } },
    { "many revisions", [] (size_t n)
      {
          return repeated (productHead + "<Product Name='Pedal'><Revisions>",
                           "<Revision Version='1.%d' ReleaseDate='2026-12-01' ImageUrl='firmware-%d.bin'/>\n",
                           "</Revisions></Product>" + productTail, n);
      } },
    { "many ports", [] (size_t n)
      {
          return repeated (productHead + "<Product Name='Pedal'><Ports>", "<Port Name='Port %d' Count='1'/>\n",
                           "</Ports></Product>" + productTail, n);
      } },
    { "many families", [] (size_t n)
      {
          return repeated (configHead + "<Brand Name='Marlo'>", "<Family FamilyID='0x%X'><Product Name='Pedal %d'/></Family>\n",
                           "</Brand></Config>", n);
      } },
    { "attributes on a Brand", [] (size_t n)
      { return attributesOn (configHead + "<Brand", " Name='Marlo'><Family><Product/></Family></Brand></Config>", n); } },
    { "attributes on a Family", [] (size_t n)
      { return attributesOn (configHead + "<Brand><Family", " FamilyID='0x10'><Product/></Family></Brand></Config>", n); } },
    { "attributes on a Product", [] (size_t n)
      { return attributesOn (configHead + "<Brand><Family><Product", " Name='Pedal'/>" + productTail, n); } },
    { "attributes on a Revision", [] (size_t n)
      {
          return attributesOn (productHead + "<Product><Revisions><Revision",
                               " Version='1.0'/></Revisions></Product>" + productTail, n);
      } },
    { "attributes on a Port", [] (size_t n)
      { return attributesOn (productHead + "<Product><Ports><Port", " Name='Pedal'/></Ports></Product>" + productTail, n); } },
    { "entities in a value", [] (size_t n)
      { return repeated (productHead + "<Product Name='", "&amp;&lt;&#x41;&#66;", "'/>" + productTail, n); } },
    { "text between elements", [] (size_t n)
      {
          return repeated (productHead, "some text <!-- a comment %d --> more text\n<Product Name='Pedal %d'/>\n",
                           productTail, n);
      } },
    // Names that all differ: JUCE's parse stores each one in a sorted array.
    { "different attribute names", [] (size_t n)
      {
          // Each attribute name carries its index, so no two are alike; this format uses only the
          // first of the three copies of i.
          return repeated (productHead + "<Product><Revisions><Revision", " a%d=''",
                           " Version='1.0'/></Revisions></Product>" + productTail, n);
      } },
    { "different element names", [] (size_t n)
      { return repeated (productHead + "<Product>", "<r%d/>", "</Product>" + productTail, n); } },
};

} // namespace

const std::vector<CatalogueShape>& catalogueShapes()
{
    return shapes;
}
