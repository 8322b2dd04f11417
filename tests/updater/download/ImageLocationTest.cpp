/*
 * Checks ImageLocation::resolve against a table of image names, each paired with the catalogue
 * location it came from and the result expected. A catalogue fetched from a web server may lead
 * only to web addresses, resolved against the catalogue's URL. A catalogue read from a local path
 * may also name local files: absolute paths, file: URLs read by the code's own rules, or names
 * relative to the catalogue's folder. Rows differ under JUCE_WINDOWS so that paths take the
 * running system's form. One test walks every row and labels each failure with its image and
 * catalogue.
 */
#include "download/ImageLocation.h"
#include "support/JuceGTest.h"

#include <gtest/gtest.h>

namespace
{
// The query after the file name is dropped when a relative name is joined to this URL:
// "images/fw.bin" becomes .../config/images/fw.bin with no query, and "/images/fw.bin" keeps only
// the scheme and host.
constexpr const char* serverCatalogue = "https://updates.example.test/updater/common/config/UpdateTargets.xml?nocache=12%3A00";
// Local paths in the forms of the platform the program runs on.
#if JUCE_WINDOWS
constexpr const char* localCatalogue = "C:\\Fernwise\\UpdateTargets.xml";
// An absolute Windows path; the rows expect it back exactly as written, backslashes included.
constexpr const char* localImage = "C:\\srv\\firmware\\fw.bin";
// Names the same file as localImage, so resolving it must give localImage itself rather than a
// URL.
constexpr const char* localImageUrl = "file:///C:/srv/firmware/fw.bin";
// The result expected for "firmware/fw.bin": that name joined to the folder that holds
// localCatalogue.
constexpr const char* besideTheCatalogue = "C:\\Fernwise\\firmware\\fw.bin";
#else
// Its folder, /opt/fernwise, is the base for relative names. "../../../fw.bin" climbs past the
// root and the rows expect it to stop at "/fw.bin".
constexpr const char* localCatalogue = "/opt/fernwise/UpdateTargets.xml";
constexpr const char* localImage = "/srv/firmware/fw.bin";
constexpr const char* localImageUrl = "file:///srv/firmware/fw.bin";
// Both "firmware/fw.bin" and "./firmware//fw.bin" must come out as this path, so "./" and a
// doubled separator are normalised away.
constexpr const char* besideTheCatalogue = "/opt/fernwise/firmware/fw.bin";
#endif

// Fragments of the refusals' texts.
constexpr const char* undecodable = "do not decode to UTF-8 text";
// These fragments are matched with contains, so each need only appear somewhere in the refusal's
// text.
constexpr const char* otherMachine = "on another machine";
constexpr const char* notAFileUrlForm = "not of the form";
constexpr const char* notAbsoluteHere = "not absolute on this system";

// One row of the table: image is the text as the catalogue gives it, and catalogue is where that
// catalogue was read from.
struct Case
{
    const char* image;
    const char* catalogue;
    const char* location;          // null: refused
    // Only checked on refused rows. A row may leave it unset when the reason given does not
    // matter.
    const char* because = nullptr; // a refusal's text holds this, when given
};

// Rows with an empty catalogue show that a relative name with nothing to resolve against is
// refused. Rows such as "/etc/passwd" from a server show that it becomes a path on that server,
// never a local file.
const Case cases[] =
{
    // A catalogue from a server: web locations only.
    { "http://updates.example.test/fw.bin",   serverCatalogue, "http://updates.example.test/fw.bin" },
    { "HTTPS://cdn.example.test/fw.bin",      serverCatalogue, "HTTPS://cdn.example.test/fw.bin" },
    { "images/fw.bin",                        serverCatalogue, "https://updates.example.test/updater/common/config/images/fw.bin" },
    { "/images/fw.bin",                       serverCatalogue, "https://updates.example.test/images/fw.bin" },
    { " images/fw.bin ",                      serverCatalogue, "https://updates.example.test/updater/common/config/images/fw.bin" },
    { "images/fw.bin",                        "http://127.0.0.1:8080", "http://127.0.0.1:8080/images/fw.bin" },
    { "/etc/passwd",                          "http://127.0.0.1:8080/UpdateTargets.xml", "http://127.0.0.1:8080/etc/passwd" },
    { "file:///etc/passwd",                   serverCatalogue, nullptr },
    { "FILE:/etc/passwd",                     serverCatalogue, nullptr },
    { "file://%CC//",                         serverCatalogue, nullptr },
    { "\\\\host\\share\\fw.bin",              serverCatalogue, nullptr },
    { "//host/share/fw.bin",                  serverCatalogue, nullptr },
    { "C:\\fw.bin",                           serverCatalogue, nullptr },
    { "c:fw.bin",                             serverCatalogue, nullptr },
    { "images\\fw.bin",                       serverCatalogue, nullptr },
    { "ftp://updates.example.test/fw.bin",    serverCatalogue, nullptr },
    { "smb://host/share/fw.bin",              serverCatalogue, nullptr },
    { "",                                     serverCatalogue, nullptr },

    // A catalogue from the program's folder may also name local files.
    { "http://updates.example.test/fw.bin",   localCatalogue, "http://updates.example.test/fw.bin" },
    { localImage,                             localCatalogue, localImage },
    { localImageUrl,                          localCatalogue, localImage },
    { "firmware/fw.bin",                      localCatalogue, besideTheCatalogue },
    { "./firmware//fw.bin",                   localCatalogue, besideTheCatalogue },
    { "ftp://updates.example.test/fw.bin",    localCatalogue, nullptr },
    { "",                                     localCatalogue, nullptr },
    { "firmware/fw.bin",                      "",             nullptr },

    // file: URLs are read literally: an empty or localhost host, the path
    // percent-decoded into UTF-8, nothing JUCE's URL class would make of them.
    { "file:x.bin",                           localCatalogue, nullptr, notAFileUrlForm },
    { "file:",                                localCatalogue, nullptr, notAFileUrlForm },
    { "file://",                              localCatalogue, nullptr, notAFileUrlForm },
    { "file://fileserver/srv/x.bin",          localCatalogue, nullptr, otherMachine },
    { "file://%CC//",                         localCatalogue, nullptr, undecodable },
#if JUCE_WINDOWS
    { "file:/C:/opt/fw/x.bin",                localCatalogue, "C:\\opt\\fw\\x.bin" },
    { "FILE:///C:/opt/fw/x.bin",              localCatalogue, "C:\\opt\\fw\\x.bin" },
    { "file://localhost/C:/opt/x.bin",        localCatalogue, "C:\\opt\\x.bin" },
    { "File://LocalHost/C:/opt/x.bin",        localCatalogue, "C:\\opt\\x.bin" },
    { "file:///C:/opt/%C3%A9t%C3%A9%20x+1.bin", localCatalogue, "C:\\opt\\\xc3\xa9t\xc3\xa9 x+1.bin" },
    { "file:///opt/x.bin",                    localCatalogue, nullptr, notAFileUrlForm },
    { "file:////fileserver/share/x.bin",      localCatalogue, nullptr, notAFileUrlForm },
    { "file:///C:/opt/x.bin?v=2",             localCatalogue, nullptr, notAFileUrlForm },
    { "file:///C:/opt/%CC.bin",               localCatalogue, nullptr, undecodable },
    { "file:///C:/opt/x%00.bin",              localCatalogue, nullptr, undecodable },
    { "file:///C:/opt/%C0%80.bin",            localCatalogue, nullptr, undecodable },
    { "file:///C:/opt/%4.bin",                localCatalogue, nullptr, undecodable },
#else
    { "file:/opt/fw/x.bin",                   localCatalogue, "/opt/fw/x.bin" },
    { "FILE:///opt/fw/x.bin",                 localCatalogue, "/opt/fw/x.bin" },
    { "file://localhost/opt/x.bin",           localCatalogue, "/opt/x.bin" },
    { "File://LocalHost/opt/x.bin",           localCatalogue, "/opt/x.bin" },
    { "file:///opt/%C3%A9t%C3%A9%20x+1.bin",  localCatalogue, "/opt/\xc3\xa9t\xc3\xa9 x+1.bin" },
    { "file:////fileserver/share/x.bin",      localCatalogue, nullptr, notAFileUrlForm },
    { "file:///opt/x.bin?v=2",                localCatalogue, nullptr, notAFileUrlForm },
    { "file:///opt/%CC.bin",                  localCatalogue, nullptr, undecodable },
    { "file:///opt/x%00.bin",                 localCatalogue, nullptr, undecodable },
    { "file:///opt/%C0%80.bin",               localCatalogue, nullptr, undecodable },
    { "file:///opt/%4.bin",                   localCatalogue, nullptr, undecodable },
#endif

    // Paths: absolute ones on this system, or names relative to the
    // catalogue's folder, where a leading '~' is part of the name.
#if JUCE_WINDOWS
    { "~x.bin",                               localCatalogue, "C:\\Fernwise\\~x.bin" },
    { "~/x.bin",                              localCatalogue, "C:\\Fernwise\\~\\x.bin" },
    { "../images/fw.bin",                     localCatalogue, "C:\\images\\fw.bin" },
    { "../../../fw.bin",                      localCatalogue, "C:\\fw.bin" },
    { "C:/srv/firmware/../fw.bin",            localCatalogue, "C:\\srv\\fw.bin" },
    { "\\\\fileserver\\share\\fw.bin",        localCatalogue, "\\\\fileserver\\share\\fw.bin" },
    { "\\srv\\fw.bin",                        localCatalogue, nullptr, notAbsoluteHere },
    { "C:fw.bin",                             localCatalogue, nullptr, notAbsoluteHere },
#else
    { "~x.bin",                               localCatalogue, "/opt/fernwise/~x.bin" },
    { "~/x.bin",                              localCatalogue, "/opt/fernwise/~/x.bin" },
    { "../images/fw.bin",                     localCatalogue, "/opt/images/fw.bin" },
    { "../../../fw.bin",                      localCatalogue, "/fw.bin" },
    { "/srv/firmware/../fw.bin",              localCatalogue, "/srv/fw.bin" },
    { "\\\\fileserver\\share\\fw.bin",        localCatalogue, nullptr, notAbsoluteHere },
    { "C:\\srv\\fw.bin",                      localCatalogue, nullptr, notAbsoluteHere },
#endif
};
}

TEST (ImageLocation, ACatalogueNamesOnlyWhatItsOriginAllows)
{
    // EXPECT_* is used throughout rather than ASSERT_*, so a failing row does not stop the rows
    // after it from being checked.
    for (auto& c : cases)
    {
        // The image text is read as UTF-8, so rows holding non-ASCII bytes reach resolve as
        // characters and not as separate bytes.
        const auto resolved = ImageLocation::resolve (juce::String::fromUTF8 (c.image), c.catalogue);
        // Built for every row so that each failure message names the row that caused it.
        const auto what = juce::String (c.image) + " from " + c.catalogue;

        if (c.location == nullptr)
        {
            // Prints any location that came back, which shows what a wrongly allowed image
            // resolved to.
            EXPECT_FALSE (resolved.isAllowed()) << what << ": " << resolved.location;
            // A refusal must also leave location empty, so a caller that ignores isAllowed still
            // gets no usable path.
            EXPECT_TRUE (resolved.location.isEmpty()) << what;

            if (c.because != nullptr)
            {
                // The refusal's text is printed on failure, so a wording change shows up next to
                // the fragment expected.
                EXPECT_TRUE (resolved.refusal.contains (c.because)) << what << ": " << resolved.refusal;
            }
        }
        else
        {
            EXPECT_TRUE (resolved.isAllowed()) << what << ": " << resolved.refusal;
            // The expected location is also read as UTF-8, so its non-ASCII bytes compare as the
            // same characters that resolve produced.
            EXPECT_JSTR (juce::String::fromUTF8 (c.location), resolved.location) << what;
        }
    }
}
