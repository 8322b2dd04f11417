// How much longer the downloader takes than a plain reader of the same HTTP
// stack, for the same file from the same local server, in one run.
//
// The downloader is called as the image worker calls it: blocks of 1 KB, the
// image size limit and the program's own time-out, with a report after every
// block and a cancel test that never says stop. The plain reader does one GET
// and counts the body's bytes, reading large pieces (PlainHttpReader). The
// server is the tests' own, on 127.0.0.1 in this process, serving every file
// from memory. Each figure is the fastest of some runs; the ratio is read,
// never asserted.
//
// Usage: FernwiseDownloadBench [--sizes MB,MB,...] [--runs N]

#include "PlainHttpReader.h"
#include "download/FileDownloader.h"
#include "support/PatternedBytes.h"
#include "support/TestHttpServer.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace
{

struct Options
{
    std::vector<int> sizesMb { 4, 16, 64 };
    int runs = 3;
};

bool parse (int argc, char** argv, Options& options)
{
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const juce::String name (argv[i]), value (argv[i + 1]);

        if (name == "--sizes")
        {
            options.sizesMb.clear();

            for (auto& size : juce::StringArray::fromTokens (value, ",", {}))
                options.sizesMb.push_back (size.getIntValue());
        }
        else if (name == "--runs")
        {
            options.runs = value.getIntValue();
        }
        else
        {
            return false;
        }
    }

    for (auto size : options.sizesMb)
        if (size <= 0 || size > (int) (FileDownloader::imageSizeLimit >> 20))
            return false;

    return argc % 2 == 1 && ! options.sizesMb.empty() && options.runs > 0;
}

/** Keeps only the newest text, as a page shows only that. */
class LatestText : public StatusReporter
{
public:
    void setStatusMessage (const juce::String& message) override    { latest = message; }

    juce::String latest;
};

double secondsSince (double startMs)
{
    return (juce::Time::getMillisecondCounterHiRes() - startMs) / 1000.0;
}

/** The downloader's time, or a negative one when it did not deliver the body exactly. */
double timeDownloader (const juce::String& url, const std::string& body)
{
    FileDownloader downloader;
    LatestText reporter;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto content = downloader.downloadFile (url, [] { return false; }, &reporter, 1024, FileDownloader::imageSizeLimit);
    const auto seconds = secondsSince (start);

    const bool exact = content != nullptr && content->getSize() == body.size()
                        && std::memcmp (content->getData(), body.data(), body.size()) == 0
                        && reporter.latest == "Download is complete";
    return exact ? seconds : -1.0;
}

/** The plain reader's time, or a negative one when it did not count the whole body. */
double timePlainReader (const juce::String& url, const std::string& body)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto count = PlainHttpReader::countBodyBytes (url);
    const auto seconds = secondsSince (start);

    return count == (juce::int64) body.size() ? seconds : -1.0;
}

} // namespace

int main (int argc, char** argv)
{
    Options options;

    if (! parse (argc, argv, options))
    {
        std::fprintf (stderr, "usage: %s [--sizes MB,MB,...] [--runs N]   (sizes up to %d MB)\n",
                      argv[0], (int) (FileDownloader::imageSizeLimit >> 20));
        return 2;
    }

    TestHttpServer server;

    // Neither reader's first use of its stack is timed: it loads and sets up more than a download does.
    {
        const auto warmUp = patternedBytes (65536);
        server.setReply ("/warm-up.bin", { 200, warmUp });
        const auto url = juce::String (server.url ("/warm-up.bin"));

        if (timeDownloader (url, warmUp) < 0 || timePlainReader (url, warmUp) < 0)
        {
            std::printf ("failed: a reader did not deliver a small file from the server\n");
            return 1;
        }
    }

    const auto plainName = juce::String ("plain ") + PlainHttpReader::stackName() + " s";

    std::printf ("from a server on 127.0.0.1, fastest of %d run%s\n", options.runs, options.runs == 1 ? "" : "s");
    std::printf ("%8s %14s %16s %8s\n", "size", "downloader s", plainName.toRawUTF8(), "ratio");

    bool allOk = true;

    for (auto sizeMb : options.sizesMb)
    {
        const auto body = patternedBytes ((size_t) sizeMb << 20);
        const auto path = "/" + std::to_string (sizeMb) + "MB.bin";
        server.setReply (path, { 200, body });
        const auto url = juce::String (server.url (path));

        double fastestDownload = -1, fastestPlain = -1;
        bool sizeOk = true;

        // Taken in turns, so that both see the machine alike.
        for (int run = 0; run < options.runs && sizeOk; ++run)
        {
            const auto download = timeDownloader (url, body);
            const auto plain = timePlainReader (url, body);
            sizeOk = download >= 0 && plain >= 0;
            fastestDownload = run == 0 ? download : juce::jmin (fastestDownload, download);
            fastestPlain = run == 0 ? plain : juce::jmin (fastestPlain, plain);
        }

        if (! sizeOk)
        {
            std::printf ("%5d MB failed: a reader did not deliver the body exactly\n", sizeMb);
            allOk = false;
            continue;
        }

        std::printf ("%5d MB %14.3f %16.3f %7.1fx\n", sizeMb, fastestDownload, fastestPlain, fastestDownload / fastestPlain);
        std::fflush (stdout);
    }

    return allOk ? 0 : 1;
}
