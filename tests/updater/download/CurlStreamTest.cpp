// Linux downloads go through curl: the Location of a redirect is read from
// its header line as the server sent it.

#include "download/CurlStream.h"

#if ! JUCE_WINDOWS

#include "support/JuceGTest.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

TEST (CurlStream, RedirectLocationIsTheHeadersAsciiTrimmed)
{
    struct Case { std::string sent; std::string read; };

    const Case cases[] = {
        { "ftp://h/x.bin", "ftp://h/x.bin" },
        { "ftp://h/\xc3\xa9t\xc3\xa9\xff.bin", "ftp://h/t.bin" },          // outside ASCII: dropped
        { " \tftp://h/a\x01\x7f b\t ", "ftp://h/a\x01\x7f b" },            // the rest of ASCII: kept
        { "ftp://h/" + std::string (5000, 'y'), "ftp://h/" + std::string (5000, 'y') },
    };

    TestHttpServer server;

    for (const auto& c : cases)
    {
        TestHttpServer::Reply moved { 302, "" };
        moved.extraHeaders = { "Location: " + c.sent };
        server.setReply ("/image.bin", moved);

        CurlStream stream (juce::String (server.url ("/image.bin")), "Cache-Control: No-cache", 5000, {});

        EXPECT_FALSE (stream.connect());
        EXPECT_EQ (stream.getRefusedRedirect(), juce::String (c.read)) << c.sent;
    }
}

#endif
