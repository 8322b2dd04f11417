#include "download/RequestedAddress.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
    /** The address's bytes, cut where JUCE cuts it. */
    struct Parts
    {
        explicit Parts (const juce::String& address)
            : text (address.toRawUTF8()),
              end (text + std::strlen (text)),
              fragment (std::find (text, end, '#')),
              query (std::find (text, fragment, '?'))
        {
        }

        const char* const text;
        const char* const end;
        const char* const fragment;   // the '#', or end
        const char* const query;      // the '?', or fragment
    };

    int hexValue (char c)
    {
        return juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (juce::uint8) c);
    }

    /** A part's bytes as JUCE unescapes them: '+' as a space first, then each
        %XX as its byte. A decoded byte is not looked at again, and the result
        may hold bytes that are no UTF-8, or a NUL. */
    std::string unescaped (const char* begin, const char* end)
    {
        std::string bytes;
        bytes.reserve ((size_t) (end - begin));

        for (auto* p = begin; p < end; ++p)
        {
            if (*p == '%' && end - p > 2 && hexValue (p[1]) >= 0 && hexValue (p[2]) >= 0)
            {
                bytes += (char) ((hexValue (p[1]) << 4) + hexValue (p[2]));
                p += 2;
            }
            else
            {
                bytes += *p == '+' ? ' ' : *p;
            }
        }

        return bytes;
    }

    /** JUCE keeps the unescaped bytes as a String and escapes as many bytes of
        it as its UTF-8 reading counts: up to the first NUL, and for bytes that
        are no UTF-8 that count can stop short of it. */
    void appendEscaped (std::string& out, const std::string& bytes)
    {
        const auto count = juce::CharPointer_UTF8::getBytesRequiredFor (juce::CharPointer_UTF8 (bytes.c_str()));

        for (size_t i = 0; i < count; ++i)
        {
            const auto c = bytes[i];

            if (juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == '.' || c == '~' || c == '(' || c == ')')
            {
                out += c;
            }
            else
            {
                out += '%';
                out += "0123456789ABCDEF"[(juce::uint8) c >> 4];
                out += "0123456789ABCDEF"[c & 15];
            }
        }
    }

    /** A value or fragment is left out when its String would be empty. */
    bool isEmptyText (const std::string& bytes)    { return bytes.c_str()[0] == 0; }

    void appendParameters (std::string& out, const char* begin, const char* end)
    {
        // JUCE looks for a piece's '=' from the piece's start to the end of the
        // query, past its '&': a piece without one is dropped when a later
        // piece has one, unless it is the last piece, which is always kept.
        const char* lastEquals = nullptr;

        for (auto* p = begin; p < end; ++p)
            if (*p == '=')
                lastEquals = p;

        bool first = true;

        for (auto* piece = begin;; )
        {
            const auto* ampersand = std::find (piece, end, '&');
            const auto* equals = std::find (piece, ampersand, '=');
            const bool isLast = ampersand == end;
            const bool hasEquals = equals != ampersand;

            if (isLast || hasEquals || lastEquals == nullptr || lastEquals < piece)
            {
                if (! first)
                    out += '&';

                first = false;
                appendEscaped (out, unescaped (piece, equals));

                if (hasEquals)
                {
                    const auto value = unescaped (equals + 1, ampersand);

                    if (! isEmptyText (value))
                    {
                        out += '=';
                        appendEscaped (out, value);
                    }
                }
            }

            if (isLast)
                break;

            piece = ampersand + 1;
        }
    }
}

juce::String RequestedAddress::of (const juce::String& address)
{
    const Parts parts (address);
    std::string result (parts.text, parts.query);

    if (parts.query != parts.fragment)
    {
        result += '?';
        appendParameters (result, parts.query + 1, parts.fragment);
    }

    if (parts.fragment != parts.end)
    {
        const auto fragment = unescaped (parts.fragment + 1, parts.end);

        if (! isEmptyText (fragment))
        {
            result += '#';
            appendEscaped (result, fragment);
        }
    }

    return juce::String::fromUTF8 (result.data(), (int) result.size());
}

juce::String RequestedAddress::withoutQuery (const juce::String& address)
{
    const Parts parts (address);
    return juce::String::fromUTF8 (parts.text, (int) (parts.query - parts.text));
}
