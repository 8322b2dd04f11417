/*
 * Pins StrictUtf8's acceptance rule with a table of named byte strings, each run through both
 * isValid and decode. It also checks the NUL-terminated decode overload and isScalarValue. The
 * valid half of the table covers the boundary characters of each sequence length. The invalid half
 * covers NUL bytes, overlong forms, surrogates, values above the highest code point, bad lead
 * bytes and sequences cut short. isValid and decode must agree on every entry, and a decoded text
 * must give back its input byte for byte.
 */
#include "support/JuceGTest.h"
#include "text/StrictUtf8.h"

#include <gtest/gtest.h>
#include <string>

namespace
{
    // One table entry; the name becomes the test's suffix.
    struct Utf8Case
    {
        const char* name;
        // A std::string, so entries can hold embedded NUL bytes.
        std::string bytes;
        bool valid;
    };

    // Lets gtest print a case by its name instead of dumping its bytes.
    void PrintTo (const Utf8Case& c, std::ostream* os)    { *os << c.name; }

    // A NUL byte is refused as well as its overlong forms, while the byte order mark is accepted
    // and kept as an ordinary character.
    const Utf8Case utf8Cases[] = {
        { "Empty",                      "",                         true },
        { "Ascii",                      "<Config/>",                true },
        { "TwoByte",                    "\xc3\xa9",                 true },     // U+00E9
        { "ThreeByte",                  "\xe2\x82\xac",             true },     // U+20AC
        { "FourByte",                   "\xf0\x9f\x8e\xb8",         true },     // U+1F3B8
        { "SmallestTwoByte",            "\xc2\x80",                 true },
        { "SmallestThreeByte",          "\xe0\xa0\x80",             true },
        { "SmallestFourByte",           "\xf0\x90\x80\x80",         true },
        { "LastBeforeSurrogates",       "\xed\x9f\xbf",             true },     // U+D7FF
        { "FirstAfterSurrogates",       "\xee\x80\x80",             true },     // U+E000
        { "HighestCodePoint",           "\xf4\x8f\xbf\xbf",         true },     // U+10FFFF
        { "ByteOrderMarkIsACharacter",  "\xef\xbb\xbf<a/>",         true },
        { "MixedText",                  "J\xc3\xa9r\xc3\xb4me \xe2\x82\xac 5", true },

        { "NulByte",                    std::string ("a\0b", 3),    false },
        { "NulAtTheEnd",                std::string ("ab\0", 3),    false },
        { "OverlongNulTwoBytes",        "\xc0\x80",                 false },
        { "OverlongNulThreeBytes",      "\xe0\x80\x80",             false },
        { "OverlongNulFourBytes",       "\xf0\x80\x80\x80",         false },
        { "OverlongSlashC1",            "\xc1\xbf",                 false },
        { "OverlongThreeByte",          "\xe0\x9f\xbf",             false },
        { "OverlongFourByte",           "\xf0\x8f\xbf\xbf",         false },
        { "FirstSurrogate",             "\xed\xa0\x80",             false },    // U+D800
        { "LastSurrogate",              "\xed\xbf\xbf",             false },    // U+DFFF
        { "AboveHighestCodePoint",      "\xf4\x90\x80\x80",         false },    // U+110000
        { "LeadByteF5",                 "\xf5\x80\x80\x80",         false },
        { "LeadByteF8",                 "\xf8\x88\x80\x80\x80",     false },
        { "LeadByteFF",                 "<a>\xff",                  false },
        { "LoneContinuation",           "a\x80",                    false },
        { "ContinuationMissing",        "\xc3(",                    false },
        { "CutTwoByteAtTheEnd",         "abc\xc3",                  false },
        { "CutThreeByteAtTheEnd",       "abc\xe2\x82",              false },
        { "CutFourByteAtTheEnd",        "abc\xf0\x9f\x8e",          false },
        { "CutSequenceBeforeText",      "\xe2\x82" "abc",           false },
        { "OverlongNulAfterMark",       "\xef\xbb\xbf\xc0\x80<Config/>", false },
    };
}

class StrictUtf8Cases : public testing::TestWithParam<Utf8Case> {};

TEST_P (StrictUtf8Cases, AcceptsOnlyCompleteShortestFormsOfScalarValues)
{
    const auto& c = GetParam();
    // The size is passed explicitly so embedded NUL bytes reach the checker instead of ending the
    // text.
    EXPECT_EQ (StrictUtf8::isValid (c.bytes.data(), c.bytes.size()), c.valid);

    const auto text = StrictUtf8::decode (c.bytes.data(), c.bytes.size());
    // Stops the test when decode's verdict differs from the expected one, before its result is
    // compared.
    ASSERT_EQ (text.has_value(), c.valid);

    // A text that is let through carries exactly the bytes it was made from.
    if (text.has_value())
    {
        // Comparing the bytes shows any replacement or change of bytes made while decoding.
        EXPECT_EQ (text->toStdString(), c.bytes);
    }
}

// The lambda turns each case's name into the test's suffix, so the names must be unique and made
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P (Bytes, StrictUtf8Cases, testing::ValuesIn (utf8Cases),
                          [] (const testing::TestParamInfo<Utf8Case>& info) { return std::string (info.param.name); });

TEST (StrictUtf8, NulTerminatedTexts)
{
    // This overload reads up to the terminating NUL; value_or gives "?" so a refusal shows as a
    // mismatch instead of an empty optional being read.
    EXPECT_JSTR (juce::CharPointer_UTF8 ("Unexpected end of file encoutered \xe2\x82\xac"),
                 StrictUtf8::decode ("Unexpected end of file encoutered \xe2\x82\xac").value_or ("?"));
    // A sequence cut short by the terminating NUL is refused just as one cut short by the end of a
    // sized buffer.
    EXPECT_FALSE (StrictUtf8::decode ("broken \xc3").has_value());
    // A null pointer gives an empty optional.
    EXPECT_FALSE (StrictUtf8::decode (nullptr).has_value());
}

TEST (StrictUtf8, ScalarValues)
{
    // Code point 0 counts as a scalar value although the decoders refuse a NUL byte, so that
    // refusal comes from the decoders, not from isScalarValue. 0xffffffff checks the far end of
    // the range.
    const struct { juce::uint32 codePoint; bool scalar; } cases[] = {
        { 0, true }, { 0x41, true }, { 0xd7ff, true }, { 0xd800, false }, { 0xdfff, false },
        { 0xe000, true }, { 0xfffe, true }, { 0x10ffff, true }, { 0x110000, false }, { 0xffffffff, false },
    };

    for (auto& c : cases)
        EXPECT_EQ (StrictUtf8::isScalarValue (c.codePoint), c.scalar) << std::hex << c.codePoint;
}
