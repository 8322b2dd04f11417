#pragma once

#include <juce_core/juce_core.h>

/** True when url may be shown as a link and handed to the system to open: an
    http:// or https:// address with a host, made only of the characters that
    plain web addresses use. The address comes from a catalogue fetched over
    plain HTTP, and on some systems it reaches a shell command line, so spaces,
    quotes, control characters and the characters a shell expands or escapes
    with inside double quotes are refused. Query and fragment characters
    (? & = # %) stay allowed, as the address is always passed quoted. */
bool isOpenableWebLink (const juce::String& url);
