#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/**
    An absolute path of the system the program runs on, as its root ("/";
    on Windows "C:\" or a share "\\host\share") and the names below it.

    Names are taken by name, not through juce::File, whose child rule reads a
    leading '~' as a home folder and whose ".." can climb past the root into
    the working folder. The text it gives has no empty, "." or ".." names.
*/
struct LocalPath
{
    juce::String root;
    juce::StringArray names;

    /** The path, when it is absolute on this system; its names as add() takes them. */
    static std::optional<LocalPath> parse (const juce::String& path);

    /** Adds the names of a relative path: empty and "." names are dropped, ".."
        climbs one folder, never above the root. */
    void add (const juce::String& relative);

    /** Leaves the last name, if any. */
    void climb()    { names.remove (names.size() - 1); }

    /** A share names another machine. */
    bool isShare() const    { return root.startsWith ("\\\\"); }

    juce::String toString() const;
};
