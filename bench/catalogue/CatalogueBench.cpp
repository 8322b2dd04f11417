// How much longer the catalogue reader takes than JUCE's own parse of the same
// text, for catalogues of many shapes at the catalogue size limit.
//
// The reader's time is the whole of parseTargetsInfo: the screen, JUCE's parse
// and the reading of the records. JUCE keeps the names of elements and
// attributes in one pool for the whole program, which makes a parse of names it
// has seen before cheaper; the pool is emptied before every timed run, so each
// starts as the program's first catalogue does. Each figure is the fastest of
// some runs; the ratio is read, never asserted.
//
// Usage: FernwiseCatalogueBench [--size BYTES] [--runs N] [--shape NAME]

#include "CatalogueShapes.h"
#include "catalogue/CatalogueReader.h"
#include "download/FileDownloader.h"
#include "timing/FastestRun.h"

#include <cstdio>
#include <functional>

namespace
{

struct Options
{
    size_t size = (size_t) FileDownloader::catalogueSizeLimit;
    int runs = 3;
    juce::String onlyShape;
};

bool parse (int argc, char** argv, Options& options)
{
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const juce::String name (argv[i]), value (argv[i + 1]);

        if (name == "--size")
            options.size = (size_t) value.getLargeIntValue();
        else if (name == "--runs")
            options.runs = value.getIntValue();
        else if (name == "--shape")
            options.onlyShape = value;
        else
            return false;
    }

    return argc % 2 == 1 && options.size >= 1024 && options.runs > 0;
}

/** The fastest of some runs, each started with JUCE's name pool empty. */
double fastest (int runs, const std::function<void()>& run)
{
    return fastestRun (runs, [] { juce::StringPool::getGlobalPool().garbageCollect(); }, run);
}

} // namespace

int main (int argc, char** argv)
{
    Options options;

    if (! parse (argc, argv, options))
    {
        std::fprintf (stderr, "usage: %s [--size BYTES] [--runs N] [--shape NAME]\n", argv[0]);
        return 2;
    }

    bool allOk = true;

    std::printf ("catalogues of up to %zu bytes, fastest of %d runs\n", options.size, options.runs);
    std::printf ("%-26s %9s %10s %10s %8s  %s\n", "shape", "bytes", "reader s", "JUCE s", "ratio", "outcome");

    for (auto& shape : catalogueShapes())
    {
        if (options.onlyShape.isNotEmpty() && options.onlyShape != shape.name)
            continue;

        const juce::String text (juce::CharPointer_UTF8 (shape.make (options.size).c_str()));
        bool parsed = true;

        const auto juceSeconds = fastest (options.runs, [&]
        {
            parsed = juce::XmlDocument (text).getDocumentElement() != nullptr;
        });

        juce::String outcome;
        const auto readerSeconds = fastest (options.runs, [&]
        {
            try
            {
                outcome = "read " + juce::String (CatalogueReader::parseTargetsInfo (text)->Products.size()) + " products";
            }
            catch (const XmlParseException& e)
            {
                outcome = "refused: " + juce::String (e.what());
            }
        });

        if (! parsed)
        {
            outcome = "JUCE's parse found no document";
            allOk = false;
        }

        std::printf ("%-26s %9zu %10.4f %10.4f %8.2f  %s\n", shape.name, text.getNumBytesAsUTF8(), readerSeconds,
                     juceSeconds, readerSeconds / juceSeconds, outcome.toRawUTF8());
        std::fflush (stdout);
    }

    return allOk ? 0 : 1;
}
