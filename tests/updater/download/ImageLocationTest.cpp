#include "download/ImageLocation.h"
#include "support/JuceGTest.h"

#include <gtest/gtest.h>

namespace
{
constexpr const char* serverCatalogue = "https://updates.example.test/updater/common/config/UpdateTargets.xml?nocache=12%3A00";
// Local paths in the forms of the platform the program runs on.
#if JUCE_WINDOWS
constexpr const char* localCatalogue = "C:\\Fernwise\\UpdateTargets.xml";
constexpr const char* localImage = "C:\\srv\\firmware\\fw.bin";
constexpr const char* localImageUrl = "file:///C:/srv/firmware/fw.bin";
constexpr const char* besideTheCatalogue = "C:\\Fernwise\\firmware\\fw.bin";
#else
constexpr const char* localCatalogue = "/opt/fernwise/UpdateTargets.xml";
constexpr const char* localImage = "/srv/firmware/fw.bin";
constexpr const char* localImageUrl = "file:///srv/firmware/fw.bin";
constexpr const char* besideTheCatalogue = "/opt/fernwise/firmware/fw.bin";
#endif

struct Case
{
    const char* image;
    const char* catalogue;
    const char* location;   // null: refused
};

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
    { "ftp://updates.example.test/fw.bin",    localCatalogue, nullptr },
    { "",                                     localCatalogue, nullptr },
    { "firmware/fw.bin",                      "",             nullptr },
};
}

TEST (ImageLocation, ACatalogueNamesOnlyWhatItsOriginAllows)
{
    for (auto& c : cases)
    {
        const auto resolved = ImageLocation::resolve (c.image, c.catalogue);
        const auto what = juce::String (c.image) + " from " + c.catalogue;

        if (c.location == nullptr)
        {
            EXPECT_FALSE (resolved.isAllowed()) << what;
            EXPECT_TRUE (resolved.location.isEmpty()) << what;
        }
        else
        {
            EXPECT_TRUE (resolved.isAllowed()) << what << ": " << resolved.refusal;
            EXPECT_JSTR (c.location, resolved.location) << what;
        }
    }
}
