#include "download/ImageLocation.h"
#include "download/FileDownloader.h"
#include "download/LocalPath.h"
#include "text/StrictUtf8.h"

#include <optional>
#include <string>

namespace
{
   #if JUCE_WINDOWS
    constexpr const char* fileUrlForms = "file:///C:/path or file://localhost/C:/path";
   #else
    constexpr const char* fileUrlForms = "file:///path or file://localhost/path";
   #endif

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

    /** The text that a URL's percent escapes stand for; nothing when an escape
        is broken or the bytes are not strict UTF-8 (a NUL among them). Decoded
        here because juce::URL turns such bytes into text that JUCE's own path
        handling can walk for ever. */
    std::optional<juce::String> percentDecode (const juce::String& text)
    {
        const auto* raw = text.toRawUTF8();
        const auto length = text.getNumBytesAsUTF8();
        std::string bytes;

        for (size_t i = 0; i < length; ++i)
        {
            if (raw[i] != '%')
            {
                bytes += raw[i];
                continue;
            }

            const auto high = i + 2 < length ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) raw[i + 1]) : -1;
            const auto low  = i + 2 < length ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) raw[i + 2]) : -1;

            if (high < 0 || low < 0)
                return std::nullopt;

            bytes += (char) ((high << 4) | low);
            i += 2;
        }

        return StrictUtf8::decode (bytes.data(), bytes.size());
    }

    /** A file: URL of a local catalogue ("file" in any case ahead of its colon). */
    ImageLocation resolveFileUrl (const juce::String& url)
    {
        const auto formRefusal = "The catalogue names its firmware image by a file: URL not of the form "
                                 + juce::String (fileUrlForms) + ": " + url;
        const auto rest = url.substring (5);

        if (rest.containsAnyOf ("?#"))
            return refused (formRefusal);

        juce::String host, path = rest;

        if (rest.startsWith ("//"))
        {
            host = rest.substring (2).upToFirstOccurrenceOf ("/", false, false);
            path = rest.substring (2 + host.length());
        }

        const auto decodedHost = percentDecode (host);
        const auto decodedPath = percentDecode (path);

        if (! decodedHost.has_value() || ! decodedPath.has_value())
            return refused ("The catalogue names its firmware image by a file: URL whose escapes do not decode to UTF-8 text without NUL: " + url);

        if (decodedHost->isNotEmpty() && ! decodedHost->equalsIgnoreCase ("localhost"))
            return refused ("The catalogue names its firmware image by a file: URL on another machine: " + url);

        // One slash opens the path; "file:////host/share" names a machine too.
        if (! decodedPath->startsWithChar ('/') || decodedPath->startsWith ("//"))
            return refused (formRefusal);

       #if JUCE_WINDOWS
        const auto parsed = LocalPath::parse (decodedPath->substring (1));   // "/C:/dir/x.bin"
       #else
        const auto parsed = LocalPath::parse (*decodedPath);
       #endif

        if (! parsed.has_value() || parsed->isShare())
            return refused (formRefusal);

        return allowed (parsed->toString());
    }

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
        return resolveFileUrl (image);

    if (scheme.isNotEmpty())
        return refused ("The catalogue names its firmware image by a location the updater cannot fetch: " + image);

    // What the downloader would take for a path from disk is one only when
    // it is absolute here: "C:\..." on Linux would be read from the working folder.
    if (FileDownloader::isLocalPath (image))
    {
        if (const auto path = LocalPath::parse (image))
            return allowed (path->toString());

        return refused ("The catalogue names its firmware image by a path that is not absolute on this system: " + image);
    }

    auto folder = LocalPath::parse (catalogueLocation);

    if (! folder.has_value())
        return refused ("The catalogue names its firmware image relative to an unknown place: " + image);

    folder->climb();   // from the catalogue's own name to its folder
    folder->add (image);
    return allowed (folder->toString());
}
