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

    for (const auto& c : cases)
        EXPECT_EQ (RedirectRule::staysOnTheWeb (c.location), c.followed) << c.location;
}

TEST (RedirectRule, RefusalShowsTheLocationWithoutControlCharactersAndCutShort)
{
    EXPECT_EQ (RedirectRule::refusalText ("ftp://host/x.bin"),
               "Download failed: the server sent the download on to ftp://host/x.bin, which is not a web address");

    const auto text = RedirectRule::refusalText ("ftp://host/\r\nx\x1b[2J.bin" + juce::String::repeatedString ("y", 500));

    EXPECT_TRUE (text.contains ("ftp://host/x[2J.binyyy"));
    EXPECT_FALSE (text.containsAnyOf ("\r\n\x1b"));
    EXPECT_LT (text.length(), 300);
}
