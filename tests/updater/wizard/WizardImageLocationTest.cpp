// Where the wizard fetches the image a catalogue names: a catalogue from the
// server names images on a web server only; one from the program's folder may
// name local files; relative names resolve against the catalogue's location,
// so a path from the server's catalogue is a path on that server.

#include "updater/wizard/WizardTestSupport.h"

using namespace wizardtest;

namespace
{
// Start of the results message for a refused location; the refused URL follows it verbatim.
constexpr const char* refusedText = "A catalogue from a server may name its images only by HTTP or HTTPS locations: ";

// Declared ahead so LocationCase can hold a callback taking the fixture, which in turn uses
// LocationCase as its parameter type.
class WizardImageLocation;

// written ends in a successful update, refused in "Invalid Targets File" with the URL quoted,
// notOnTheServer in "Unable to Connect".
enum class Outcome { written, refused, notOnTheServer };

struct LocationCase
{
    const char* name;
    std::function<juce::String (WizardImageLocation&)> imageUrl;   // as the catalogue writes it
    bool catalogueIsLocal;
    Outcome outcome;

    // Lets gtest print a case by its name instead of dumping its bytes.
    friend void PrintTo (const LocationCase& c, std::ostream* os)    { *os << c.name; }
};

class WizardImageLocation : public WizardTest,
                            public testing::WithParamInterface<LocationCase>
{
public:
    /** A copy of the image in the test's folder. */
    juce::String localImage (const juce::String& relativePath)
    {
        // Writes the standard image under the test's folder, creating missing parent folders, and
        // returns the absolute path for the catalogue to name.
        const auto file = folder.getChildFile (relativePath);
        const auto image = standardImage();
        EXPECT_TRUE (file.getParentDirectory().createDirectory());
        EXPECT_TRUE (file.replaceWithData (image.getData(), image.getSize()));
        return file.getFullPathName();
    }
};

std::vector<LocationCase> locationCases()
{
    return {
        { "ServerCatalogueNamingALocalPath",      [] (auto& t) { return t.localImage ("drift.bin"); }, false, Outcome::notOnTheServer },
        { "ServerCatalogueNamingAFileUrl",        [] (auto& t) { return "file://" + t.localImage ("drift.bin"); }, false, Outcome::refused },
        { "ServerCatalogueNamingAShare",          [] (auto&) { return juce::String ("\\\\127.0.0.1\\share\\drift.bin"); }, false, Outcome::refused },
        { "ServerCatalogueNamingAnImageBesideIt", [] (auto& t) { t.serveImage ("/updater/common/config/images/drift.bin", standardImage());
                                                                 // A relative name resolves against the catalogue's
                                                                 // folder on the server, so the image is served at
                                                                 // /updater/common/config/images/drift.bin.
                                                                 return juce::String ("images/drift.bin"); }, false, Outcome::written },
        { "ServerCatalogueNamingAPathOnItsServer", [] (auto& t) { t.serveImage ("/images/drift.bin", standardImage());
                                                                  return juce::String ("/images/drift.bin"); }, false, Outcome::written },
        { "LocalCatalogueNamingALocalFile",       [] (auto& t) { return t.localImage ("elsewhere/drift.bin"); }, true, Outcome::written },
        { "LocalCatalogueNamingAFileBesideIt",    [] (auto& t) { t.localImage ("firmware/drift.bin");
                                                                 // The copy sits beside the local catalogue, so the
                                                                 // relative name finds it.
                                                                 return juce::String ("firmware/drift.bin"); }, true, Outcome::written },
    };
}
} // namespace

TEST_P (WizardImageLocation, DecidesWhatTheCatalogueMayName)
{
    const auto& c = GetParam();
    ProductSpec product;
    product.revisions = { { "1.10", {}, {} } };
    // Built here, once the fixture exists, because the URL may depend on the test's folder or on a
    // reply set on its server.
    product.revisions[0].imageUrl = c.imageUrl (*this);

    if (c.catalogueIsLocal)
        writeLocalCatalogue (catalogueXml ({ product }, server));
    else
        serveCatalogue ({ product });

    auto& pedal = addPedal (product);
    openWizard();
    ASSERT_TRUE (runToResults());

    switch (c.outcome)
    {
        case Outcome::written:
            EXPECT_JSTR ("Update Succeeded", caption());
            EXPECT_TRUE (pedal.readFlash (0, 0x800) == standardImageFlash());
            // Returns early because a written image leaves write addresses, which the check below
            // forbids.
            return;

        case Outcome::refused:
            EXPECT_JSTR ("Invalid Targets File", caption());
            EXPECT_JSTR (refusedText + product.revisions[0].imageUrl, resultsMessage());
            break;

        case Outcome::notOnTheServer:
            EXPECT_JSTR ("Unable to Connect", caption());
            break;
    }

    // Both failing outcomes must end without writing any flash address.
    EXPECT_TRUE (pedal.getWriteAddresses().empty());
}

INSTANTIATE_TEST_SUITE_P (, WizardImageLocation, testing::ValuesIn (locationCases()),
                          [] (const testing::TestParamInfo<LocationCase>& info) { return std::string (info.param.name); });
