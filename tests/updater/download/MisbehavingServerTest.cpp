// A web server that misbehaves: every download still ends on its own within
// its bounds, a Cancel ends it promptly in every phase, and a redirect never
// leads off the web.

#include "download/FileDownloader.h"
#include "download/RedirectRule.h"
#include "support/JuceGTest.h"
#include "support/RecordingReporter.h"
#include "support/TestHttpServer.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>
#include <atomic>
#include <functional>
#include <thread>

#if JUCE_WINDOWS
 #include <windows.h>
 #include <psapi.h>
#else
 #include <sys/resource.h>
#endif

using namespace std::chrono_literals;
using Reply = TestHttpServer::Reply;

namespace
{
    constexpr int shortTimeoutMs = 1000;

    /** How long after its time-out a download that misbehaves may take to end. */
    constexpr int endingSlackMs = 4000;

    /** How long after a Cancel the download must have ended. */
    constexpr int cancelBoundMs = 1500;

    const char* const interruptedText = "Download failed: the connection was interrupted";
    const char* const abortedText = "Download was aborted";

    juce::int64 peakMemoryBytes()
    {
       #if JUCE_WINDOWS
        PROCESS_MEMORY_COUNTERS counters {};
        GetProcessMemoryInfo (GetCurrentProcess(), &counters, sizeof (counters));
        return (juce::int64) counters.PeakWorkingSetSize;
       #else
        rusage usage {};
        getrusage (RUSAGE_SELF, &usage);
        return (juce::int64) usage.ru_maxrss * 1024;
       #endif
    }

    /** A download on a thread of its own, so that a test can time it, cancel it,
        and still get its thread back when the download would never end: the
        server goes first, and with it every connection the download waits on. */
    class DownloadRun
    {
    public:
        /** With cancelAtText, the download is cancelled as it reports that text,
            as by a user whose Cancel lands right then. */
        DownloadRun (std::unique_ptr<TestHttpServer>& serverToEnd, const juce::String& location, int timeoutMs,
                     juce::int64 sizeLimit = FileDownloader::imageSizeLimit, const char* cancelAtText = nullptr)
            : server (serverToEnd)
        {
            if (cancelAtText != nullptr)
                reporter.setObserver ([this, text = juce::String (cancelAtText)] (const juce::String& message)
                                      {
                                          if (message == text)
                                              cancel();
                                      });

            thread = std::thread ([this, location, timeoutMs, sizeLimit]
            {
                FileDownloader downloader;
                downloader.setNetworkTimeout (timeoutMs);
                content = downloader.downloadFile (location, [this] { return cancelled.load(); }, &reporter, 1024, sizeLimit);
                finishedAt = juce::Time::getMillisecondCounter();
                finished = true;
            });
        }

        ~DownloadRun()
        {
            cancelled = true;
            server.reset();
            thread.join();
        }

        void cancel()
        {
            juce::uint32 notYet = 0;
            cancelledAt.compare_exchange_strong (notYet, juce::jmax ((juce::uint32) 1, juce::Time::getMillisecondCounter()));
            cancelled = true;
        }

        bool isCancelled() const                      { return cancelled; }
        bool endsWithin (int milliseconds) const      { return waitFor ([this] { return finished.load(); }, milliseconds); }

        /** From the Cancel to the end of the download; only once both happened. */
        int millisecondsFromCancelToEnd() const       { return (int) (finishedAt.load() - cancelledAt.load()); }

        juce::StringArray texts() const               { return reporter.getTexts(); }
        bool sawText (const juce::String& t) const    { return reporter.getTexts().contains (t); }

        std::unique_ptr<juce::MemoryBlock> content;   // read only once the run has ended

    private:
        std::unique_ptr<TestHttpServer>& server;
        RecordingReporter reporter;
        std::atomic<bool> cancelled { false }, finished { false };
        std::atomic<juce::uint32> cancelledAt { 0 }, finishedAt { 0 };
        std::thread thread;
    };

    class MisbehavingServerTest : public testing::Test
    {
    protected:
        TestHttpServer& server()    { return *serverOwner; }

        std::unique_ptr<TestHttpServer> serverOwner = std::make_unique<TestHttpServer>();
    };

    Reply redirectTo (const std::string& location)
    {
        Reply moved { 302, "moved" };
        moved.extraHeaders = { "Location: " + location };
        return moved;
    }

    Reply silent()
    {
        Reply reply { 200, "never sent" };
        reply.stallBeforeHeaders = 600s;
        return reply;
    }

    /** A body that never ends, sent as chunks, on a connection the client may keep. */
    Reply endlessChunked (Reply reply)
    {
        reply.body.clear();
        reply.chunked = true;
        reply.endless = true;
        reply.keepAlive = true;
        return reply;
    }

    /** The same, sent as fast as the client takes it. */
    Reply flooding (Reply reply)
    {
        reply = endlessChunked (std::move (reply));
        reply.flood = true;
        return reply;
    }

    Reply drip (size_t bytes, size_t chunkSize, std::chrono::milliseconds interval, bool chunked = false)
    {
        Reply reply { 200, std::string (bytes, 'b') };
        reply.dripChunkSize = chunkSize;
        reply.dripInterval = interval;
        reply.chunked = chunked;
        return reply;
    }
}

//==============================================================================
struct EndingCase
{
    const char* name;
    std::function<void (TestHttpServer&)> serve;   // the answer at /image.bin and whatever it leads to
    std::optional<juce::String> lastText;          // none: the download fails, saying what it may
    int requests = -1;                             // requests the server must see; -1: any number
    juce::int64 sizeLimit = FileDownloader::imageSizeLimit;
    bool refusedUnread = false;                    // lastText is all it reports after "Connecting..."
};

void PrintTo (const EndingCase& c, std::ostream* os)    { *os << c.name; }

class MisbehavingServerEnds : public MisbehavingServerTest,
                              public testing::WithParamInterface<EndingCase> {};

TEST_P (MisbehavingServerEnds, DownloadFailsWithinItsTimeoutAndBoundedMemory)
{
    const auto& c = GetParam();
    c.serve (server());
    const auto memoryBefore = peakMemoryBytes();

    DownloadRun run (serverOwner, server().url ("/image.bin"), shortTimeoutMs, c.sizeLimit);

    ASSERT_TRUE (run.endsWithin (shortTimeoutMs + endingSlackMs)) << "the download did not end on its own";
    EXPECT_EQ (run.content, nullptr);
    EXPECT_FALSE (run.sawText ("Download is complete"));

    if (c.lastText.has_value())
    {
        EXPECT_EQ (run.texts()[run.texts().size() - 1], *c.lastText);
    }

    if (c.refusedUnread)
    {
        juce::StringArray expected ("Connecting...");
        expected.addIfNotAlreadyThere (*c.lastText);
        EXPECT_EQ (run.texts(), expected);
    }

    if (c.requests >= 0)
    {
        EXPECT_EQ ((int) server().requestedPaths().size(), c.requests);
    }

    EXPECT_LT (peakMemoryBytes() - memoryBefore, (juce::int64) 256 << 20);
}

INSTANTIATE_TEST_SUITE_P (Answers, MisbehavingServerEnds, testing::Values (
    EndingCase { "RedirectToItselfWithABodyThatNeverEnds",
                 [] (TestHttpServer& s) { s.setReply ("/image.bin", endlessChunked (redirectTo ("/image.bin"))); },
                 std::nullopt },
    EndingCase { "RedirectLoop",
                 [] (TestHttpServer& s) { s.setReply ("/image.bin", redirectTo ("/image.bin")); },
                 juce::String ("Download failed: the server answered with HTTP status 302"),
                 1 + RedirectRule::maxRedirects },
    EndingCase { "ChunkedTrickle",
                 [] (TestHttpServer& s) { auto r = endlessChunked (drip (0, 1, 200ms)); r.keepAlive = false; s.setReply ("/image.bin", r); },
                 juce::String (interruptedText) },
    EndingCase { "EndlessInterimAnswers",
                 [] (TestHttpServer& s) { Reply r; r.endlessInterimAnswers = true; s.setReply ("/image.bin", r); },
                 juce::String ("Connecting...") },
    EndingCase { "EndlessHeaders",
                 [] (TestHttpServer& s) { Reply r; r.endlessHeaders = true; s.setReply ("/image.bin", r); },
                 juce::String ("Connecting...") },
    EndingCase { "FloodingChunkedCatalogue",
                 [] (TestHttpServer& s) { s.setReply ("/image.bin", flooding ({ 200, "" })); },
                 juce::String ("Download failed: the file is larger than 1 MB"), -1,
                 FileDownloader::catalogueSizeLimit },
    EndingCase { "FloodingRedirectToItself",
                 [] (TestHttpServer& s) { s.setReply ("/image.bin", flooding (redirectTo ("/image.bin"))); },
                 std::nullopt },
    EndingCase { "TenGigabytesAnnouncedWhileTheBodyFlows",
                 [] (TestHttpServer& s)
                 {
                     Reply r { 200, "" };
                     r.announcedLength = (size_t) 10 << 30;
                     r.flood = true;
                     r.keepAlive = true;
                     s.setReply ("/image.bin", r);
                 },
                 juce::String ("Download failed: the file is larger than 64 MB"), 1,
                 FileDownloader::imageSizeLimit, true },
    // No answer at all: the location could not be opened, as when nothing listens.
    EndingCase { "ServerClosesWithoutAnswering",
                 [] (TestHttpServer& s) { Reply r; r.closeWithoutAnswer = true; s.setReply ("/image.bin", r); },
                 juce::String ("Connecting..."), 1,
                 FileDownloader::imageSizeLimit, true }),
    [] (const testing::TestParamInfo<EndingCase>& info) { return std::string (info.param.name); });

//==============================================================================
struct RefusedRedirectCase
{
    const char* name;
    const char* locationFormat;   // %d: the port of a listener that must see no connection
};

void PrintTo (const RefusedRedirectCase& c, std::ostream* os)    { *os << c.name; }

class MisbehavingServerRedirects : public MisbehavingServerTest,
                                   public testing::WithParamInterface<RefusedRedirectCase> {};

TEST_P (MisbehavingServerRedirects, RedirectOffTheWebFailsNamingItAndConnectsNowhere)
{
    TestHttpServer elsewhere;
    const auto location = juce::String::formatted (GetParam().locationFormat, elsewhere.portNumber());
    server().setReply ("/image.bin", redirectTo (location.toStdString()));

    DownloadRun run (serverOwner, server().url ("/image.bin"), shortTimeoutMs);

    ASSERT_TRUE (run.endsWithin (shortTimeoutMs + endingSlackMs));
    EXPECT_EQ (run.content, nullptr);
    EXPECT_EQ (run.texts(), juce::StringArray ("Connecting...", RedirectRule::refusalText (location)));
    EXPECT_TRUE (RedirectRule::refusalText (location).contains (location));
    EXPECT_EQ (elsewhere.connectionCount(), 0);
}

INSTANTIATE_TEST_SUITE_P (Schemes, MisbehavingServerRedirects, testing::Values (
    RefusedRedirectCase { "Ftp", "ftp://127.0.0.1:%d/x.bin" },
    RefusedRedirectCase { "FtpInCapitals", "FTP://127.0.0.1:%d/x.bin" },
    RefusedRedirectCase { "LocalFile", "file:///etc/passwd" }),
    [] (const testing::TestParamInfo<RefusedRedirectCase>& info) { return std::string (info.param.name); });

TEST_F (MisbehavingServerTest, RedirectToAnAbsoluteWebAddressIsFollowed)
{
    server().setReply ("/image.bin", redirectTo (server().url ("/new/image.bin")));
    server().setReply ("/new/image.bin", { 200, "image" });

    DownloadRun run (serverOwner, server().url ("/image.bin"), shortTimeoutMs);

    ASSERT_TRUE (run.endsWithin (shortTimeoutMs + endingSlackMs));
    ASSERT_NE (run.content, nullptr);
    EXPECT_EQ (run.content->toString(), "image");
}

//==============================================================================
struct CancelCase
{
    const char* name;
    std::function<juce::String (TestHttpServer&)> serve;            // the location to download
    std::function<bool (TestHttpServer&, const DownloadRun&)> inPhase;  // the download is where the case cancels it
    const char* cancelAtText = nullptr;    // instead of inPhase: cancel as the download reports this
    const char* orEndsWith = nullptr;      // what it may end with on its own just before the Cancel
};

void PrintTo (const CancelCase& c, std::ostream* os)    { *os << c.name; }

class MisbehavingServerCancel : public MisbehavingServerTest,
                                public testing::WithParamInterface<CancelCase> {};

TEST_P (MisbehavingServerCancel, CancelEndsTheDownloadPromptlyInEveryPhase)
{
    const auto& c = GetParam();
    const auto location = c.serve (server());

    // The real time-out: a Cancel must not wait for it.
    DownloadRun run (serverOwner, location, FileDownloader::defaultNetworkTimeoutMs,
                     FileDownloader::imageSizeLimit, c.cancelAtText);

    if (c.cancelAtText != nullptr)
    {
        ASSERT_TRUE (waitFor ([&] { return run.isCancelled(); }, 10000)) << "the download never reported " << c.cancelAtText;
    }
    else
    {
        ASSERT_TRUE (waitFor ([&] { return c.inPhase (server(), run); }, 10000)) << "the download never reached the phase";
        run.cancel();
    }

    ASSERT_TRUE (run.endsWithin (cancelBoundMs)) << "the Cancel waited on the network";
    EXPECT_LE (run.millisecondsFromCancelToEnd(), cancelBoundMs + 100);
    EXPECT_EQ (run.content, nullptr);

    const auto lastText = run.texts()[run.texts().size() - 1];

    if (c.orEndsWith != nullptr && lastText == c.orEndsWith)
        return;

    EXPECT_EQ (lastText, abortedText);
}

namespace
{
    juce::String imageAt (TestHttpServer& s, Reply reply)
    {
        s.setReply ("/image.bin", std::move (reply));
        return s.url ("/image.bin");
    }
}

INSTANTIATE_TEST_SUITE_P (Phases, MisbehavingServerCancel, testing::Values (
    CancelCase { "WhileTheServerIsSilent",
                 [] (TestHttpServer& s) { return imageAt (s, silent()); },
                 [] (TestHttpServer& s, const DownloadRun&) { return s.wasRequested ("/image.bin"); } },
    // Once the client's first handshake message has come: it then waits for the answer.
    CancelCase { "DuringAnUnansweredTlsHandshake",
                 [] (TestHttpServer& s) { return juce::String (s.url ("/image.bin")).replace ("http://", "https://"); },
                 [] (TestHttpServer& s, const DownloadRun&) { return s.bytesReceived() > 0; } },
    CancelCase { "BetweenRedirects",
                 [] (TestHttpServer& s) { s.setReply ("/next.bin", silent()); return imageAt (s, redirectTo ("/next.bin")); },
                 [] (TestHttpServer& s, const DownloadRun&) { return s.wasRequested ("/next.bin"); } },
    CancelCase { "WhileARedirectsBodyStreams",
                 [] (TestHttpServer& s) { s.setReply ("/next.bin", silent()); return imageAt (s, endlessChunked (redirectTo ("/next.bin"))); },
                 // A client that skips the body has gone on to ask for the next location.
                 [] (TestHttpServer& s, const DownloadRun&) { return s.bodyBytesSent() >= 8192 || s.wasRequested ("/next.bin"); } },
    CancelCase { "WhenTheBodyStalls",
                 [] (TestHttpServer& s)
                 {
                     Reply stalls { 200, std::string (5000, 'b') };
                     stalls.closeAfterBytes = 1500;
                     stalls.stallAfterBytes = 600s;
                     return imageAt (s, stalls);
                 },
                 [] (TestHttpServer&, const DownloadRun& run) { return run.sawText ("Downloaded 1 KB..."); } },
    CancelCase { "WhileTheBodyTricklesAByteASecond",
                 [] (TestHttpServer& s) { return imageAt (s, drip (100, 1, 1000ms)); },
                 [] (TestHttpServer& s, const DownloadRun&) { return s.bodyBytesSent() >= 2; } },
    CancelCase { "WhileAChunkedBodyTricklesAByteASecond",
                 [] (TestHttpServer& s) { return imageAt (s, drip (100, 1, 1000ms, true)); },
                 [] (TestHttpServer& s, const DownloadRun&) { return s.bodyBytesSent() >= 2; } },
    CancelCase { "WhileASlowBodyLives",
                 [] (TestHttpServer& s) { return imageAt (s, drip (64 * 1024, 20, 100ms)); },
                 [] (TestHttpServer& s, const DownloadRun&) { return s.bodyBytesSent() >= 200; } },
    // A flood reaches the size limit in moments: the Cancel comes with a block.
    CancelCase { "WhileAChunkedBodyFloods",
                 [] (TestHttpServer& s) { return imageAt (s, flooding ({ 200, "" })); },
                 nullptr, "Downloaded 64 KB..." },
    CancelCase { "WhileARedirectsBodyFloods",
                 [] (TestHttpServer& s) { s.setReply ("/next.bin", silent()); return imageAt (s, flooding (redirectTo ("/next.bin"))); },
                 [] (TestHttpServer& s, const DownloadRun&) { return s.bodyBytesSent() >= (1 << 20) || s.wasRequested ("/next.bin"); } },
    // A client that skips redirects' bodies may have run out of redirects first.
    CancelCase { "WhileARedirectToItselfFloods",
                 [] (TestHttpServer& s) { return imageAt (s, flooding (redirectTo ("/image.bin"))); },
                 [] (TestHttpServer& s, const DownloadRun&) { return s.wasRequested ("/image.bin"); },
                 nullptr, "Download failed: the server answered with HTTP status 302" }),
    [] (const testing::TestParamInfo<CancelCase>& info) { return std::string (info.param.name); });
