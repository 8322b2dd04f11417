// Which release-notes addresses from the catalogue may be shown and opened.

#include "wizard/pages/OpenableWebLink.h"

#include <gtest/gtest.h>

namespace
{
// One address and whether isOpenableWebLink should accept it.
struct LinkCase
{
    const char* url;
    // True means the address may be shown and opened.
    bool openable;
};

class ReleaseNotesLinks : public testing::TestWithParam<LinkCase> {};
} // namespace

// Accepted addresses use http or https, in any letter case, and have a host. Ports, queries,
// fragments, percent escapes, user parts and the characters tilde, dash and underscore are all
// allowed.
TEST_P (ReleaseNotesLinks, OnlyPlainWebAddressesAreOpened)
{
    // The streamed URL is added to a failure message, so the case that failed can be identified.
    EXPECT_EQ (isOpenableWebLink (juce::String::fromUTF8 (GetParam().url)), GetParam().openable)
        << GetParam().url;
}

// Rejected cases are an empty string, a missing scheme, other schemes, an empty host, spaces,
// quotes, backticks, shell substitution, separators and redirection, a backslash, control
// characters, a non-ASCII character and leading whitespace.
INSTANTIATE_TEST_SUITE_P (Cases, ReleaseNotesLinks, testing::Values (
    LinkCase { "http://updates.example.test/notes/1.02.html",                true },
    LinkCase { "https://updates.example.test/notes/1.02.html",               true },
    LinkCase { "HTTP://Updates.Example.test/Notes.html",                     true },
    LinkCase { "http://updates.example.test:8080/n.php?rev=1.02&lang=en#top", true },
    LinkCase { "http://updates.example.test/notes%20for%201.02.pdf",         true },
    LinkCase { "http://user@updates.example.test/~maker/notes-1_02.txt",     true },
    LinkCase { "",                                                           false },
    LinkCase { "updates.example.test/notes.html",                            false },
    LinkCase { "file:///etc/passwd",                                         false },
    LinkCase { "ftp://updates.example.test/notes.txt",                       false },
    LinkCase { "javascript:alert(1)",                                        false },
    LinkCase { "http://",                                                    false },
    LinkCase { "http:///notes.html",                                         false },
    LinkCase { "http://updates.example.test/notes 1.02.html",                false },
    LinkCase { "http://updates.example.test/\"notes\"",                      false },
    LinkCase { "http://updates.example.test/'notes'",                        false },
    LinkCase { "http://updates.example.test/`reboot`",                       false },
    LinkCase { "http://updates.example.test/$(reboot)",                      false },
    LinkCase { "http://updates.example.test/${HOME}",                        false },
    LinkCase { "http://updates.example.test/a;reboot",                       false },
    LinkCase { "http://updates.example.test/a|reboot",                       false },
    LinkCase { "http://updates.example.test/a>out",                          false },
    LinkCase { "http://updates.example.test/a\\b",                           false },
    LinkCase { "http://updates.example.test/a\nb",                           false },
    LinkCase { "http://updates.example.test/a\tb",                           false },
    LinkCase { "http://updates.example.test/n\xc3\xb6tes",                   false },
    LinkCase { " http://updates.example.test/notes.html",                    false }));
