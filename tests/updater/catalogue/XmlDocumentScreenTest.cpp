/*
 * Tests XmlDocumentScreen, which scans catalogue text for inputs that the XML reader cannot handle
 * before that reader is run. These include entity declarations, nesting past a depth bound, cut or
 * invalid character references, internal DTDs, stray ampersands, text after a processing
 * instruction, and more than 1024 different names. parseError yields the message that catalogue
 * parsing reports, while findHazard takes a depth bound and returns an empty string when the text
 * passes. A seeded generator of awkward but readable documents checks measureNesting against the
 * depth of the tree that juce::XmlDocument actually builds, as xmlTreeDepth reports it.
 */
#include "catalogue/XmlDocumentScreen.h"
#include "support/XmlTreeDepth.h"
#include "updater/catalogue/CatalogueParseError.h"

#include <gtest/gtest.h>
#include <random>
#include <string>

namespace
{
    // Repeats the opening tag without closing it, so nested (3) is "<a><a><a>" and each repeat
    // adds one level.
    juce::String nested (int depth, const juce::String& open = "<a>")
    {
        return juce::String::repeatedString (open, depth);
    }

    // Each message is compared exactly, so any change to the screen's wording must be made here
    // too.
    const std::string entities = "The targets file declares XML entities, which are not supported";
    const std::string tooDeep = "The targets file nests elements more than 16 levels deep";
    const std::string cutReference = "The targets file ends inside a character reference";
    const std::string markupEntity = "The targets file contains an invalid entity reference";
    const std::string internalDtd = "The targets file declares its own document type definitions, which are not supported";
    const std::string strayAmpersand = "The targets file contains an '&' that starts no entity reference";
    const std::string invalidCharacter = "The targets file contains a character reference to an invalid character";
    const std::string endlessLoop = "The targets file has text right after a processing instruction, which cannot be read";
    const std::string tooManyNames = "The targets file uses more than 1024 different element and attribute names";

    // Gathered in a std::string: a juce::String grows by exactly each piece.

    /** count attributes named prefix0, prefix1, ... */
    juce::String numberedAttributes (int count, const std::string& prefix = "a")
    {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += " " + prefix + std::to_string (i) + "=''";
        return text;
    }

    juce::String numberedElements (int count)
    {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += "<e" + std::to_string (i) + "/>";
        return text;
    }
}

//==============================================================================
// Each of these crashes or misreads memory in the XML reader when it gets them.
TEST (XmlDocumentScreen, HostileCataloguesAreRefusedBeforeParsing)
{
    struct Case { const char* name; juce::String text; std::string error; };

    // Entities are refused even in lower case. A '/>' or '<!--' inside a quoted value ends no
    // element and opens no comment, so the nesting behind it still counts. 4295022592 minus 2^32
    // is 55296, which is 0xD800, so the wrapped decimal code lands on a surrogate like 57343
    // (0xDFFF) does.
    const Case cases[] = {
        { "self-referencing entity", "<!DOCTYPE Config [<!ENTITY b \"&;b;\">]><Config>&b;</Config>", entities },
        { "entity in lower case", "<!DOCTYPE Config [<!entity b \"&;b;\">]><Config>&b;</Config>", entities },
        { "entity expansion bomb",
          "<!DOCTYPE Config [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">"
          "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">]><Config Name=\"&c;\"/>", entities },
        { "nested elements", nested (100000), tooDeep },
        { "nested catalogue elements", "<Config>" + nested (100000, "<Brand>"), tooDeep },
        { "nested self-closing chain", "<Config>" + nested (50000, "<a x='/>'>"), tooDeep },
        { "nesting behind a quoted comment opener", "<Config x=\"<!--\">" + nested (50000) + "-->", tooDeep },
        { "nesting inside an entity's markup", "<Config>&" + nested (50000) + ";</Config>", markupEntity },
        { "cut hexadecimal reference in text", "<Config>&#x", cutReference },
        { "cut hexadecimal reference in a value", "<Config Name=\"&#x", cutReference },
        { "cut hexadecimal reference after digits", "<Config>&#x4F", cutReference },
        { "internal definitions searched per reference",
          "<!DOCTYPE Config [" + juce::String::repeatedString ("a ", 100000) + "]><Config>"
            + juce::String::repeatedString ("&a;", 100000) + "</Config>", internalDtd },
        { "ampersands searching for a semicolon", "<Config>" + juce::String::repeatedString ("& ", 400000) + "</Config>", strayAmpersand },
        { "surrogate by hexadecimal reference", "<Config Name=\"&#xD800;\"/>", invalidCharacter },
        { "surrogate by decimal reference", "<Config>&#57343;</Config>", invalidCharacter },
        { "code above U+10FFFF", "<Config Name='&#x110000;'/>", invalidCharacter },
        { "largest hexadecimal code", "<Config>&#xFFFFFFFF;</Config>", invalidCharacter },
        { "decimal code that wraps to 32 bits", "<Config>&#4295022592;</Config>", invalidCharacter },
        { "non-digits read as decimal digits", "<Config>&#9zzzzz;</Config>", invalidCharacter },
        { "text after a processing instruction", "<Config><?x?>a</Config>", endlessLoop },
        { "text after comment and instruction", "<Config> <!-- c --><?x?> <!-- d -->a</Config>", endlessLoop },
        { "many different attribute names", "<Config" + numberedAttributes (100000) + "/>", tooManyNames },
        { "many different element names", "<Config>" + numberedElements (100000) + "</Config>", tooManyNames },
    };

    // Every case runs even if one fails, and its name labels the failure.
    for (auto& c : cases)
        EXPECT_EQ (parseError (c.text), c.error) << c.name;
}

TEST (XmlDocumentScreen, NestingUpToTheBoundIsLeftToTheReader)
{
    // Sixteen levels pass the screen and reach the reader, which then rejects the root for not
    // being Config. Seventeen levels are stopped with tooDeep before the reader runs.
    const auto withinBound = nested (16) + juce::String::repeatedString ("</a>", 16);
    const auto overBound = nested (17) + juce::String::repeatedString ("</a>", 17);

    EXPECT_EQ (parseError (withinBound), "Invalid element encountered. Expecting Config");
    EXPECT_EQ (parseError (overBound), tooDeep);
}

// The document element's name and 1023 others make 1024. Names count once
// however often they are used, and in any case that they are written.
TEST (XmlDocumentScreen, DifferentNamesUpToTheBoundAreLeftToTheReader)
{
    struct Case { const char* name; juce::String text; bool refused; };

    // 1023 attributes plus Config make 1024 and pass, while 1024 attributes refuse. Likewise 1000
    // attributes, 23 elements and Config total 1024. With a0..a599 and A0..A422 the total is 600 +
    // 423 + 1 = 1024, so names in different letter case are counted apart.
    const Case cases[] = {
        { "1024 names", "<Config" + numberedAttributes (1023) + "/>", false },
        { "1025 names", "<Config" + numberedAttributes (1024) + "/>", true },
        { "attributes and elements together",
          "<Config" + numberedAttributes (1000) + ">" + numberedElements (23) + "</Config>", false },
        { "one more element", "<Config" + numberedAttributes (1000) + ">" + numberedElements (24) + "</Config>", true },
        { "one name used often", "<Config" + juce::String::repeatedString (" x=''", 100000) + "/>", false },
        { "names in two cases", "<Config" + numberedAttributes (600, "a") + numberedAttributes (423, "A") + "/>", false },
        { "names in two cases, one more", "<Config" + numberedAttributes (600, "a") + numberedAttributes (424, "A") + "/>", true },
    };

    // Calls the screen directly with the same bound of 16 that parseError applies, and expects
    // either the names message or nothing.
    for (auto& c : cases)
        EXPECT_EQ (XmlDocumentScreen::findHazard (c.text, 16), c.refused ? juce::String (tooManyNames) : juce::String())
            << c.name;
}

TEST (XmlDocumentScreen, HarmlessLookalikesPass)
{
    // Each text only looks like a hazard. A DOCTYPE without an internal subset passes, as do a
    // lone '&' inside an attribute value and unknown named references. The code points just
    // outside the surrogate range and up to 0x10FFFF (1114111) pass, as do '&#0;' and '&#x;'. Tags
    // inside comments, CDATA and instructions pass, and whitespace or trailing text after an
    // instruction outside the root passes.
    const juce::String texts[] = {
        "<!DOCTYPE Config><Config/>",
        "<!DOCTYPE Config SYSTEM \"config.dtd\"><Config/>",
        "<Config Name='a & b'>a &amp; b;</Config>",
        "<Config Note=\"&#x41;&#65;&amp;&unknown;\">&#x3C;&lt;&#60;&name;</Config>",
        "<Config Note='&#xD7FF;&#xE000;&#x10FFFF;&#1114111;&#0;&#x;'/>",
        "<Config><!-- <a><a><a> --><![CDATA[<a><a><a>]]><?pi <a><a>?></Config>",
        "<Config Name='ENTITY'/>",
        "<Config><?x?><Brand/><?y?> </Config><?z?>trailing",
    };

    for (auto& text : texts)
        EXPECT_EQ (XmlDocumentScreen::findHazard (text, 16), "") << text;
}

//==============================================================================
namespace
{
    /** Builds documents out of the pieces where a reader and a simple tag counter
        part ways: quotes, comments, CDATA, processing instructions, entities,
        unquoted values, spaces after '<'. */
    class QuirkyDocuments
    {
    public:
        // std::mt19937 is deterministic, so a fixed seed yields the same document sequence on
        // every run.
        explicit QuirkyDocuments (unsigned seed) : random (seed) {}

        juce::String next()
        {
            juce::String text;

            // One document in three gets an XML declaration. One in four gets a DOCTYPE whose
            // '<x>' must not count as a level.
            if (pick (3) == 0)
                text << "<?xml version=\"1.0\"?>";

            if (pick (4) == 0)
                text << "<!DOCTYPE r <x> >";

            element (text, 0);
            return text;
        }

    private:
        // Uniform in 0..n-1, so pick (4) == 0 happens about a quarter of the time.
        int pick (int n)    { return std::uniform_int_distribution<int> (0, n - 1) (random); }

        void element (juce::String& text, int depth)
        {
            static const char* const names[] = { "a", "b", "Config", "x.y", "n-1", "_" };
            // The names include '.', '-' and '_', which a tag counter has to accept as name
            // characters.
            const juce::String name = names[pick (6)];

            text << (pick (5) == 0 ? "< " : "<") << name;

            // Writes zero to two attributes.
            for (int i = pick (3); --i >= 0;)
                text << attribute();

            // Beyond depth 12 every element closes at once, which keeps trees to at most 14
            // levels. One time in six the element instead ends with an unquoted value and '>' and
            // is never closed, so the result may be unreadable. The test skips documents like
            // that.
            if (pick (4) == 0 || depth > 12)
            {
                text << (pick (6) == 0 ? " x=y>" : "/>");
                return;
            }

            text << ">";

            // Writes zero to three children. Two choices in five add an element, one adds only
            // content, and two add content followed by an element.
            for (int i = pick (4); --i >= 0;)
            {
                switch (pick (5))
                {
                    case 0:  element (text, depth + 1); break;
                    case 1:  element (text, depth + 1); break;
                    case 2:  text << content(); break;
                    default: text << content(); element (text, depth + 1); break;
                }
            }

            text << "</" << name << ">";
        }

        juce::String attribute()
        {
            // These values hide '/>', '>' and '<!--' in quotes, put a comment before an attribute,
            // mix quote kinds, and use an undeclared entity.
            static const char* const attributes[] = {
                " v=\"1\"", " v='/>'", " v=\">\"", " v = \"<!--\"", " v='&amp;&#x3E;'", " v=\"&lt;b&gt;\"",
                " <!-- c --> v='2'", " v=\"a'b\"", " v='a\"b'", " v=\"&q;\"",
            };

            return attributes[pick (10)];
        }

        juce::String content()
        {
            static const char* const pieces[] = {
                "text", " ", "\n\t", "<!-- <a><b> -->", "<!--</a>-->", "<![CDATA[<a><b></b>]]>", "<?pi <a> ?>",
                "&amp;", "&lt;a&gt;", "&#60;", "&#x3C;b", "&name;", "a > b", "'\"", "/>",
            };

            return pieces[pick (15)];
        }

        // Every pick draws from this one engine, so the order of calls fixes each document.
        std::mt19937 random;
    };
}

TEST (XmlDocumentScreen, NestingCountAgreesWithTheReader)
{
    QuirkyDocuments documents (20240601);
    int parsed = 0;

    for (int i = 0; i < 3000; ++i)
    {
        const auto text = documents.next();

        // The reader would not come back from these.
        if (XmlDocumentScreen::findHazard (text, 1000).isNotEmpty())
            continue;

        // The limit of 1000 is far above the generator's depth, so the count is never cut short.
        const auto measured = XmlDocumentScreen::measureNesting (text, 1000);

        juce::XmlDocument document (text);

        // Texts the reader rejects give no root and are left out of the comparison.
        if (const auto root = document.getDocumentElement())
        {
            ++parsed;
            // Stops at the first mismatch and prints the document that caused it.
            ASSERT_EQ (measured, xmlTreeDepth (*root)) << text;
        }
    }

    // Most of the documents must have been read, or the comparison proves little.
    EXPECT_GT (parsed, 1500);
}

TEST (XmlDocumentScreen, NestingCountStopsJustPastTheLimit)
{
    // Counting stops one level past the limit: 5000 levels measure 17 with a limit of 16. A
    // shallower text gives its true depth, and an empty text gives 0.
    EXPECT_EQ (XmlDocumentScreen::measureNesting (nested (5000), 16), 17);
    EXPECT_EQ (XmlDocumentScreen::measureNesting (nested (6), 16), 6);
    EXPECT_EQ (XmlDocumentScreen::measureNesting ("", 16), 0);
}
