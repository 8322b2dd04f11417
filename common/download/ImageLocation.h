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

    A catalogue read from the program's folder may also name local files, in
    these forms, read literally:
    - an absolute path of this system: "/opt/fw/x.bin"; on Windows "C:\fw\x.bin"
      (or "C:/fw/x.bin"), or a share "\\host\share\x.bin";
    - a file: URL, the scheme in any case, with an empty or "localhost" host:
      "file:///opt/fw/x.bin", "file:/opt/fw/x.bin", "file://localhost/opt/fw/x.bin";
      on Windows its path starts with a drive, "file:///C:/fw/x.bin". The path
      is percent-decoded and must then be UTF-8 text without NUL; no query, no
      fragment;
    - a name relative to the catalogue's folder, "firmware/x.bin", where every
      character belongs to the name (a leading '~' too).
    In each, empty and "." names are dropped and ".." climbs one folder, never
    above the root: the location is the absolute path that FileDownloader
    opens, as it stands. Anything else is refused, saying why.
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
