// Where a catalogue's image reference leads. The first byte picks the
// catalogue (from the server, or one of two local files), the rest is the
// reference as the catalogue wrote it.

#include "download/FileDownloader.h"
#include "download/ImageLocation.h"
#include "fuzz/FuzzTarget.h"

#include <iterator>

namespace
{
    const char* const catalogues[] = {
        "https://updates.example.test/updater/common/config/UpdateTargets.xml?nocache=12%3A00",
        "/opt/fernwise/UpdateTargets.xml",
        "/UpdateTargets.xml",   // ".." cannot climb from here
    };

    bool isWebLocation (const juce::String& location)
    {
        return location.startsWithIgnoreCase ("http://") || location.startsWithIgnoreCase ("https://");
    }
}

extern "C" int LLVMFuzzerTestOneInput (const juce::uint8* data, size_t size)
{
    if (size == 0)
        return 0;

    // A catalogue's texts passed the strict check on their way in.
    const auto reference = StrictUtf8::decode (data + 1, size - 1);

    if (! reference.has_value())
        return 0;

    const auto catalogue = juce::String (catalogues[data[0] % std::size (catalogues)]);
    const auto resolved = ImageLocation::resolve (*reference, catalogue);

    // Either a location or a refusal that says why, never both, never neither.
    FUZZ_CHECK (resolved.location.isEmpty() != resolved.refusal.isEmpty());
    FUZZ_CHECK (isStrictText (resolved.location) && isStrictText (resolved.refusal));

    if (! resolved.isAllowed())
        return 0;

    if (ImageLocation::isHttpUrl (catalogue))
    {
        FUZZ_CHECK (isWebLocation (resolved.location));
        return 0;
    }

    // Read from disk as FileDownloader documents it, or fetched as a web URL.
    if (! FileDownloader::isLocalPath (resolved.location))
    {
        FUZZ_CHECK (isWebLocation (resolved.location));
        return 0;
    }

    // The very path the downloader opens: absolute here, and one that
    // juce::File (the Windows build reads through it) keeps as it is.
    FUZZ_CHECK (resolved.location.startsWithChar ('/'));
    FUZZ_CHECK (juce::File (resolved.location).getFullPathName() == resolved.location);
    return 0;
}
