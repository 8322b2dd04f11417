/*
 * Checks the catalogue reader, which turns a document of Config, Brand, Family and Product
 * elements, with their Revisions and Ports, into an UpdateTargetsInfo holding one flat list of
 * products. One test reads a fixture file and checks every field. A value-parameterised suite runs
 * DocumentCase records: a case either gives the exact exception text, obtained through parseError,
 * or a check that runs on the parsed result. The number cases are built by a function when the
 * suite is registered. The remaining tests cover decoding bytes and failure handling: the
 * byte-order mark, failure texts, exception copies, partial results, and bytes that are not strict
 * UTF-8.
 */
#include "catalogue/CatalogueReader.h"
#include "support/JuceGTest.h"
#include "updater/catalogue/CatalogueParseError.h"

#include <gtest/gtest.h>
#include <functional>

namespace
{
    // Loads a file from the CATALOGUE_FIXTURES directory as text; juce gives an empty string when
    // the file cannot be read, and the parse then fails.
    juce::String fixture (const char* name)
    {
        return juce::File (CATALOGUE_FIXTURES).getChildFile (name).loadFileAsString();
    }

    // Wraps product XML in one Brand and one Family, so a case only writes what it tests. The
    // attribute strings are pasted verbatim into the start tags, and an empty one gives "<Brand
    // >", which is still well-formed.
    juce::String oneProduct (const juce::String& productXml, const juce::String& familyAttributes = {},
                             const juce::String& brandAttributes = {})
    {
        return "<Config><Brand " + brandAttributes + "><Family " + familyAttributes + ">"
                 + productXml + "</Family></Brand></Config>";
    }

    // All five texts are compared, so an attribute the document leaves out must come back as an
    // empty string.
    void expectRevision (const RevisionInfo& r, const char* version, const char* date, const char* image,
                         const char* notes, const char* post)
    {
        EXPECT_EQ (r.Version, version);
        EXPECT_EQ (r.ReleaseDate, date);
        EXPECT_EQ (r.ImageUrl, image);
        EXPECT_EQ (r.ReleaseNotesUrl, notes);
        EXPECT_EQ (r.SpecialPostInstructions, post);
    }
}

//==============================================================================
TEST (CatalogueReader, FullCatalogueFillsEveryField)
{
    const auto targets = CatalogueReader::parseTargetsInfo (fixture ("UpdateTargets.xml"));
    // The products appear in the order of the document, across brands and families.
    ASSERT_EQ (targets->Products.size(), 5);

    const auto& drift = *targets->Products[0];
    EXPECT_EQ (drift.Name, "Marlo Drift");
    EXPECT_EQ (drift.ProductID, 0x2a);
    // The update id may differ from the product id (0x6a against 0x2a); the other products show it
    // equal to ProductID.
    EXPECT_EQ (drift.UpdateProductID, 0x6a);
    EXPECT_EQ (drift.FamilyID, 0x12);
    EXPECT_EQ (drift.Brand, 1);
    EXPECT_EQ (drift.SpecialPreInstructions, "Hold the left footswitch while connecting the cable.");
    ASSERT_EQ (drift.Revisions.size(), 2);
    expectRevision (*drift.Revisions[0], "1.0.3", "2011-03-14", "http://updates.example.invalid/drift/1.0.3.bin",
                    "http://updates.example.invalid/drift/1.0.3.html", "Restore the factory presets now.");
    expectRevision (*drift.Revisions[1], "1.1.0", "2011-09-01", "http://updates.example.invalid/drift/1.1.0.bin", "", "");
    ASSERT_EQ (drift.Ports.size(), 2);
    EXPECT_EQ (drift.Ports[0]->Name, "Drift");
    EXPECT_EQ (drift.Ports[0]->Count, 1);
    EXPECT_EQ (drift.Ports[1]->Name, "USB Audio");
    EXPECT_EQ (drift.Ports[1]->Count, 2);

    const auto& ember = *targets->Products[1];
    EXPECT_EQ (ember.Name, "Marlo Ember");
    EXPECT_EQ (ember.ProductID, 0x2b);
    EXPECT_EQ (ember.UpdateProductID, 0x2b);
    EXPECT_EQ (ember.FamilyID, 0x12);
    EXPECT_EQ (ember.Brand, 1);
    EXPECT_EQ (ember.SpecialPreInstructions, "");
    EXPECT_EQ (ember.Revisions.size(), 0);
    ASSERT_EQ (ember.Ports.size(), 1);
    EXPECT_EQ (ember.Ports[0]->Name, "Ember");
    EXPECT_EQ (ember.Ports[0]->Count, 1);

    const auto& halo = *targets->Products[2];
    EXPECT_EQ (halo.Name, "Quillon Halo");
    EXPECT_EQ (halo.ProductID, 0x17f);
    EXPECT_EQ (halo.UpdateProductID, 0x17f);
    EXPECT_EQ (halo.FamilyID, 0x7f);
    EXPECT_EQ (halo.Brand, 2);
    ASSERT_EQ (halo.Revisions.size(), 1);
    expectRevision (*halo.Revisions[0], "3.2", "March 2012", "http://updates.example.invalid/halo.bin", "", "");
    EXPECT_EQ (halo.Ports.size(), 0);

    // A product with its attributes left out: the name, version and date read "Unspecified", the
    // ids 0x7f, and it still gets one port with an empty name and a count of 1.
    const auto& defaults = *targets->Products[3];
    EXPECT_EQ (defaults.Name, "Unspecified");
    EXPECT_EQ (defaults.ProductID, 0x7f);
    EXPECT_EQ (defaults.UpdateProductID, 0x7f);
    EXPECT_EQ (defaults.FamilyID, 0x7f);
    EXPECT_EQ (defaults.Brand, 2);
    EXPECT_EQ (defaults.SpecialPreInstructions, "");
    ASSERT_EQ (defaults.Revisions.size(), 1);
    expectRevision (*defaults.Revisions[0], "Unspecified", "Unspecified", "", "", "");
    ASSERT_EQ (defaults.Ports.size(), 1);
    EXPECT_EQ (defaults.Ports[0]->Name, "");
    EXPECT_EQ (defaults.Ports[0]->Count, 1);

    const auto& sprite = *targets->Products[4];
    EXPECT_EQ (sprite.Name, "Ostrel Sprite");
    EXPECT_EQ (sprite.ProductID, 0x11);
    EXPECT_EQ (sprite.UpdateProductID, 0x11);
    EXPECT_EQ (sprite.FamilyID, 0x05);
    // A brand name that is not one of the two recognised names gives brand 0.
    EXPECT_EQ (sprite.Brand, 0);
    ASSERT_EQ (sprite.Revisions.size(), 1);
    expectRevision (*sprite.Revisions[0], "2.0", "today", "/srv/sprite.bin", "", "");
}

//==============================================================================
struct DocumentCase
{
    std::string name;
    juce::String document;
    std::string error;                                         // empty: it parses
    // Runs only when the document parses; it may be left empty.
    std::function<void (const UpdateTargetsInfo&)> check;
};

// gtest prints the parameter through this in failure output, so only the case name appears instead
// of the struct's raw bytes.
void PrintTo (const DocumentCase& c, std::ostream* os)    { *os << c.name; }

class CatalogueReaderDocuments : public testing::TestWithParam<DocumentCase> {};

TEST_P (CatalogueReaderDocuments, FollowsTheFormatRules)
{
    const auto& c = GetParam();

    // Error cases compare the exact text and stop, so their check is never run.
    if (! c.error.empty())
    {
        EXPECT_EQ (parseError (c.document), c.error);
        return;
    }

    const auto targets = CatalogueReader::parseTargetsInfo (c.document);
    // ASSERT stops the test before the null result would be dereferenced.
    ASSERT_NE (targets, nullptr);

    if (c.check)
        c.check (*targets);
}

namespace
{
    // The single product of a one-product document; the count is checked again on every call.
    const ProductInfo& only (const UpdateTargetsInfo& t)
    {
        EXPECT_EQ (t.Products.size(), 1);
        return *t.Products[0];
    }

    std::function<void (const UpdateTargetsInfo&)> products (int count)
    {
        return [count] (const UpdateTargetsInfo& t) { EXPECT_EQ (t.Products.size(), count); };
    }

    // The shared start of every wrong-element message. The expected name follows it and is quoted
    // only for Revision, as the cases below show.
    const std::string expecting = "Invalid element encountered. Expecting ";
}

// Element names must match exactly for Config, Brand, Family, Product, Revision and Port, while
// Revisions and Ports match in any case. Text and CDATA inside Config are skipped.
INSTANTIATE_TEST_SUITE_P (Structure, CatalogueReaderDocuments, testing::Values (
    DocumentCase { "EmptyConfig", "<Config/>", "", products (0) },
    DocumentCase { "ConfigWithTextOnly", "<Config>nothing here <![CDATA[<Brand/>]]></Config>", "", products (0) },
    DocumentCase { "EmptyBrandsAndFamilies", "<Config><Brand/><Brand><Family/></Brand></Config>", "", products (0) },
    DocumentCase { "ProductsFlattenedInOrder",
                   "<Config><Brand><Family><Product Name='a'/><Product Name='b'/></Family><Family><Product Name='c'/></Family></Brand>"
                   "<Brand><Family><Product Name='d'/></Family></Brand></Config>", "",
                   [] (const UpdateTargetsInfo& t)
                   {
                       ASSERT_EQ (t.Products.size(), 4);
                       // Joining the four names gives "abcd" only if products are flattened in
                       // document order across families and brands.
                       EXPECT_EQ (t.Products[0]->Name + t.Products[1]->Name + t.Products[2]->Name + t.Products[3]->Name, "abcd");
                   } },
    DocumentCase { "WrongDocumentElement", "<config/>", expecting + "Config", {} },
    DocumentCase { "WrongBrand", "<Config><Brand/><brand/></Config>", expecting + "Brand", {} },
    DocumentCase { "WrongFamily", "<Config><Brand><Familie/></Brand></Config>", expecting + "Family", {} },
    DocumentCase { "WrongProduct", oneProduct ("<PRODUCT/>"), expecting + "Product", {} },
    DocumentCase { "WrongRevisionIsQuoted", oneProduct ("<Product><Revisions><revision/></Revisions></Product>"),
                   expecting + "\"Revision\"", {} },
    DocumentCase { "WrongPortIsNotQuoted", oneProduct ("<Product><Ports><Port/><port/></Ports></Product>"),
                   expecting + "Port", {} },
    DocumentCase { "RevisionsAndPortsInAnyCase",
                   oneProduct ("<Product><REVISIONS><Revision Version='1'/></REVISIONS><ports><Port Name='p'/></ports></Product>"), "",
                   [] (const UpdateTargetsInfo& t)
                   {
                       EXPECT_EQ (only (t).Revisions.size(), 1);
                       EXPECT_EQ (only (t).Ports.size(), 1);
                   } },
    DocumentCase { "OnlyTheFirstRevisionsAndPortsAreRead",
                   oneProduct ("<Product><Revisions><Revision/></Revisions><revisions><bad/></revisions>"
                               "<Ports/><Ports><bad/></Ports></Product>"), "",
                   [] (const UpdateTargetsInfo& t)
                   {
                       // Only the first Revisions and the first Ports element are read, so the
                       // later ones are never checked for bad children. An empty first Ports
                       // leaves zero ports even though a later one exists.
                       EXPECT_EQ (only (t).Revisions.size(), 1);
                       EXPECT_EQ (only (t).Ports.size(), 0);
                   } },
    DocumentCase { "OtherProductChildrenAreIgnored", oneProduct ("<Product><Manual/><Revision/></Product>"), "", products (1) }));

// Attribute names match in any case but their values are kept as written; when a name repeats, the
// first occurrence wins for every record type.
INSTANTIATE_TEST_SUITE_P (Attributes, CatalogueReaderDocuments, testing::Values (
    DocumentCase { "NamesMatchInAnyCase",
                   oneProduct ("<Product NAME='n' productid='12' UpdateProductId='34' specialpreinstructions='pre'>"
                               "<Revisions><Revision VERSION='v' releasedate='d' IMAGEURL='i' releaseNotesUrl='r' specialPOSTinstructions='p'/></Revisions>"
                               "<Ports><Port nAmE='x' COUNT='4'/></Ports></Product>", "familyid='0x21'", "NAME='Quillon'"), "",
                   [] (const UpdateTargetsInfo& t)
                   {
                       auto& p = only (t);
                       EXPECT_EQ (p.Name, "n");
                       EXPECT_EQ (p.ProductID, 0x12);
                       EXPECT_EQ (p.UpdateProductID, 0x34);
                       EXPECT_EQ (p.SpecialPreInstructions, "pre");
                       EXPECT_EQ (p.FamilyID, 0x21);
                       // The brand value must be one of the two recognised names; the one here
                       // gives 2.
                       EXPECT_EQ (p.Brand, 2);
                       expectRevision (*p.Revisions[0], "v", "d", "i", "r", "p");
                       EXPECT_EQ (p.Ports[0]->Name, "x");
                       EXPECT_EQ (p.Ports[0]->Count, 4);
                   } },
    DocumentCase { "PresentEmptyTextsStayEmpty",
                   oneProduct ("<Product Name=''><Revisions><Revision Version='' ReleaseDate=''/></Revisions></Product>"), "",
                   [] (const UpdateTargetsInfo& t)
                   {
                       EXPECT_EQ (only (t).Name, "");
                       expectRevision (*only (t).Revisions[0], "", "", "", "", "");
                   } },
    DocumentCase { "FirstOfRepeatedAttributesWins", oneProduct ("<Product Name='first' name='second'/>"), "",
                   [] (const UpdateTargetsInfo& t) { EXPECT_EQ (only (t).Name, "first"); } },
    DocumentCase { "FirstOfRepeatedAttributesWinsOnEveryRecord",
                   oneProduct ("<Product x='0' name='first' Name='second' NAME='third' ProductID='0x11' productid='0x12'>"
                               "<Revisions><Revision Version='1' version='2' ReleaseDate='d1' ReleaseDate='d2' Version='3'/></Revisions>"
                               "<Ports><Port count='3' y='' Count='5' Name='p' name='q' Name='r'/></Ports></Product>",
                               "FamilyID='0x21' familyid='0x22' FamilyID='0x23'", "name='Marlo' NAME='Quillon' name='x'"), "",
                   [] (const UpdateTargetsInfo& t)
                   {
                       auto& p = only (t);
                       // Among the repeated brand attributes, the first one decides the code,
                       // giving 1.
                       EXPECT_EQ (p.Brand, 1);
                       EXPECT_EQ (p.FamilyID, 0x21);
                       EXPECT_EQ (p.Name, "first");
                       EXPECT_EQ (p.ProductID, 0x11);
                       expectRevision (*p.Revisions[0], "1", "d1", "", "", "");
                       EXPECT_EQ (p.Ports[0]->Count, 3);
                       EXPECT_EQ (p.Ports[0]->Name, "p");
                   } },
    DocumentCase { "EntitiesInValuesAreDecoded", oneProduct ("<Product Name='A &amp; B &lt;2&gt; &#x41;&#66;'/>"), "",
                   [] (const UpdateTargetsInfo& t) { EXPECT_EQ (only (t).Name, "A & B <2> AB"); } }));

namespace
{
    // Expected ids for a product attribute string and a family attribute string.
    struct NumberCase { const char* product; const char* family; int productId; int updateProductId; int familyId; };

    // For example, caseName ("Decimal", "Count='3'") gives "Decimal Count='3'", and an empty
    // attribute string gives "Decimal absent".
    std::string caseName (const std::string& reading, const std::string& attributes)
    {
        return reading + (attributes.empty() ? " absent" : " " + attributes);
    }

    std::vector<DocumentCase> numberCases()
    {
        // Hex rules, traced through the rows. A 0x prefix is optional and characters that are not
        // hex digits are skipped, so '0x1-2 3' gives 0x123. Text with no digits gives 0, and an
        // absent attribute gives 0x7f. FamilyID keeps only the low byte: '17F' gives 0x7f and
        // '0xAbC' gives 0xbc. The value is 32 bits: '123456789' keeps 0x23456789 and 'FFFFFFFF'
        // becomes -1. An empty UpdateProductID falls back to ProductID, but 'q' gives 0.
        const NumberCase cases[] = {
            { "ProductID='0x7F'",                    "FamilyID='0x7F'",   0x7f,  0x7f,  0x7f },
            { "ProductID='7f'",                      "FamilyID='7F'",     0x7f,  0x7f,  0x7f },
            { "ProductID='17F'",                     "FamilyID='17F'",    0x17f, 0x17f, 0x7f },
            { "",                                    "",                  0x7f,  0x7f,  0x7f },
            { "ProductID=''",                        "FamilyID=''",       0,     0,     0    },
            { "ProductID='zz'",                      "FamilyID='-'",      0,     0,     0    },
            { "ProductID='0x1-2 3'",                 "FamilyID='0xAbC'",  0x123, 0x123, 0xbc },
            { "ProductID='0x12' UpdateProductID=''", "",                  0x12,  0x12,  0x7f },
            { "ProductID='0x12' UpdateProductID='q'", "",                 0x12,  0,     0x7f },
            { "ProductID='123456789'",               "",                  0x23456789, 0x23456789, 0x7f },
            { "ProductID='FFFFFFFF'",                "",                  -1,    -1,    0x7f },
        };

        std::vector<DocumentCase> documents;

        for (auto& c : cases)
            documents.push_back ({ caseName ("Hexadecimal", juce::String (c.product + juce::String (" ") + c.family).trim().toStdString()), oneProduct ("<Product " + juce::String (c.product) + "/>", c.family), "",
                                   [c] (const UpdateTargetsInfo& t)
                                   {
                                       SCOPED_TRACE (c.product);
                                       EXPECT_EQ (only (t).ProductID, c.productId);
                                       EXPECT_EQ (only (t).UpdateProductID, c.updateProductId);
                                       EXPECT_EQ (only (t).FamilyID, c.familyId);
                                   } });

        // Decimal rules for Count: absent gives 1 and empty gives 0. Leading whitespace is skipped
        // and reading stops at the first non-digit, so '3a' gives 3. A minus sign is honoured but
        // a plus gives 0. 4294967297 is 2^32 + 1, which wraps to 1 in 32 bits.
        const std::pair<const char*, int> counts[] = {
            { "",                 1 },
            { "Count=''",         0 },
            { "Count='3'",        3 },
            { "Count='3a'",       3 },
            { "Count='  \t12'",   12 },
            { "Count='-2'",       -2 },
            { "Count='+5'",       0 },
            { "Count='x9'",       0 },
            { "Count='4294967297'", 1 },
        };

        for (auto& [attribute, count] : counts)
            documents.push_back ({ caseName ("Decimal", attribute), oneProduct ("<Product><Ports><Port " + juce::String (attribute) + "/></Ports></Product>"), "",
                                   [attribute = attribute, count = count] (const UpdateTargetsInfo& t)
                                   {
                                       SCOPED_TRACE (attribute);
                                       EXPECT_EQ (only (t).Ports[0]->Count, count);
                                   } });

        // The brand value is compared exactly, with no case folding or trimming, while the
        // attribute name matches in any case; every other value, and an absent one, gives 0.
        const std::pair<const char*, int> brands[] = {
            { "Name='Marlo'",    1 },
            { "Name='Quillon'",  2 },
            { "name='Marlo'",    1 },
            { "Name='marlo'",    0 },
            { "Name='QUILLON'",  0 },
            { "Name=' Marlo'",   0 },
            { "Name=''",         0 },
            { "",                0 },
        };

        for (auto& [attribute, code] : brands)
            documents.push_back ({ caseName ("Brand", attribute), oneProduct ("<Product/>", {}, attribute), "",
                                   [attribute = attribute, code = code] (const UpdateTargetsInfo& t)
                                   {
                                       SCOPED_TRACE (attribute);
                                       EXPECT_EQ (only (t).Brand, code);
                                   } });

        return documents;
    }
}

// ValuesIn calls numberCases once, when the suite is registered, and runs each record as its own
// test.
INSTANTIATE_TEST_SUITE_P (Numbers, CatalogueReaderDocuments, testing::ValuesIn (numberCases()));

//==============================================================================
TEST (CatalogueReader, ByteOrderMarkIsSkipped)
{
    const std::string withMark = "\xef\xbb\xbf<Config><Brand Name='Marlo'><Family><Product/></Family></Brand></Config>";
    const juce::MemoryBlock bytes (withMark.data(), withMark.size());
    // decode takes the raw bytes and drops the leading byte-order mark, so the text begins with
    // the Config tag.
    const auto text = CatalogueReader::decode (bytes);

    EXPECT_TRUE (text.startsWith ("<Config>"));
    EXPECT_EQ (CatalogueReader::parseTargetsInfo (text)->Products.size(), 1);
    // The parser also accepts a text that still starts with a single mark; two marks fail, as the
    // next test shows.
    EXPECT_EQ (CatalogueReader::parseTargetsInfo (juce::String::fromUTF8 ("\xef\xbb\xbf<Config/>"))->Products.size(), 0);
}

TEST (CatalogueReader, ParseFailureTextIsNeverEmpty)
{
    // Each of these must throw with a non-empty message: empty or blank text, marks alone or
    // doubled, a declaration or a comment alone, unclosed elements, and malformed attributes.
    const juce::String notCatalogues[] = {
        "",
        "   \n ",
        "plain words",
        juce::String::fromUTF8 ("\xef\xbb\xbf"),
        juce::String::fromUTF8 ("\xef\xbb\xbf" "not xml"),
        juce::String::fromUTF8 ("\xef\xbb\xbf\xef\xbb\xbf<Config/>"),
        "<?xml version='1.0'?>",
        "<!-- only a comment -->",
        "<Config>",
        "<Config><Brand>",
        "<Config attr></Config>",
        "<Config a='unterminated></Config>",
        "<>",
    };

    for (auto& text : notCatalogues)
    {
        const auto error = parseError (text);
        EXPECT_NE (error, "no exception") << text;
        EXPECT_FALSE (error.empty()) << text;
    }
}

TEST (CatalogueReader, ExceptionKeepsItsOwnCopyOfTheText)
{
    std::string text = "Invalid element encountered. Expecting Brand";
    XmlParseException original (text);
    // The source string is overwritten after construction, so the exception must hold its own copy
    // of the text, and so must a copy made from it.
    text.assign (text.size(), '?');

    const XmlParseException copy (original);
    EXPECT_STREQ (copy.what(), "Invalid element encountered. Expecting Brand");
    EXPECT_STREQ (original.what(), "Invalid element encountered. Expecting Brand");
}

TEST (CatalogueReader, FailureDiscardsThePartialCatalogue)
{
    // The leak detector and the sanitizer see anything left behind.
    EXPECT_EQ (parseError (oneProduct ("<Product><Revisions><Revision/><Revision/><Bad/></Revisions></Product><Product/>")),
               expecting + "\"Revision\"");
    // The failure comes after a complete product has been read, at the Oops element where Family
    // is expected.
    EXPECT_EQ (parseError ("<Config><Brand><Family><Product><Ports><Port/></Ports></Product></Family><Oops/></Brand></Config>"),
               expecting + "Family");
}

//==============================================================================
// Bytes that are not strict UTF-8 used to become a juce::String as they were:
// every later walk over such a text ran past its end, and removing a leading
// byte-order mark from one holding an overlong NUL wrote past a heap block.
class CatalogueBytesNotStrictUtf8 : public testing::TestWithParam<const char*> {};

TEST_P (CatalogueBytesNotStrictUtf8, AreAnInvalidFile)
{
    juce::MemoryBlock bytes;
    // ASSERT makes a missing fixture fail here, instead of passing empty bytes on to decode.
    ASSERT_TRUE (juce::File (CATALOGUE_FIXTURES).getChildFile (GetParam()).loadFileAsData (bytes));

    std::string error = "no exception";

    try
    {
        // Both steps sit inside the try, because the rejection may come from decode or from the
        // parse.
        const auto text = CatalogueReader::decode (bytes);
        CatalogueReader::parseTargetsInfo (text);
    }
    catch (const XmlParseException& e)
    {
        error = e.what();
    }

    // Both files must be rejected with this exact message.
    EXPECT_EQ (error, "The targets file is not valid UTF-8 text");
}

// Names each test after its fixture file without the extension, such as ReadPastEnd.
INSTANTIATE_TEST_SUITE_P (Fixtures, CatalogueBytesNotStrictUtf8,
                          testing::Values ("ReadPastEnd.xml", "OverlongNulAfterMark.xml"),
                          [] (const testing::TestParamInfo<const char*>& info)
                          {
                              return juce::File::createFileWithoutCheckingPath (info.param).getFileNameWithoutExtension().toStdString();
                          });
