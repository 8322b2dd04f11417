/*
 * Splits an absolute path into a root and a list of names, and joins them back. parse picks the
 * root by the platform's form and passes the rest to add, which drops empty and "." names and lets
 * ".." climb. toString joins root and names with the platform separator. Windows accepts both
 * slashes; other systems accept only '/'.
 */
#include "download/LocalPath.h"

namespace
{
   #if JUCE_WINDOWS
    constexpr auto separator = '\\';
    constexpr const char* separators = "\\/";

    bool isSeparator (juce::juce_wchar c)    { return c == '\\' || c == '/'; }
   #else
    constexpr auto separator = '/';
    constexpr const char* separators = "/";
   #endif
}

std::optional<LocalPath> LocalPath::parse (const juce::String& path)
{
    LocalPath parsed;

   #if JUCE_WINDOWS
    const auto letter = path[0];

    // The separator after the colon is required, so "C:x.bin", which is relative to that drive's
    // current folder, gets no root.
    if (((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z')) && path[1] == ':' && isSeparator (path[2]))
    {
        parsed.root = path.substring (0, 2) + "\\";
        parsed.add (path.substring (3));
        return parsed;
    }

    // A share, "\\host\share", both named.
    if (isSeparator (path[0]) && isSeparator (path[1]))
    {
        auto parts = juce::StringArray::fromTokens (path.substring (2), separators, {});

        // A third leading slash gives an empty host name and is refused.
        if (parts.size() < 2 || parts[0].isEmpty() || parts[1].isEmpty())
            return std::nullopt;

        parsed.root = "\\\\" + parts[0] + "\\" + parts[1];
        parts.removeRange (0, 2);
        parsed.add (parts.joinIntoString ("\\"));
        return parsed;
    }
   #else
    if (path.startsWithChar ('/'))
    {
        parsed.root = "/";
        parsed.add (path.substring (1));
        return parsed;
    }
   #endif

    return std::nullopt;
}

void LocalPath::add (const juce::String& relative)
{
    for (const auto& name : juce::StringArray::fromTokens (relative, separators, {}))
    {
        if (name == "..")
            climb();
        else if (name.isNotEmpty() && name != ".")
            names.add (name);
    }
}

juce::String LocalPath::toString() const
{
    if (names.isEmpty())
        return root;

    const auto separatorText = juce::String::charToString (separator);
    // A drive root already ends in its separator and a share root does not: "\\host\share" with
    // x.bin gives "\\host\share\x.bin".
    return root + (root.endsWithChar (separator) ? "" : separatorText) + names.joinIntoString (separatorText);
}
