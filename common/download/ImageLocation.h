#pragma once

#include <juce_core/juce_core.h>

/**
    Decides where a firmware image that a catalogue names may be fetched from.

    A catalogue that came over HTTP(S) may name images only on a web server:
    an http or https URL, or a location relative to the catalogue's own URL
    ("images/x.bin" beside it, "/images/x.bin" from the server's root). A local
    path, a file: URL, a network share or any other scheme is refused before
    anything is opened, so that a server can never make the updater read a
    local file or connect to another machine's share.

    A catalogue read from the program's folder may also name local files: an
    absolute path, a file: URL, or a path relative to the catalogue's folder.
*/
struct ImageLocation
{
    /** The location to download, or empty when refused; then refusal says why. */
    juce::String location;
    juce::String refusal;

    bool isAllowed() const noexcept    { return refusal.isEmpty(); }

    /** imageUrl as the catalogue wrote it; catalogueLocation as it was fetched. */
    static ImageLocation resolve (const juce::String& imageUrl, const juce::String& catalogueLocation);

    /** An absolute http: or https: URL (any case). */
    static bool isHttpUrl (const juce::String& location);
};
