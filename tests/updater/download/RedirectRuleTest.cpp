/*
 * Checks RedirectRule's two static helpers: staysOnTheWeb decides from a redirect's location
 * whether a download follows it, and refusalText builds the error line shown when it does not. The
 * cases accept http and https in any letter case, relative locations and scheme-relative ones.
 * They also check that refusalText drops control, DEL, tab and non-ASCII characters and keeps at
 * most 200 of the rest, adding "..." when more were cut.
 */
#include "download/RedirectRule.h"
#include "support/JuceGTest.h"

#include <gtest/gtest.h>

TEST (RedirectRule, OnlyWebLocationsAndRelativeOnesAreFollowed)
{
    struct Case { const char* location; bool followed; };

    const Case cases[] = {
        { "http://host/x.bin", true },
        { "HTTPS://host/x.bin", true },
        { "/images/x.bin", true },
        { "x.bin", true },
        { "//other-host/x.bin", true },        // keeps the scheme it came from
        { "x.bin?at=12:00", true },            // a colon after a slash or '?' is no scheme's
        { "ftp://host/x.bin", false },
        { "FTP://host/x.bin", false },
        { "file:///etc/passwd", false },
        { "smb://host/share/x.bin", false },
        { "svn+ssh://host/x.bin", false },
        { "javascript:alert(1)", false },
        { "httpx://host/x.bin", false },
    };

    // Each location is streamed after its assertion, so a failure names the case.
    for (const auto& c : cases)
        EXPECT_EQ (RedirectRule::staysOnTheWeb (c.location), c.followed) << c.location;
}

TEST (RedirectRule, RefusalShowsTheLocationWithoutControlCharactersAndCutShort)
{
    EXPECT_EQ (RedirectRule::refusalText ("ftp://host/x.bin"),
               "Download failed: the server sent the download on to ftp://host/x.bin, which is not a web address");

    // The 500 'y's push the location past 200 kept characters, so it must end cut short; CR, LF
    // and ESC vanish while the "[2J" after the escape stays.
    const auto text = RedirectRule::refusalText ("ftp://host/\r\nx\x1b[2J.bin" + juce::String::repeatedString ("y", 500));

    EXPECT_TRUE (text.contains ("ftp://host/x[2J.binyyy"));
    EXPECT_FALSE (text.containsAnyOf ("\r\n\x1b"));
    // The fixed wording is about 80 characters; with at most 200 kept characters and "..." the
    // whole stays under 300.
    EXPECT_LT (text.length(), 300);
}

TEST (RedirectRule, RefusalShowsTheFirst200PrintableCharacters)
{
    const std::string a200 (200, 'a');
    struct Case { std::string location; std::string shown; };

    const Case cases[] = {
        { "", "" },
        { "a b~", "a b~" },
        { a200, a200 },
        { a200 + "b", a200 + "..." },
        { "\xc3\xa9\x1b" + a200 + "\x7f\t\xf0\x9f\x98\x80", a200 },   // what is not shown does not count
        { a200 + std::string (100000, 'b'), a200 + "..." },
    };

    // fromUTF8 with an explicit size turns multi-byte sequences into characters; the failure
    // message is cut to 300 bytes so the 100000-byte case stays readable.
    for (const auto& c : cases)
        EXPECT_EQ (RedirectRule::refusalText (juce::String::fromUTF8 (c.location.data(), (int) c.location.size())),
                   "Download failed: the server sent the download on to " + juce::String (c.shown) + ", which is not a web address")
            << c.location.substr (0, 300);
}
