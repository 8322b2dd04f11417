#pragma once

#include <juce_core/juce_core.h>
#include <optional>

/**
    The gate through which bytes from outside that are meant as UTF-8 (a
    catalogue, downloaded or read from a file, and an exception's text) become
    a juce::String. A device's strings are 8-bit characters and are read as
    Latin-1 (RxSysexMsg::ReadString), where every byte is a character.

    JUCE keeps whatever bytes it is given. A sequence cut off by the end makes
    every later walk over the text step past its terminating zero, and an
    overlong NUL (C0 80) hides the rest of the text from the length count while
    copies still carry it. JUCE's own CharPointer_UTF8::isValidString accepts
    both, so the bytes are checked here first, strictly: shortest forms only,
    no surrogates, nothing above U+10FFFF, no NUL byte and no cut sequence.
*/
class StrictUtf8
{
public:
    /** True when every byte belongs to a complete, shortest-form sequence of a
        Unicode scalar value other than NUL. An empty run is valid. */
    static bool isValid (const void* data, size_t numBytes) noexcept;

    /** The text of the bytes, or nothing when they are not strict UTF-8. A byte
        order mark is a character like any other here; callers whose format
        allows one remove it from the bytes first. */
    static std::optional<juce::String> decode (const void* data, size_t numBytes);

    /** The same for a NUL-terminated text, such as an exception's. */
    static std::optional<juce::String> decode (const char* text);

    /** A code point that may stand in text: not a surrogate, not above U+10FFFF. */
    static bool isScalarValue (juce::uint32 codePoint) noexcept;
};
