#include "download/ImageLocation.h"
#include "download/FileDownloader.h"

namespace
{
    /** The scheme of an absolute URL ("http", "file"), or empty. A single letter
        before the colon is a drive letter, not a scheme. */
    juce::String schemeOf (const juce::String& location)
    {
        const auto colon = location.indexOfChar (':');

        if (colon < 2)
            return {};

        const auto scheme = location.substring (0, colon);

        if (! juce::CharacterFunctions::isLetter (scheme[0])
             || ! scheme.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-."))
            return {};

        return scheme.toLowerCase();
    }

    ImageLocation allowed (const juce::String& location)    { return { location, {} }; }
    ImageLocation refused (const juce::String& why)         { return { {}, why }; }

    /** Resolves a reference that is not itself a web URL against an http(s) URL. */
    ImageLocation resolveOnServer (const juce::String& reference, const juce::String& catalogueUrl)
    {
        const auto refusal = "A catalogue from a server may name its images only by HTTP or HTTPS locations: " + reference;

        // Other schemes ("file:..."), network shares, drive letters ("C:...")
        // and names of other hosts ("//host/...") are never locations on this
        // server. A scheme ends in a colon before any slash.
        const auto firstSegment = reference.upToFirstOccurrenceOf ("/", false, false);

        if (reference.containsChar ('\\') || reference.startsWith ("//") || firstSegment.containsChar (':'))
            return refused (refusal);

        const auto base = catalogueUrl.upToFirstOccurrenceOf ("?", false, false).upToFirstOccurrenceOf ("#", false, false);
        const auto authorityStart = base.indexOf ("://") + 3;
        const auto pathStart = base.indexOfChar (authorityStart, '/');
        const auto origin = pathStart < 0 ? base : base.substring (0, pathStart);

        if (reference.startsWithChar ('/'))
            return allowed (origin + reference);

        const auto folder = pathStart < 0 ? origin + "/" : base.upToLastOccurrenceOf ("/", true, false);
        return allowed (folder + reference);
    }
}

bool ImageLocation::isHttpUrl (const juce::String& location)
{
    const auto scheme = schemeOf (location);
    return (scheme == "http" || scheme == "https") && location.substring (scheme.length()).startsWith ("://");
}

ImageLocation ImageLocation::resolve (const juce::String& imageUrl, const juce::String& catalogueLocation)
{
    const auto image = imageUrl.trim();

    if (image.isEmpty())
        return refused ("The catalogue names no location for the firmware image");

    if (isHttpUrl (image))
        return allowed (image);

    if (isHttpUrl (catalogueLocation))
        return resolveOnServer (image, catalogueLocation);

    const auto scheme = schemeOf (image);

    // The catalogue came from the program's folder, which only the machine's
    // own users can write to: it may name local files.
    if (scheme == "file")
        return allowed (juce::URL (image).getLocalFile().getFullPathName());

    if (scheme.isNotEmpty())
        return refused ("The catalogue names its firmware image by a location the updater cannot fetch: " + image);

    if (FileDownloader::isLocalPath (image))
        return allowed (image);

    if (! FileDownloader::isLocalPath (catalogueLocation))
        return refused ("The catalogue names its firmware image relative to an unknown place: " + image);

    return allowed (juce::File (catalogueLocation).getParentDirectory().getChildFile (image).getFullPathName());
}
