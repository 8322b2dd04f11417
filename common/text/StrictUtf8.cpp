/*
 * Checks UTF-8 strictly and only then hands the bytes to juce::String::fromUTF8. A byte below 0x80
 * stands alone. Otherwise formOfLeadByte gives the number of continuation bytes, the lead's
 * payload bits and the smallest code point the form may carry. isValid then folds in six bits from
 * each continuation byte and refuses overlong, surrogate or out-of-range results.
 */
#include "text/StrictUtf8.h"

#include <climits>
#include <cstring>

namespace
{
    struct SequenceForm
    {
        int continuationBytes;
        juce::uint32 leadBits;
        juce::uint32 smallestCodePoint;   // below it the form is overlong
    };

    /** The form a lead byte starts, or nothing for a byte that starts none
        (a continuation byte, or F8 to FF). */
    std::optional<SequenceForm> formOfLeadByte (juce::uint8 lead) noexcept
    {
        if ((lead & 0xe0) == 0xc0)    return SequenceForm { 1, lead & 0x1fu, 0x80 };
        if ((lead & 0xf0) == 0xe0)    return SequenceForm { 2, lead & 0x0fu, 0x800 };
        if ((lead & 0xf8) == 0xf0)    return SequenceForm { 3, lead & 0x07u, 0x10000 };
        return std::nullopt;
    }
}

bool StrictUtf8::isScalarValue (juce::uint32 codePoint) noexcept
{
    return codePoint <= 0x10ffff && (codePoint < 0xd800 || codePoint > 0xdfff);
}

bool StrictUtf8::isValid (const void* data, size_t numBytes) noexcept
{
    const auto* bytes = static_cast<const juce::uint8*> (data);
    size_t i = 0;

    while (i < numBytes)
    {
        const auto lead = bytes[i];

        if (lead == 0)
            return false;

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        const auto form = formOfLeadByte (lead);

        // numBytes - i - 1 counts the bytes after the lead and cannot wrap, since i < numBytes; a
        // lead E2 with one byte left gives 1, below the 2 it needs, so a cut sequence fails.
        if (! form.has_value() || numBytes - i - 1 < (size_t) form->continuationBytes)
            return false;

        auto codePoint = form->leadBits;

        for (int k = 1; k <= form->continuationBytes; ++k)
        {
            const auto next = bytes[i + (size_t) k];

            if ((next & 0xc0) != 0x80)
                return false;

            codePoint = (codePoint << 6) | (next & 0x3fu);
        }

        // Example: C0 80 folds to 0, below the form's 0x80, so the overlong NUL fails; ED A0 80
        // folds to 0xD800, a surrogate, and fails too.
        if (codePoint < form->smallestCodePoint || ! isScalarValue (codePoint))
            return false;

        i += (size_t) form->continuationBytes + 1;
    }

    return true;
}

std::optional<juce::String> StrictUtf8::decode (const void* data, size_t numBytes)
{
    // The int cast below needs numBytes at most INT_MAX, so longer runs are refused rather than
    // cut short.
    if (numBytes > (size_t) INT_MAX || ! isValid (data, numBytes))
        return std::nullopt;

    if (numBytes == 0)
        return juce::String();

    return juce::String::fromUTF8 (static_cast<const char*> (data), (int) numBytes);
}

std::optional<juce::String> StrictUtf8::decode (const char* text)
{
    if (text == nullptr)
        return std::nullopt;

    return decode (text, std::strlen (text));
}
