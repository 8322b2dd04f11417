#pragma once

#include <juce_core/juce_core.h>

/**
    Where a server may send a download on. Only so many times, so that a loop
    ends, and only to another web location: a redirect must never turn an HTTP
    download into an FTP or file download, nor fetch firmware over a protocol
    that nothing protects.
*/
struct RedirectRule
{
    /** Redirects followed; the next one is taken as the server's answer. */
    static constexpr int maxRedirects = 5;

    /** True for an http: or https: Location (any case), or one relative to
        the location that was asked for (it keeps that location's scheme). */
    static bool staysOnTheWeb (const juce::String& location);

    /** The failure reported when a redirect leads elsewhere. The location is
        the server's text: only its printable ASCII is shown, and
        no more than 200 characters of it. */
    static juce::String refusalText (const juce::String& location);
};
