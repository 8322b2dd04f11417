/*
 * Tests for the thread that fetches the update targets catalogue, trying its locations in order:
 * local files, then server URLs. Each test builds the thread with its locations, an optional page
 * and an optional reporter, runs it to its end, and then reads status, errorMessage and
 * targetsInfo. A missing file, an unreachable server or an unusable reply moves on to the next
 * location. A parsed catalogue or an invalid one ends the search. The reporter receives the
 * progress texts, and the page's modal loop is ended with 1 once the thread finishes.
 */
#include "support/RecordingReporter.h"
#include "support/TestHttpServer.h"
#include "workers/TargetsInfoDownloadThread.h"

#include "support/JuceGTest.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace
{
    const std::string cataloguePath = "/updater/common/config/UpdateTargets.xml";
    // One Brand holding one Family with one Product, so a parse of it yields exactly one product.
    const std::string validCatalogue = "<Config><Brand Name='Marlo'><Family FamilyID='0x12'><Product Name='Drift'/></Family></Brand></Config>";

    juce::File missingLocalFile()
    {
        // getNonexistentChildFile picks a name that no file in the temp directory has yet, so the
        // local step always finds nothing there.
        return juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("UpdateTargets", ".xml");
    }

    juce::String unreachableUrl()
    {
        // Nothing is expected to listen on this loopback port, so the connection fails and the
        // location counts as not reachable.
        return "http://127.0.0.1:" + juce::String (TestHttpServer::unusedPort()) + cataloguePath;
    }

    /** Runs the thread to its end without a page, as the scan step would. */
    void runToEnd (TargetsInfoDownloadThread& thread)
    {
        // An ASSERT inside this void helper returns only from the helper, so a failed start or
        // wait lets the calling test go on and fail its later expectations.
        thread.setNetworkTimeout (1000);
        ASSERT_TRUE (thread.startThread());
        // The 60 s ceiling makes a hung thread fail the test rather than block the run.
        ASSERT_TRUE (thread.waitForThreadToExit (60000));
    }

    struct LocalFile
    {
        explicit LocalFile (const std::string& content)
        {
            file.getFile().replaceWithData (content.data(), content.size());
        }

        juce::String path() const    { return file.getFile().getFullPathName(); }

        // juce::TemporaryFile deletes the file when it is destroyed, so the LocalFile must outlive
        // the thread's run.
        juce::TemporaryFile file { ".xml" };
    };
}

//==============================================================================
TEST (TargetsInfoDownloadThread, LocalCatalogueIsUsedBeforeTheServer)
{
    TestHttpServer server;
    // The server's catalogue has zero products, so the single product checked below shows that the
    // local file won.
    server.setReply (cataloguePath, { 200, "<Config/>" });
    LocalFile local (validCatalogue);

    TargetsInfoDownloadThread thread ({ local.path(), server.url (cataloguePath) }, nullptr, nullptr);
    runToEnd (thread);

    EXPECT_EQ (thread.status, TargetsInfoDownloadThread::Parsed);
    ASSERT_NE (thread.targetsInfo, nullptr);
    EXPECT_EQ (thread.targetsInfo->Products.size(), 1);
    EXPECT_TRUE (server.requests().empty());
}

TEST (TargetsInfoDownloadThread, InvalidLocalCatalogueStopsTheSearch)
{
    TestHttpServer server;
    server.setReply (cataloguePath, { 200, validCatalogue });
    // The lower-case brand element makes the file invalid, and an invalid local file ends the
    // search even though the server has a valid catalogue.
    LocalFile local ("<Config><brand/></Config>");

    TargetsInfoDownloadThread thread ({ local.path(), server.url (cataloguePath) }, nullptr, nullptr);
    runToEnd (thread);

    EXPECT_EQ (thread.status, TargetsInfoDownloadThread::InvalidFile);
    EXPECT_EQ (thread.errorMessage, "Invalid element encountered. Expecting Brand");
    EXPECT_EQ (thread.targetsInfo, nullptr);
    EXPECT_TRUE (server.requests().empty());
}

TEST (TargetsInfoDownloadThread, MissingLocalCatalogueFallsThroughToTheServer)
{
    TestHttpServer server;
    server.setReply (cataloguePath, { 200, validCatalogue });
    RecordingReporter reporter;

    // The query string is not part of the recorded path, so requestedPaths below holds the bare
    // cataloguePath, exactly once.
    TargetsInfoDownloadThread thread ({ missingLocalFile().getFullPathName(), server.url (cataloguePath + "?nocache=1") },
                                      nullptr, &reporter);
    runToEnd (thread);

    EXPECT_EQ (thread.status, TargetsInfoDownloadThread::Parsed);
    ASSERT_NE (thread.targetsInfo, nullptr);
    EXPECT_EQ (thread.targetsInfo->Products[0]->Name, "Drift");
    EXPECT_EQ (server.requestedPaths(), std::vector<std::string> { cataloguePath });
    // Each location reports Locating and Connecting, first for the missing file and then for the
    // server; the byte count is validCatalogue.size().
    const juce::StringArray expected { "Locating targets file...", "Connecting...",
                                       "Locating targets file...", "Connecting...",
                                       "Downloaded " + juce::String (validCatalogue.size()) + " bytes...",
                                       "Download is complete" };
    EXPECT_EQ (reporter.getTexts(), expected);
}

TEST (TargetsInfoDownloadThread, NothingReachableIsNotDownloaded)
{
    TargetsInfoDownloadThread thread ({ missingLocalFile().getFullPathName(), unreachableUrl() }, nullptr, nullptr);
    runToEnd (thread);

    EXPECT_EQ (thread.status, TargetsInfoDownloadThread::NotDownloaded);
    EXPECT_EQ (thread.targetsInfo, nullptr);
    // Running out of locations leaves errorMessage empty. Only an invalid file fills it.
    EXPECT_EQ (thread.errorMessage, "");
}

//==============================================================================
struct FirstAnswerCase
{
    const char* name;
    TestHttpServer::Reply first;
    TargetsInfoDownloadThread::Status status;
    bool secondTried;
    const char* errorMessage;
};

// Makes gtest print the case name for each instance instead of dumping the struct's bytes.
void PrintTo (const FirstAnswerCase& c, std::ostream* os)    { *os << c.name; }

class TargetsInfoFirstAnswer : public testing::TestWithParam<FirstAnswerCase> {};

TEST_P (TargetsInfoFirstAnswer, DecidesWhetherTheNextLocationIsTried)
{
    const auto& c = GetParam();
    TestHttpServer server;
    server.setReply ("/first.xml", c.first);
    server.setReply ("/second.xml", { 200, validCatalogue });

    TargetsInfoDownloadThread thread ({ server.url ("/first.xml"), server.url ("/second.xml") }, nullptr, nullptr);
    runToEnd (thread);

    EXPECT_EQ (thread.status, c.status);
    EXPECT_EQ (thread.errorMessage, c.errorMessage);
    // targetsInfo is expected to be set exactly when the status is Parsed.
    EXPECT_EQ (thread.targetsInfo != nullptr, c.status == TargetsInfoDownloadThread::Parsed);

    const auto paths = server.requestedPaths();
    // secondTried says whether the first reply let the search move on to /second.xml.
    EXPECT_EQ (std::count (paths.begin(), paths.end(), "/second.xml"), c.secondTried ? 1 : 0);
}

namespace
{
    TestHttpServer::Reply cutShort()
    {
        TestHttpServer::Reply r { 200, validCatalogue };
        // The connection closes after 40 bytes, which is before the catalogue is complete.
        r.closeAfterBytes = 40;
        return r;
    }

    TestHttpServer::Reply endless()
    {
        TestHttpServer::Reply r { 200, "<Config>" };
        // The reply never finishes. The case expects the thread to give it up and try the next
        // location.
        r.endless = true;
        return r;
    }
}

// A reply that parses or is rejected as invalid stops the search; the rest fall through. An
// upper-case DOCTYPE HTML page is passed over, but a lower-case one ends the search with
// InvalidFile. A 404 is passed over even when its body is a catalogue.
INSTANTIATE_TEST_SUITE_P (Answers, TargetsInfoFirstAnswer, testing::Values (
    FirstAnswerCase { "Catalogue", { 200, "<Config/>" }, TargetsInfoDownloadThread::Parsed, false, "" },
    FirstAnswerCase { "HtmlPage", { 200, "<!DOCTYPE HTML PUBLIC><html><body>Log in</body></html>" },
                      TargetsInfoDownloadThread::Parsed, true, "" },
    FirstAnswerCase { "LowerCaseHtmlPage", { 200, "<!doctype html><html><body>Log in</body></html>" },
                      TargetsInfoDownloadThread::InvalidFile, false, "tag name missing" },
    FirstAnswerCase { "NotFound", { 404, "<Config/>" }, TargetsInfoDownloadThread::Parsed, true, "" },
    FirstAnswerCase { "CutShort", cutShort(), TargetsInfoDownloadThread::Parsed, true, "" },
    FirstAnswerCase { "Endless", endless(), TargetsInfoDownloadThread::Parsed, true, "" },
    FirstAnswerCase { "ByteOrderMark", { 200, "\xef\xbb\xbf<Config/>" }, TargetsInfoDownloadThread::Parsed, false, "" },
    FirstAnswerCase { "NotUtf8", { 200, "<Config>\xff</Config>" }, TargetsInfoDownloadThread::InvalidFile, false,
                      "The targets file is not valid UTF-8 text" },
    FirstAnswerCase { "Latin1HtmlPage", { 200, "<!DOCTYPE HTML><html><body>Caf\xe9</body></html>" },
                      TargetsInfoDownloadThread::Parsed, true, "" },
    FirstAnswerCase { "NotXml", { 200, "Service temporarily unavailable" }, TargetsInfoDownloadThread::InvalidFile, false,
                      "The targets file is not an XML document" },
    FirstAnswerCase { "EntityBomb", { 200, "<!DOCTYPE Config [<!ENTITY b \"&;b;\">]><Config>&b;</Config>" },
                      TargetsInfoDownloadThread::InvalidFile, false,
                      "The targets file declares XML entities, which are not supported" }));

//==============================================================================
TEST (TargetsInfoDownloadThread, ExitRequestCancelsTheDownloadAndTheSearch)
{
    TestHttpServer server;
    // A catalogue padded with 60000 spaces and sent 1024 bytes every 20 ms, so the download is
    // still running when the exit request arrives.
    TestHttpServer::Reply slow { 200, validCatalogue + std::string (60000, ' ') };
    slow.dripChunkSize = 1024;
    slow.dripInterval = 20ms;
    server.setReply ("/first.xml", slow);
    server.setReply ("/second.xml", { 200, validCatalogue });

    RecordingReporter reporter;
    TargetsInfoDownloadThread thread ({ server.url ("/first.xml"), server.url ("/second.xml") }, nullptr, &reporter);
    reporter.setObserver ([&] (const juce::String& text)
    {
        // Exit is requested once about 2048 bytes have arrived, in the middle of the first
        // download.
        if (text == "Downloaded 2 KB...")
            thread.signalThreadShouldExit();
    });

    runToEnd (thread);

    EXPECT_EQ (thread.status, TargetsInfoDownloadThread::NotDownloaded);
    EXPECT_EQ (thread.targetsInfo, nullptr);
    // The exit also stops the search, so /second.xml is never requested.
    EXPECT_EQ (server.requestedPaths(), std::vector<std::string> { "/first.xml" });

    const auto texts = reporter.getTexts();
    EXPECT_EQ (texts[texts.size() - 2], "Downloaded 2 KB...");
    EXPECT_EQ (texts[texts.size() - 1], "Download was aborted");
}

TEST (TargetsInfoDownloadThread, DestroyingARunningThreadWaitsForIt)
{
    TestHttpServer server;
    TestHttpServer::Reply silent { 200, validCatalogue };
    // Headers are withheld far longer than the 1 s network timeout, so the thread is still
    // connecting when it is destroyed.
    silent.stallBeforeHeaders = 60s;
    server.setReply (cataloguePath, silent);
    RecordingReporter reporter;

    {
        TargetsInfoDownloadThread thread ({ server.url (cataloguePath) }, nullptr, &reporter);
        thread.setNetworkTimeout (1000);
        thread.startThread();

        // Waits until the thread reports Connecting, so the scope ends while the connection is
        // pending.
        while (! reporter.getTexts().contains ("Connecting..."))
            juce::Thread::sleep (5);
    }

    // Asked to exit, the thread gave the download up while it connected.
    EXPECT_EQ (reporter.getTexts(), juce::StringArray ({ "Locating targets file...", "Connecting...", "Download was aborted" }));
}

TEST (TargetsInfoDownloadThread, EndsThePagesModalLoopWithOne)
{
    LocalFile local (validCatalogue);
    juce::Component page;
    TargetsInfoDownloadThread thread ({ local.path() }, &page, nullptr);

    page.enterModalState (false);   // the page is not on screen, so it cannot take the focus
    thread.startThread();
    // The modal loop runs the message loop on this thread until the worker ends it. The expected
    // result is 1.
    const auto result = page.runModalLoop();
    thread.waitForThreadToExit (-1);

    EXPECT_EQ (result, 1);
    EXPECT_EQ (thread.status, TargetsInfoDownloadThread::Parsed);
}

TEST (TargetsInfoDownloadThread, PageGoneBeforeTheEndIsLeftAlone)
{
    LocalFile local (validCatalogue);
    auto page = std::make_unique<juce::Component>();
    TargetsInfoDownloadThread thread ({ local.path() }, page.get(), nullptr);
    // The page is destroyed before the thread starts, so the end has no page left to close.
    page.reset();

    thread.startThread();
    thread.waitForThreadToExit (-1);
    // Delivers for 50 ms any message the finished thread posted, so a touch of the destroyed page
    // would happen inside this test.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    EXPECT_EQ (thread.status, TargetsInfoDownloadThread::Parsed);
}

TEST (TargetsInfoDownloadThread, AnEndOnItsWayWhenTheThreadGoesEndsNoLaterLoop)
{
    LocalFile local (validCatalogue);
    juce::Component page;
    page.enterModalState (false);

    {
        TargetsInfoDownloadThread stale ({ local.path() }, &page, nullptr);
        ASSERT_TRUE (stale.startThread());
        ASSERT_TRUE (stale.waitForThreadToExit (60000));
    }   // the step is over before its end arrives

    // If the stale thread's end still reached the page, the loop would return 1. Here only this
    // timer ends it, with 7, after 200 ms.
    juce::Timer::callAfterDelay (200, [&page] { page.exitModalState (7); });

    EXPECT_EQ (page.runModalLoop(), 7);
}
