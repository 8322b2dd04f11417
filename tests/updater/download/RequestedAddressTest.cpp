// The address a download or a link asks for is the text JUCE's URL class
// makes of it, to the byte, for every address.

#include "download/RequestedAddress.h"
#include "support/AssertionLog.h"
#include "support/JuceGTest.h"

#include <gtest/gtest.h>
#include <random>

namespace
{
    struct Texts
    {
        juce::String requested, withoutQuery;

        bool operator== (const Texts& other) const    { return requested == other.requested && withoutQuery == other.withoutQuery; }
    };

    void PrintTo (const Texts& t, std::ostream* os)
    {
        *os << '"' << t.requested.toStdString() << "\" and \"" << t.withoutQuery.toStdString() << '"';
    }

    /** JUCE asserts on unescaped bytes that are no UTF-8; those reports are its own. */
    Texts parsedByJuce (const juce::String& address)
    {
        AssertionLog juceAssertions;
        const juce::URL url (address);
        return { url.toString (true), url.toString (false) };
    }

    /** Made here, where nothing may report an assertion. */
    Texts madeHere (const juce::String& address)
    {
        AssertionLog assertions;
        Texts texts { RequestedAddress::of (address), RequestedAddress::withoutQuery (address) };
        EXPECT_EQ (assertions.count(), 0) << address;
        return texts;
    }
}

TEST (RequestedAddress, IsTheTextJuceMakesOfTheAddress)
{
    struct Case { const char* address; const char* requested; };

    const Case cases[] = {
        { "", "" },
        { "http://h/a", "http://h/a" },
        { "http://h/a b/\xc3\xa9+%41", "http://h/a b/\xc3\xa9+%41" },          // before the query, as written
        { "http://h/a?x=1&y=2", "http://h/a?x=1&y=2" },
        { "http://h/a?", "http://h/a?" },
        { "http://h/a?&", "http://h/a?&" },
        { "http://h/a?=", "http://h/a?" },
        { "http://h/a?a&b=c", "http://h/a?b=c" },                              // no '=', one later: dropped
        { "http://h/a?a=1&&b=2", "http://h/a?a=1&b=2" },
        { "http://h/a?a=1&b&c", "http://h/a?a=1&b&c" },                        // no '=' later: kept
        { "http://h/a?a&b=1&c", "http://h/a?b=1&c" },
        { "http://h/a?x=&y", "http://h/a?x&y" },                               // empty value: no '='
        { "http://h/a?x=1=2&y==", "http://h/a?x=1%3D2&y=%3D" },
        { "http://h/a?q?r=s", "http://h/a?q%3Fr=s" },
        { "http://h/a?x=a+b%20c&%2B=%2b", "http://h/a?x=a%20b%20c&%2B=%2B" },
        { "http://h/a?x=%2541", "http://h/a?x=%2541" },                        // decoded once only
        { "http://h/a?x=%4&y=%zz&z=%", "http://h/a?x=%254&y=%25zz&z=%25" },
        { "http://h/a?x=%00y&y=a%00b&%00=1", "http://h/a?x&y=a&=1" },          // a NUL ends the text
        { "http://h/a?x=%C3%A9&y=\xc3\xa9&z=%F0%9F%98%80", "http://h/a?x=%C3%A9&y=%C3%A9&z=%F0%9F%98%80" },
        { "http://h/a?x=%FF&y=%e9", "http://h/a?x=%FF&y=%E9" },
        { "http://h/a?x=%C0%80z&y=%80&z=2", "http://h/a?x=&y=&z=2" },          // JUCE reads these bytes as a NUL
        { "http://h/a?x=%C1%81z", "http://h/a?x=%C1%81" },                     // read as one byte of text, so one goes
        { "http://h/a?_-.~()!*'$,;:@/", "http://h/a?_-.~()%21%2A%27%24%2C%3B%3A%40%2F" },
        { "http://h/a#frag", "http://h/a#frag" },
        { "http://h/a#", "http://h/a" },
        { "http://h/a#%00", "http://h/a" },
        { "http://h/a#b#c+d", "http://h/a#b%23c%20d" },
        { "http://h/a?x=1#f", "http://h/a?x=1#f" },
        { "http://h/a#f?x=1&y", "http://h/a#f%3Fx%3D1%26y" },                  // a '?' after the '#' is the fragment's
        { "?x=1", "?x=1" },
        { "#", "" },
    };

    for (const auto& c : cases)
    {
        const auto address = juce::String::fromUTF8 (c.address);
        const auto ours = madeHere (address);
        EXPECT_EQ (ours.requested, juce::String::fromUTF8 (c.requested)) << c.address;
        EXPECT_EQ (ours, parsedByJuce (address)) << c.address;
    }
}

TEST (RequestedAddress, AgreesWithJuceOnRandomAddresses)
{
    // Mostly the characters that JUCE's parse treats apart, in every order.
    const char* const pieces[] = {
        "?", "?", "&", "&", "&", "=", "=", "=", "%", "%", "%", "#", "#", "+", " ", "/", ":",
        "0", "2", "4", "8", "9", "a", "c", "e", "f", "A", "B", "C", "D", "F",
        "x", "z", "G", ".", "~", "(", ")", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\xc2\x80"
    };

    std::mt19937 random (20240607);
    std::uniform_int_distribution<size_t> pick (0, std::size (pieces) - 1);
    std::uniform_int_distribution<int> length (0, 24);

    for (int i = 0; i < 20000; ++i)
    {
        std::string bytes;

        for (int n = length (random); --n >= 0;)
            bytes += pieces[pick (random)];

        const auto address = juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
        ASSERT_EQ (madeHere (address), parsedByJuce (address)) << bytes;
    }
}
