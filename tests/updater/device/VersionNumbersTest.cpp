// The numbers of a version text are read as the C library's sscanf reads them
// with "%d.%d" and then "%X%d"; the reading itself stops where the numbers end.

#include "device/VersionNumbers.h"
#include "support/JuceGTest.h"

#include <cstdio>

namespace
{

/** The reading as sscanf does it: what VersionNumbers::read must equal. */
VersionNumbers readWithSscanf (const juce::String& text)
{
    const char* utf8 = text.toRawUTF8();
    VersionNumbers numbers;
    int major = 0, minor = 0;
    const int numRead = std::sscanf (utf8, "%d.%d", &major, &minor);

    if (numRead >= 1)
        numbers.major = major;

    if (numRead == 2)
        numbers.minor = minor;

    if (numRead == 1)
    {
        unsigned int hexMajor = 0;
        int decimalMinor = 0;
        const int numReadAgain = std::sscanf (utf8, "%X%d", &hexMajor, &decimalMinor);

        if (numReadAgain >= 1)
            numbers.major = (int) hexMajor;

        if (numReadAgain == 2)
            numbers.minor = decimalMinor;
    }

    return numbers;
}

std::string shown (const juce::String& text)
{
    juce::String escaped;

    for (auto c : text)
        escaped << (c >= 0x20 && c < 0x7f ? juce::String::charToString (c)
                                          : "\\u" + juce::String::toHexString ((int) c).paddedLeft ('0', 4));

    return "'" + escaped.toStdString() + "'";
}

testing::AssertionResult readsAsSscanf (const juce::String& text)
{
    const auto expected = readWithSscanf (text);
    const auto actual = VersionNumbers::read (text);

    if (actual.major == expected.major && actual.minor == expected.minor)
        return testing::AssertionSuccess();

    return testing::AssertionFailure() << shown (text) << " reads as " << actual.major << ", " << actual.minor
                                       << " where sscanf reads " << expected.major << ", " << expected.minor;
}

struct ReadingCase
{
    const char* text;
    int major;
    int minor;
};

void PrintTo (const ReadingCase& c, std::ostream* os)    { *os << shown (juce::String::fromUTF8 (c.text)); }

class VersionReading : public testing::TestWithParam<ReadingCase> {};

} // namespace

TEST_P (VersionReading, GivesTheNumbersThatSscanfGives)
{
    const auto& c = GetParam();
    const auto text = juce::String::fromUTF8 (c.text);
    const auto numbers = VersionNumbers::read (text);

    EXPECT_EQ (c.major, numbers.major);
    EXPECT_EQ (c.minor, numbers.minor);
    EXPECT_TRUE (readsAsSscanf (text));
}

INSTANTIATE_TEST_SUITE_P (Version, VersionReading, testing::Values (
    // As formatVersion writes them; a text that starts with a letter has no
    // number, and the hexadecimal reading takes every hexadecimal digit.
    ReadingCase { "1.5", 1, 5 },
    ReadingCase { "2.05", 2, 5 },
    ReadingCase { "9.99", 9, 99 },
    ReadingCase { "A5", 0, 0 },
    ReadingCase { "1F42", 0x1F42, 0 },
    // White space, signs and what follows the numbers.
    ReadingCase { "", 0, 0 },
    ReadingCase { " \t\n\v\f\r", 0, 0 },
    ReadingCase { " \t\n\v\f\r3.4", 3, 4 },
    ReadingCase { "1.\v5", 1, 5 },
    ReadingCase { "1. -5", 1, -5 },
    ReadingCase { "1.+5", 1, 5 },
    ReadingCase { "-3.2", -3, 2 },
    ReadingCase { "+3.2", 3, 2 },
    ReadingCase { "1.5 beta", 1, 5 },
    ReadingCase { "1.5.7", 1, 5 },
    ReadingCase { "\xc2\xa0" "1.2", 0, 0 },     // no-break space is no white space here
    ReadingCase { "1\xc2\xa0" "2", 1, 0 },
    // Partial matches: a major alone is read again with a hexadecimal major.
    ReadingCase { "1 .5", 1, 0 },
    ReadingCase { "1.", 1, 0 },
    ReadingCase { "1.-", 1, 0 },
    ReadingCase { "1.x", 1, 0 },
    ReadingCase { "12", 18, 0 },
    ReadingCase { "1a2", 418, 0 },
    ReadingCase { "1 2", 1, 2 },
    ReadingCase { "10g3", 16, 0 },
    ReadingCase { "-5", -5, 0 },
    ReadingCase { "0x", 0, 0 },
    ReadingCase { "0xg1", 0, 0 },
    ReadingCase { "0x1 2", 1, 2 },
    ReadingCase { "-0x 7", 0, 7 },
    ReadingCase { "0X1f-3", 31, -3 },
    ReadingCase { "0xx", 0, 0 },
    // No number at the start.
    ReadingCase { "v1.2", 0, 0 },
    ReadingCase { "A.5", 0, 0 },
    ReadingCase { ".5", 0, 0 },
    ReadingCase { "+-1", 0, 0 },
    ReadingCase { "--1", 0, 0 },
    ReadingCase { "- 1", 0, 0 }));

TEST (VersionReading, NumbersBeyondTheRangeOfIntAndLongReadAsSscanfReadsThem)
{
    // What these give depends on the width of long, so each is held to this
    // platform's sscanf.
    for (auto* text : { "2147483647.2147483647", "2147483648.2147483648", "-2147483648.-2147483649",
                        "4294967297.1", "-2147483649.3", "99999999999.5", "99999999999", "-99999999999",
                        "9223372036854775807.1", "9223372036854775808.1", "-9223372036854775808.1",
                        "-9223372036854775809.1", "18446744073709551615", "18446744073709551616",
                        "-18446744073709551616", "99999999999999999999999.5", "-99999999999999999999999.5",
                        "1.99999999999999999999999", "FFFFFFFFF", "1FFFFFFFFFFFFFFFFFFFF", "-1FFFFFFFFFFFFFFFFFFFF",
                        "0x1FFFFFFFFFFFFFFFF7" })
    {
        EXPECT_TRUE (readsAsSscanf (text));
    }
}

TEST (VersionReading, RandomShortTextsReadAsSscanfReadsThem)
{
    // Pieces that every part of the reading reacts to, and some it passes over.
    const char* const pieces[] = { "0", "1", "2", "5", "7", "9", "9", "0", ".", ".", "+", "-", " ", "\t", "\n", "\v",
                                   "\f", "\r", "x", "X", "a", "c", "f", "A", "E", "F", "g", "Z", "\xc2\xa0",
                                   "\xe2\x80\x83", "\xc3\xa9" };
    juce::Random random (20240611);

    for (int i = 0; i < 50000; ++i)
    {
        juce::String text;
        const int length = random.nextInt (13);

        for (int j = 0; j < length; ++j)
            text += juce::String::fromUTF8 (pieces[random.nextInt ((int) juce::numElementsInArray (pieces))]);

        ASSERT_TRUE (readsAsSscanf (text));
    }
}

TEST (VersionReading, WhatFollowsTheNumbersDoesNotChangeThem)
{
    const auto tail = juce::String::repeatedString ("x", 100000);

    for (auto* version : { "1.5", "12", "A5", "0x", "3.", "" })
    {
        const auto numbers = VersionNumbers::read (juce::String (version) + tail);
        const auto alone = VersionNumbers::read (juce::String (version) + "x");

        EXPECT_EQ (alone.major, numbers.major) << version;
        EXPECT_EQ (alone.minor, numbers.minor) << version;
        EXPECT_TRUE (readsAsSscanf (juce::String (version) + tail)) << version;
    }
}
