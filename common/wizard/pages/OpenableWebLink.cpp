/*
 * Accepts a URL only if it has an http or https scheme and a host comes first after the scheme,
 * then checks every character against a fixed allow-list.
 */
#include "wizard/pages/OpenableWebLink.h"

static bool isPlainWebAddressCharacter (juce::juce_wchar c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;

    return juce::String ("-._~:/?#@&=+,%").containsChar (c);
}

bool isOpenableWebLink (const juce::String& url)
{
    juce::String rest;

    if (url.startsWithIgnoreCase ("http://"))
        rest = url.substring (7);
    else if (url.startsWithIgnoreCase ("https://"))
        rest = url.substring (8);
    else
        return false;

    if (rest.isEmpty() || rest[0] == '/' || rest[0] == '?' || rest[0] == '#')
        return false;

    // The whole url is scanned, scheme included; the scheme passes because letters, ':' and '/'
    // are allowed.
    for (auto p = url.getCharPointer(); ! p.isEmpty(); ++p)
        if (! isPlainWebAddressCharacter (*p))
            return false;

    return true;
}
