// How long the wizard's narrowest text editor holds the message thread to show
// a text, as it comes from the catalogue ("raw") and as the wizard gives it to
// the editor (after EditorText::shown), for texts of many shapes up to the
// catalogue's size limit.
//
// A showing is what the wizard does: setText with a change notification, the
// text's height, and a paint of the page, in the instructions page's own
// editor. Each figure is the fastest of some runs; the figures are read, never
// asserted. A raw showing grows with the square of each unbroken run, so a
// shape whose raw showing took longer than the raw limit is not shown raw at
// larger sizes.
//
// Usage: FernwiseEditorTextBench [--sizes BYTES,...] [--runs N] [--shape NAME] [--raw-limit SECONDS]

#include "EditorTextShapes.h"
#include "download/FileDownloader.h"
#include "timing/FastestRun.h"
#include "wizard/EditorText.h"
#include "wizard/pages/PreUpdateInstructionsPage.h"

#include <cstdio>
#include <cstdlib>

namespace
{

struct Options
{
    juce::Array<size_t> sizes { 2000, 8000, 32000, 131072, (size_t) FileDownloader::catalogueSizeLimit };
    int runs = 3;
    juce::String onlyShape;
    double rawLimit = 1.0;
};

bool parse (int argc, char** argv, Options& options)
{
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const juce::String name (argv[i]), value (argv[i + 1]);

        if (name == "--sizes")
        {
            options.sizes.clear();
            for (auto& size : juce::StringArray::fromTokens (value, ",", {}))
                options.sizes.add ((size_t) size.getLargeIntValue());
        }
        else if (name == "--runs")
            options.runs = value.getIntValue();
        else if (name == "--shape")
            options.onlyShape = value;
        else if (name == "--raw-limit")
            options.rawLimit = value.getDoubleValue();
        else
            return false;
    }

    return argc % 2 == 1 && options.runs > 0 && ! options.sizes.isEmpty() && ! options.sizes.contains (0);
}

/** The fastest of some showings of the text on the page, in seconds. */
double fastestShowing (PreUpdateInstructionsPage& page, const juce::String& text, int runs)
{
    auto& editor = *page.instructionsEditor;
    juce::Image picture (juce::Image::RGB, page.getWidth(), page.getHeight(), true);

    return fastestRun (runs, [&] { editor.setText ({}, false); }, [&]
    {
        editor.setText (text, true);
        editor.getTextHeight();
        juce::Graphics g (picture);
        page.paintEntireComponent (g, true);
    });
}

} // namespace

int main (int argc, char** argv)
{
    Options options;

    if (! parse (argc, argv, options))
    {
        std::fprintf (stderr, "usage: %s [--sizes BYTES,...] [--runs N] [--shape NAME] [--raw-limit SECONDS]\n", argv[0]);
        return 2;
    }

    setenv ("DISPLAY", "no-display", 1);   // the page is never put on a screen
    juce::ScopedJuceInitialiser_GUI juce;
    PreUpdateInstructionsPage page;
    auto& editor = *page.instructionsEditor;

    std::printf ("the instructions editor, %d x %d, fastest of %d runs; runs cut after %d characters, texts after %d\n",
                 editor.getWidth(), editor.getHeight(), options.runs, EditorText::longestRun, EditorText::longestShown);
    std::printf ("%-24s %9s %9s %10s %9s %10s\n", "shape", "bytes", "chars", "raw s", "shown", "bounded s");

    double worst = 0;
    juce::String worstShape;

    for (auto& shape : editorTextShapes())
    {
        if (options.onlyShape.isNotEmpty() && options.onlyShape != shape.name)
            continue;

        double lastRaw = 0;

        for (auto size : options.sizes)
        {
            const auto text = shape.make (size);
            if (text.isEmpty())
                continue;   // one piece of the shape is larger than the size

            const auto shown = EditorText::shown (text);

            juce::String raw ("-");
            if (lastRaw <= options.rawLimit)
            {
                lastRaw = fastestShowing (page, text, options.runs);
                raw = juce::String (lastRaw, 4);
            }

            const auto bounded = fastestShowing (page, shown, options.runs);
            if (bounded > worst)
            {
                worst = bounded;
                worstShape = juce::String (shape.name) + " of " + juce::String ((juce::int64) text.getNumBytesAsUTF8()) + " bytes";
            }

            std::printf ("%-24s %9zu %9d %10s %9d %10.4f\n", shape.name, text.getNumBytesAsUTF8(), text.length(),
                         raw.toRawUTF8(), shown.length(), bounded);
            std::fflush (stdout);
        }
    }

    std::printf ("slowest after the bound: %s, %.4f s\n", worstShape.toRawUTF8(), worst);
    return 0;
}
