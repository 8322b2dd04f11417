/*
 * Drives FileDownloader against a local test HTTP server, temporary files and a FIFO, and checks
 * both the bytes it returns and the exact sequence of texts its reporter receives. A download
 * yields either a block holding every byte or null. The texts begin with "Connecting...", add one
 * "Downloaded ..." per block read, and mostly end with "Download is complete", "Download was
 * aborted" or a "Download failed: ..." reason. The cases cover how locations are told apart,
 * progress formatting, HTTP statuses and redirects, cut and stalled transfers, size limits,
 * cancelling and block-size clamping.
 */
#include "download/FileDownloader.h"
#include "support/JuceGTest.h"
#include "support/PatternedBytes.h"
#include "support/RecordingReporter.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>
#include <atomic>
#include <future>

#if ! JUCE_WINDOWS
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

using namespace std::chrono_literals;

namespace
{
    // download() sets this on every downloader it builds, so the time-out tests below end well
    // inside their 30 s bound. The two tests that build their own downloader keep its default.
    constexpr int shortTimeoutMs = 1000;   // the shortest the network layer honours

    std::string toString (const juce::MemoryBlock& block)
    {
        return std::string (static_cast<const char*> (block.getData()), block.getSize());
    }

    // Pairs the result with every text reported, in order. content is null whenever the download
    // did not succeed.
    struct Download
    {
        std::unique_ptr<juce::MemoryBlock> content;
        juce::StringArray texts;
    };

    // The default block size of 1024 is what the progress counts below rely on: one "Downloaded"
    // text per 1024 bytes read.
    Download download (const juce::String& location,
                       juce::int64 sizeLimit = FileDownloader::imageSizeLimit,
                       FileDownloader::CancelTest cancel = {},
                       int blockSize = 1024)
    {
        FileDownloader downloader;
        downloader.setNetworkTimeout (shortTimeoutMs);
        RecordingReporter reporter;
        auto content = downloader.downloadFile (location, cancel, &reporter, blockSize, sizeLimit);
        return { std::move (content), reporter.getTexts() };
    }

    // Drops "Connecting..." and the closing outcome text, leaving one entry per block so counts
    // can be compared with block numbers.
    juce::StringArray progressTexts (const juce::StringArray& texts)
    {
        juce::StringArray progress;

        for (auto& t : texts)
            if (t.startsWith ("Downloaded "))
                progress.add (t);

        return progress;
    }

    // A failure must leave no content and no completion text, and its reason must be the last text
    // reported.
    void expectFailedWith (const Download& d, const juce::String& lastText)
    {
        EXPECT_EQ (d.content, nullptr);
        EXPECT_FALSE (d.texts.contains ("Download is complete"));
        // This ASSERT returns from the void helper before texts[size - 1] could index an empty
        // array.
        ASSERT_FALSE (d.texts.isEmpty());
        EXPECT_EQ (d.texts[d.texts.size() - 1], lastText);
    }
}

//==============================================================================
TEST (FileDownloaderLocation, LocalPathsAreToldFromUrls)
{
    struct Case { const char* location; bool isLocal; };

    // A single letter before a colon makes a location local, even with no slash after it. A digit
    // there, a missing letter, or a letter with no colon all read as not local. A leading slash,
    // even "/" alone, or a pair of backslashes is also local.
    const Case cases[] = {
        { "/usr/share/UpdateTargets.xml",  true },
        { "\\\\server\\share\\image.bin",  true },
        { "C:\\Updates\\image.bin",        true },
        { "c:/updates/image.bin",          true },
        { "x:anything",                    true },    // a one-letter scheme reads as a drive
        { "1:/updates/image.bin",          false },
        { ":image.bin",                    false },
        { "/",                             true },
        { "C",                             false },
        { "",                              false },
        { "http://127.0.0.1/image.bin",    false },
        { "https://example.invalid/a.xml", false },
    };

    for (auto& c : cases)
        EXPECT_EQ (FileDownloader::isLocalPath (c.location), c.isLocal) << c.location;
}

//==============================================================================
struct SizeCase
{
    // Bytes served. The test expects one progress text per started 1024-byte block: 1023 bytes
    // give 1 text, 1024 give 1, and 1572864 give 1536.
    size_t size;
    juce::int64 sizeLimit;
    const char* lastProgressText;
};

void PrintTo (const SizeCase& c, std::ostream* os)    { *os << c.size << " bytes"; }

class FileDownloaderSizes : public testing::TestWithParam<SizeCase> {};

TEST_P (FileDownloaderSizes, ServedBytesArriveExactlyWithATextPerBlock)
{
    const auto& c = GetParam();
    TestHttpServer server;
    const auto body = patternedBytes (c.size);
    server.setReply ("/image.bin", { 200, body });

    const auto d = download (server.url ("/image.bin"), c.sizeLimit);

    ASSERT_NE (d.content, nullptr);
    EXPECT_TRUE (toString (*d.content) == body);

    const auto progress = progressTexts (d.texts);
    // Rounds up to whole blocks: 1025 bytes give (1025 + 1023) / 1024 = 2 texts.
    EXPECT_EQ (progress.size(), (int) ((c.size + 1023) / 1024));
    EXPECT_EQ (progress[progress.size() - 1], c.lastProgressText);
    EXPECT_EQ (d.texts[0], "Connecting...");
    EXPECT_EQ (d.texts[d.texts.size() - 1], "Download is complete");
}

// The cases straddle the unit changes. Below 1024 bytes the total is shown in bytes, then in whole
// KB truncated (1048575 bytes is 1023.999 KB and shows as 1023), and from 1048576 bytes in MB with
// three decimals. 1048576 bytes still fits the catalogue limit, while 1.5 MB is run under the
// image limit.
INSTANTIATE_TEST_SUITE_P (Boundaries, FileDownloaderSizes, testing::Values (
    SizeCase { 1,       FileDownloader::catalogueSizeLimit, "Downloaded 1 bytes..." },
    SizeCase { 1023,    FileDownloader::catalogueSizeLimit, "Downloaded 1023 bytes..." },
    SizeCase { 1024,    FileDownloader::catalogueSizeLimit, "Downloaded 1 KB..." },
    SizeCase { 1048575, FileDownloader::catalogueSizeLimit, "Downloaded 1023 KB..." },
    SizeCase { 1048576, FileDownloader::catalogueSizeLimit, "Downloaded 1.000 MB..." },
    SizeCase { 1572864, FileDownloader::imageSizeLimit,     "Downloaded 1.500 MB..." }));

// Steps through every 32 KB from 1 MB to the image limit and checks each step and the byte after
// it. For example, 1088 KB is 1114112 bytes, or exactly 1.0625 MB, a tie between 1.062 and 1.063.
// One byte more must then round to 1.063.
TEST (FileDownloaderProgress, MegabyteTextsAreTheOnesStringFormattedMakesToTheDigit)
{
    const auto formatted = [] (juce::int64 total)
    {
        return juce::String::formatted ("Downloaded %.3f MB...", (double) total / 1048576.0);
    };

    // From 1088 KB on, every 128 KB lies exactly halfway between two
    // thousandths of a MB, where C libraries round differently.
    for (juce::int64 total = 1048576; total <= FileDownloader::imageSizeLimit; total += 32768)
    {
        // ASSERT stops at the first mismatch instead of reporting every later step.
        ASSERT_EQ (FileDownloader::describeProgress (total), formatted (total)) << total << " bytes";
        ASSERT_EQ (FileDownloader::describeProgress (total + 1), formatted (total + 1)) << total + 1 << " bytes";
    }
}

TEST (FileDownloaderHttp, ProgressTextsCountUpBlockByBlock)
{
    TestHttpServer server;
    server.setReply ("/image.bin", { 200, patternedBytes (2500) });

    const auto d = download (server.url ("/image.bin"));

    // 2500 bytes in 1024-byte blocks reach totals of 1024, 2048 and 2500. Because whole KB are
    // truncated, 2500 (about 2.44 KB) shows as "2 KB" a second time.
    EXPECT_EQ (d.texts, juce::StringArray ({ "Connecting...", "Downloaded 1 KB...", "Downloaded 2 KB...",
                                             "Downloaded 2 KB...", "Download is complete" }));
}

TEST (FileDownloaderHttp, RequestIsAGetWithOneNoCacheHeader)
{
    TestHttpServer server;
    server.setReply ("/updater/common/config/UpdateTargets.xml", { 200, "<Config/>" });

    // The query, with its percent-escaped colons, must reach the server unchanged in the request
    // line.
    download (server.url ("/updater/common/config/UpdateTargets.xml?nocache=12%3A00%3A01"));

    const auto requests = server.requests();
    ASSERT_EQ (requests.size(), 1u);

    const auto lines = juce::StringArray::fromLines (juce::String (requests[0]));
    EXPECT_EQ (lines[0], "GET /updater/common/config/UpdateTargets.xml?nocache=12%3A00%3A01 HTTP/1.1");

    int cacheControlLines = 0;

    for (auto& line : lines)
    {
        // Header names are matched ignoring case, so a second Cache-Control line in another case
        // would still be counted.
        if (line.startsWithIgnoreCase ("Cache-Control:"))
        {
            ++cacheControlLines;
            EXPECT_EQ (line, "Cache-Control: No-cache");
        }
    }

    EXPECT_EQ (cacheControlLines, 1);
}

//==============================================================================
struct StatusCase
{
    int status;
    bool succeeds;
};

void PrintTo (const StatusCase& c, std::ostream* os)    { *os << "status " << c.status; }

class FileDownloaderStatus : public testing::TestWithParam<StatusCase> {};

TEST_P (FileDownloaderStatus, OnlySuccessAnswersAreTheFile)
{
    const auto& c = GetParam();
    TestHttpServer server;
    // 204 is served with no body. Every other status gets an HTML page, which must never be
    // returned as the file.
    server.setReply ("/image.bin", { c.status, c.status == 204 ? "" : "<html>a page about the answer</html>" });

    const auto d = download (server.url ("/image.bin"));

    if (c.succeeds)
    {
        ASSERT_NE (d.content, nullptr);
        EXPECT_EQ (d.texts[d.texts.size() - 1], "Download is complete");
    }
    else
    {
        expectFailedWith (d, "Download failed: the server answered with HTTP status " + juce::String (c.status));
        // A refused status is detected before any body block is reported.
        EXPECT_TRUE (progressTexts (d.texts).isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P (Statuses, FileDownloaderStatus, testing::Values (
    StatusCase { 200, true },
    StatusCase { 204, true },
    StatusCase { 403, false },
    StatusCase { 404, false },
    StatusCase { 500, false },
    StatusCase { 503, false }));

TEST (FileDownloaderHttp, RedirectIsFollowedToTheFile)
{
    TestHttpServer server;
    TestHttpServer::Reply moved { 302, "" };
    // A relative Location is resolved against the same server, and requestedPaths proves exactly
    // two requests were made.
    moved.extraHeaders = { "Location: /new/image.bin" };
    server.setReply ("/image.bin", moved);
    server.setReply ("/new/image.bin", { 200, "image" });

    const auto d = download (server.url ("/image.bin"));

    ASSERT_NE (d.content, nullptr);
    EXPECT_EQ (toString (*d.content), "image");
    EXPECT_EQ (server.requestedPaths(), (std::vector<std::string> { "/image.bin", "/new/image.bin" }));
}

TEST (FileDownloaderHttp, NoServerGivesNullAfterConnectingOnly)
{
    // Nothing listens on an unused port. A refused connection leaves only "Connecting..." and
    // gives no failure text, unlike the other failures here.
    const auto d = download ("http://127.0.0.1:" + juce::String (TestHttpServer::unusedPort()) + "/image.bin");

    EXPECT_EQ (d.content, nullptr);
    EXPECT_EQ (d.texts, juce::StringArray ("Connecting..."));
}

//==============================================================================
struct CutCase
{
    size_t announced;
    size_t sent;
};

void PrintTo (const CutCase& c, std::ostream* os)    { *os << c.sent << " of " << c.announced << " bytes"; }

class FileDownloaderCut : public testing::TestWithParam<CutCase> {};

TEST_P (FileDownloaderCut, ConnectionClosedBeforeTheAnnouncedLengthIsAFailedDownload)
{
    const auto& c = GetParam();
    TestHttpServer server;
    TestHttpServer::Reply cut { 200, patternedBytes (c.announced) };
    // The server closes after sending only this many body bytes, so fewer arrive than
    // Content-Length announces. The cases run from 0 bytes up to one byte short of 300000.
    cut.closeAfterBytes = c.sent;
    server.setReply ("/image.bin", cut);

    const auto d = download (server.url ("/image.bin"));

    EXPECT_EQ (d.content, nullptr);
    EXPECT_FALSE (d.texts.contains ("Download is complete"));
}

INSTANTIATE_TEST_SUITE_P (Lengths, FileDownloaderCut, testing::Values (
    CutCase { 100, 0 },
    CutCase { 100, 50 },
    CutCase { 5000, 3000 },
    CutCase { 5000, 4096 },
    CutCase { 300000, 299999 }));

TEST (FileDownloaderHttp, CutTransferSaysTheConnectionWasInterrupted)
{
    TestHttpServer server;
    TestHttpServer::Reply cut { 200, patternedBytes (50000) };
    cut.closeAfterBytes = 30000;
    // Dripping 10000-byte chunks lets blocks be read and reported before the cut at 30000 bytes,
    // so a first progress text must exist.
    cut.dripChunkSize = 10000;
    cut.dripInterval = 20ms;
    server.setReply ("/image.bin", cut);

    const auto d = download (server.url ("/image.bin"));

    expectFailedWith (d, "Download failed: the connection was interrupted");
    EXPECT_EQ (progressTexts (d.texts)[0], "Downloaded 1 KB...");
}

TEST (FileDownloaderHttp, BodyEndedByCloseWithoutLengthIsComplete)
{
    TestHttpServer server;
    TestHttpServer::Reply unannounced { 200, patternedBytes (3000) };
    // With no Content-Length, a close is the only end the body has. Here that counts as complete,
    // whereas the same close after an announced length is a failure.
    unannounced.sendContentLength = false;
    server.setReply ("/image.bin", unannounced);

    const auto d = download (server.url ("/image.bin"));

    ASSERT_NE (d.content, nullptr);
    EXPECT_EQ (d.content->getSize(), 3000u);
}

//==============================================================================
TEST (FileDownloaderLimit, AnnouncedLengthOverTheLimitIsRefusedBeforeReading)
{
    TestHttpServer server;
    // One byte over the limit is refused from the announced length alone, so no block is ever
    // reported.
    server.setReply ("/UpdateTargets.xml", { 200, std::string (FileDownloader::catalogueSizeLimit + 1, 'x') });

    const auto d = download (server.url ("/UpdateTargets.xml"), FileDownloader::catalogueSizeLimit);

    expectFailedWith (d, "Download failed: the file is larger than 1 MB");
    EXPECT_TRUE (progressTexts (d.texts).isEmpty());
}

TEST (FileDownloaderLimit, EndlessAnswerStopsAtTheLimit)
{
    TestHttpServer server;
    TestHttpServer::Reply endless { 200, "" };
    // An endless body with no length can only be stopped by counting. Exactly 1024 blocks of 1024
    // bytes are reported before the refusal.
    endless.endless = true;
    server.setReply ("/UpdateTargets.xml", endless);

    const auto d = download (server.url ("/UpdateTargets.xml"), FileDownloader::catalogueSizeLimit);

    expectFailedWith (d, "Download failed: the file is larger than 1 MB");
    EXPECT_EQ (progressTexts (d.texts).size(), 1024);
}

TEST (FileDownloaderLimit, LocalFileOverTheLimitIsRefused)
{
    juce::TemporaryFile file;
    // 2049 bytes against a limit of 2048. The failure text gives the limit in KB, as "2 KB".
    ASSERT_TRUE (file.getFile().replaceWithText (juce::String::repeatedString ("x", 2049)));

    const auto d = download (file.getFile().getFullPathName(), 2048);

    expectFailedWith (d, "Download failed: the file is larger than 2 KB");
}

//==============================================================================
TEST (FileDownloaderTimeout, ServerThatNeverAnswersIsGivenUp)
{
    TestHttpServer server;
    TestHttpServer::Reply silent { 200, "never sent" };
    // The 60 s stall outlasts the 30 s bound, so only the downloader's time-out can end the test
    // in time.
    silent.stallBeforeHeaders = 60s;
    server.setReply ("/image.bin", silent);

    const auto started = std::chrono::steady_clock::now();
    const auto d = download (server.url ("/image.bin"));

    EXPECT_EQ (d.content, nullptr);
    EXPECT_LT (std::chrono::steady_clock::now() - started, 30s) << "the silent server was not given up";
}

TEST (FileDownloaderTimeout, TransferThatStallsIsGivenUp)
{
    TestHttpServer server;
    TestHttpServer::Reply stalls { 200, patternedBytes (5000) };
    stalls.closeAfterBytes = 300;
    // 300 bytes arrive and then nothing. This is reported with the same text as a closed
    // connection.
    stalls.stallAfterBytes = 60s;
    server.setReply ("/image.bin", stalls);

    const auto started = std::chrono::steady_clock::now();
    const auto d = download (server.url ("/image.bin"));

    expectFailedWith (d, "Download failed: the connection was interrupted");
    EXPECT_LT (std::chrono::steady_clock::now() - started, 30s) << "the stalled transfer was not given up";
}

TEST (FileDownloaderTimeout, SlowButSteadyTransferCompletes)
{
    TestHttpServer server;
    TestHttpServer::Reply slow { 200, patternedBytes (3000) };
    // Each 50 ms gap is far below the 1000 ms time-out, so the transfer must be let run to its
    // end.
    slow.dripChunkSize = 150;
    slow.dripInterval = 50ms;   // 3 KB/s over two seconds: longer than the time-out, yet alive
    server.setReply ("/image.bin", slow);

    const auto d = download (server.url ("/image.bin"));

    ASSERT_NE (d.content, nullptr);
    EXPECT_TRUE (toString (*d.content) == patternedBytes (3000));
}

TEST (FileDownloaderTimeout, TrickleBelowAUsefulRateIsGivenUp)
{
    TestHttpServer server;
    TestHttpServer::Reply trickle { 200, patternedBytes (2000) };
    // Every 200 ms gap is shorter than the time-out, so a gap time-out alone would not end this
    // within the 30 s the test allows.
    trickle.dripChunkSize = 4;
    trickle.dripInterval = 200ms;   // 20 bytes a second would take over a minute
    server.setReply ("/image.bin", trickle);

    const auto started = std::chrono::steady_clock::now();
    const auto d = download (server.url ("/image.bin"));

    EXPECT_EQ (d.content, nullptr);
    EXPECT_LT (std::chrono::steady_clock::now() - started, 30s);
}

//==============================================================================
TEST (FileDownloaderCancel, CancelAtOnceEndsAWebDownloadWhileItConnects)
{
    TestHttpServer server;
    TestHttpServer::Reply slow { 200, patternedBytes (64 * 1024) };
    slow.dripChunkSize = 1024;
    slow.dripInterval = 20ms;
    server.setReply ("/image.bin", slow);

    // The cancel test answers true from the start. A web download ends before any block is
    // reported, with only "Download was aborted" after connecting.
    const auto d = download (server.url ("/image.bin"), FileDownloader::imageSizeLimit, [] { return true; });

    EXPECT_EQ (d.content, nullptr);
    EXPECT_EQ (d.texts, juce::StringArray ({ "Connecting...", "Download was aborted" }));
}

TEST (FileDownloaderCancel, CancelAtOnceStillReadsAndReportsTheFirstBlockOfALocalFile)
{
    juce::TemporaryFile file;
    ASSERT_TRUE (file.getFile().replaceWithData (patternedBytes (4096).data(), 4096));

    int calls = 0;
    // For a local file the first block is read and reported before the cancel test is asked, and
    // it is asked exactly once.
    const auto d = download (file.getFile().getFullPathName(), FileDownloader::imageSizeLimit, [&] { ++calls; return true; });

    EXPECT_EQ (d.content, nullptr);
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (d.texts, juce::StringArray ({ "Connecting...", "Downloaded 1 KB...", "Download was aborted" }));
}

TEST (FileDownloaderCancel, CancelTestIsAskedAfterEveryBlock)
{
    TestHttpServer server;
    TestHttpServer::Reply slow { 200, patternedBytes (64 * 1024) };
    slow.dripChunkSize = 1024;
    slow.dripInterval = 20ms;
    server.setReply ("/image.bin", slow);

    std::atomic<bool> cancelled { false };
    RecordingReporter reporter;
    // The observer raises the flag when the third block is reported. The cancel test then sees it
    // after that block, so exactly three progress texts appear.
    reporter.setObserver ([&] (const juce::String& text) { cancelled = cancelled || text == "Downloaded 3 KB..."; });

    FileDownloader downloader;
    const auto content = downloader.downloadFile (server.url ("/image.bin"), [&] { return cancelled.load(); },
                                                  &reporter, 1024, FileDownloader::imageSizeLimit);

    EXPECT_EQ (content, nullptr);
    EXPECT_EQ (reporter.getTexts(), juce::StringArray ({ "Connecting...", "Downloaded 1 KB...", "Downloaded 2 KB...",
                                                         "Downloaded 3 KB...", "Download was aborted" }));
}

TEST (FileDownloaderCancel, WithoutReporterOrCancelTestTheDownloadRunsToTheEnd)
{
    TestHttpServer server;
    const auto body = patternedBytes (10000);
    server.setReply ("/image.bin", { 200, body });

    FileDownloader downloader;
    // A null reporter and an empty cancel test are both accepted, and the whole body still
    // arrives.
    const auto content = downloader.downloadFile (server.url ("/image.bin"), {}, nullptr, 1024,
                                                  FileDownloader::imageSizeLimit);

    ASSERT_NE (content, nullptr);
    EXPECT_TRUE (toString (*content) == body);
}

//==============================================================================
TEST (FileDownloaderLocal, PresentFileIsReadExactly)
{
    juce::TemporaryFile file;
    const auto body = patternedBytes (3000);
    ASSERT_TRUE (file.getFile().replaceWithData (body.data(), body.size()));

    const auto d = download (file.getFile().getFullPathName());

    ASSERT_NE (d.content, nullptr);
    EXPECT_TRUE (toString (*d.content) == body);
    EXPECT_EQ (d.texts, juce::StringArray ({ "Connecting...", "Downloaded 1 KB...", "Downloaded 2 KB...",
                                             "Downloaded 2 KB...", "Download is complete" }));
}

TEST (FileDownloaderLocal, EmptyFileGivesAnEmptyBlock)
{
    juce::TemporaryFile file;
    ASSERT_TRUE (file.getFile().create());

    const auto d = download (file.getFile().getFullPathName());

    ASSERT_NE (d.content, nullptr);
    EXPECT_EQ (d.content->getSize(), 0u);
    // An empty file reports no progress text at all, yet gives a non-null block of size 0.
    EXPECT_EQ (d.texts, juce::StringArray ({ "Connecting...", "Download is complete" }));
}

TEST (FileDownloaderLocal, MissingFileGivesNullAfterConnectingOnly)
{
    const auto missing = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("missing", ".xml");

    // A missing file ends like an absent server: null content and only "Connecting...".
    const auto d = download (missing.getFullPathName());

    EXPECT_EQ (d.content, nullptr);
    EXPECT_EQ (d.texts, juce::StringArray ("Connecting..."));
}

TEST (FileDownloaderLocal, UnreadableFileIsAFailedDownload)
{
    const auto directory = juce::File::getSpecialLocation (juce::File::tempDirectory);

    // The temporary directory itself stands in for a location that exists but cannot be read as a
    // file.
    const auto d = download (directory.getFullPathName());

    expectFailedWith (d, "Download failed: the file could not be read");
}

#if ! JUCE_WINDOWS
// Opening a FIFO for reading waits for a writer, for ever if none comes.
TEST (FileDownloaderLocal, AFifoIsRefusedWithoutWaitingForAWriter)
{
    const auto fifo = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("image", ".fifo");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    // Run on another thread so that a blocked open cannot hang the test itself. The wait is
    // bounded at 5 s.
    auto pending = std::async (std::launch::async, [&] { return download (fifo.getFullPathName()); });
    const bool returned = pending.wait_for (5s) == std::future_status::ready;

    if (! returned)
    {
        // Let the blocked open go on, so that the test can end.
        const int writer = ::open (fifo.getFullPathName().toRawUTF8(), O_WRONLY);
        ::close (writer);
    }

    const auto d = pending.get();
    // Deleted only after get(), once the download has finished with the FIFO.
    fifo.deleteFile();

    EXPECT_TRUE (returned) << "the download waited for a writer";
    expectFailedWith (d, "Download failed: the file could not be read");
}
#endif

TEST (FileDownloaderLocal, OnlyRegularFilesAndWebLocationsAreOpened)
{
    juce::TemporaryFile file;
    ASSERT_TRUE (file.getFile().replaceWithText ("firmware"));

    struct Case { juce::String location; };
    const Case refused[] = {
       #if ! JUCE_WINDOWS
        { "/dev/null" },
        { "/dev/zero" },
       #endif
        { "file://" + file.getFile().getFullPathName() },
        { "ftp://127.0.0.1:" + juce::String (TestHttpServer::unusedPort()) + "/image.bin" },
    };

    for (auto& c : refused)
    {
        const auto d = download (c.location);
        EXPECT_EQ (d.content, nullptr) << c.location;
        EXPECT_FALSE (d.texts.contains ("Download is complete")) << c.location;
    }
}

//==============================================================================
struct BlockSizeCase
{
    int requested;
    size_t fileSize;
    // The expected progress texts for the block size the downloader actually uses.
    std::vector<const char*> progress;
};

void PrintTo (const BlockSizeCase& c, std::ostream* os)    { *os << "block size " << c.requested; }

class FileDownloaderBlockSize : public testing::TestWithParam<BlockSizeCase> {};

TEST_P (FileDownloaderBlockSize, SizesOutsideTheRangeAreClamped)
{
    const auto& c = GetParam();
    juce::TemporaryFile file;
    const auto body = patternedBytes (c.fileSize);
    ASSERT_TRUE (file.getFile().replaceWithData (body.data(), body.size()));

    const auto d = download (file.getFile().getFullPathName(), FileDownloader::imageSizeLimit, {}, c.requested);

    ASSERT_NE (d.content, nullptr);
    EXPECT_TRUE (toString (*d.content) == body);

    juce::StringArray expected;

    for (auto* text : c.progress)
        expected.add (text);

    EXPECT_EQ (progressTexts (d.texts), expected);
}

// Requests of -5 and 1 both read in 32-byte blocks: 100 bytes report 32, 64, 96 and 100. The upper
// clamp lies just under 1 MB. The first block shows as 1023 KB, and 2 MB then takes three blocks,
// two of which show 2.000 MB.
INSTANTIATE_TEST_SUITE_P (Clamping, FileDownloaderBlockSize, testing::Values (
    BlockSizeCase { -5,      100,     { "Downloaded 32 bytes...", "Downloaded 64 bytes...", "Downloaded 96 bytes...", "Downloaded 100 bytes..." } },
    BlockSizeCase { 1,       100,     { "Downloaded 32 bytes...", "Downloaded 64 bytes...", "Downloaded 96 bytes...", "Downloaded 100 bytes..." } },
    BlockSizeCase { 32,      70,      { "Downloaded 32 bytes...", "Downloaded 64 bytes...", "Downloaded 70 bytes..." } },
    BlockSizeCase { 1 << 22, 2097152, { "Downloaded 1023 KB...", "Downloaded 2.000 MB...", "Downloaded 2.000 MB..." } }));
