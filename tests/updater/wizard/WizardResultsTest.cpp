// One whole run of the wizard for each way an update can end: what the user
// sees on the results page, and what became of the pedal.

#include "updater/wizard/WizardTestSupport.h"

using namespace wizardtest;

namespace
{
ProductSpec drift()
{
    ProductSpec p;
    p.revisions = { { "1.10", "/images/drift-1.10.bin", {} } };
    return p;
}

// Written in the format of buttons(): "." hidden, "+" enabled, "-" disabled; the two strings
// differ only in whether StartOver is shown.
constexpr const char* afterFailure = "Next. Back- Done+ StartOver+";
constexpr const char* afterSuccess = "Next. Back- Done+ StartOver.";

// Shared by every case that ends on the connection page.
constexpr const char* connectionMessage =
    "A connection to the remote server could not be established. The server may be temporarily unavailable "
    "or you may need to manually connect to the internet first.";

// A Brand that holds a Product directly with no Family in between, which matches the expected
// "Expecting Family" message.
constexpr const char* invalidCatalogue = "<Config><Brand Name=\"Marlo\"><Product Name=\"x\"/></Brand></Config>";

// Declared ahead so that ResultCase can hold arrange functions that take the fixture.
class WizardResults;

// One way an update can end; arrange runs before the wizard opens, and message is a function so
// the exception text can be produced when the test runs.
struct ResultCase
{
    const char* name;
    std::function<void (WizardResults&)> arrange;
    const char* caption;
    const char* description;
    std::function<juce::String()> message;
    const char* buttons;
    bool flashHoldsTheImage;

    // gtest calls this to print a parameter, so failure output shows the case name.
    friend void PrintTo (const ResultCase& c, std::ostream* os)    { *os << c.name; }
};

class WizardResults : public WizardTest,
                      public testing::WithParamInterface<ResultCase>
{
public:
    /** The catalogue and the image on the server, a pedal at 1.02. */
    SimulatedPedal& standardWorld (const ProductSpec& product = drift())
    {
        serveCatalogue ({ product });
        serveImage ("/images/drift-1.10.bin", standardImage());
        // Kept so the test can check the flash afterwards; cases that call addPedal directly leave
        // it null and skip that check.
        pedal = &addPedal (product);
        return *pedal;
    }

    SimulatedPedal* pedal = nullptr;
    // Lets a case create a reaction in arrange that stays alive for the whole run.
    std::unique_ptr<Reaction> user;
};

// Wraps a fixed text in the message function that ResultCase expects.
std::function<juce::String()> text (const char* t)    { return [t] { return juce::String (t); }; }

std::vector<ResultCase> resultCases()
{
    // Among the cases without comments, NoConnection serves no catalogue at all, ImageMissing
    // serves the catalogue but no image, and UpToDate reports version 1.12 against the catalogue's
    // 1.10.
    return {
        { "Success", [] (WizardResults& t) { t.standardWorld(); },
          "Update Succeeded", "The update completed successfully", text ("Your device is now ready to use"),
          afterSuccess, true },

        { "SuccessWithPostInstructions",
          [] (WizardResults& t)
          {
              auto product = drift();
              // Post-instructions replace the default success text on the results page.
              product.revisions[0].postInstructions = "Hold both footswitches to restore the presets.";
              t.standardWorld (product);
          },
          "Update Succeeded", "The update completed successfully", text ("Hold both footswitches to restore the presets."),
          afterSuccess, true },

        { "FailureRefusedByThePedal",
          [] (WizardResults& t)
          {
              // The pedal answers writeBlock with an IndexOutOfRange error for script index 3; the
              // expected message is built from the same exception, so it matches whatever what()
              // returns.
              t.standardWorld().script (MidiTargetDevice::writeBlock, 3, SimulatedPedal::errorReply (CommTargetException::IndexOutOfRange));
          },
          "Update Failed", "A failure occurred while updating the device's firmware",
          [] { return juce::String (CommTargetException (MidiTargetDevice::writeBlock, CommTargetException::IndexOutOfRange).what()); },
          afterFailure, false },

        { "FailureTruncatedImage",
          [] (WizardResults& t)
          {
              t.standardWorld();
              // Served after standardWorld, replacing the image: one full chunk, then a header
              // followed by only three bytes, so the file ends early.
              t.serveImage ("/images/drift-1.10.bin",
                            FirmwareImageBuilder().chunk (0, 0x400).header (0x400, 0x400).addBytes ({ 1, 2, 3 }).build());
          },
          "Update Failed", "A failure occurred while updating the device's firmware", text ("Unexpected end of file encoutered"),
          afterFailure, false },

        { "NoDevices",
          [] (WizardResults& t)
          {
              t.serveCatalogue ({ drift() });
              // Only keyboard ports are present, so the scan finds no supported device.
              t.usePorts (juce::StringArray ("Keyboard In"), juce::StringArray ("Keyboard Out"));
          },
          "No Devices Were Found", "No supported devices were detected",
          text ("Please verify that a compatible device is:\n\t-Connected to your computer\n\t-Powered on\n\t-Not being used by another application"),
          afterFailure, false },

        { "UpToDate", [] (WizardResults& t) { t.serveCatalogue ({ drift() }); t.addPedal (drift(), 1, 12); },
          "No Updates Were Found", "Your device's firmware is already up to date",
          text ("There are no updates available for your device at this time. Please check back periodically."),
          afterFailure, false },

        { "NoConnection", [] (WizardResults& t) { t.addPedal (drift()); },
          "Unable to Connect", "A server connection could not be established", text (connectionMessage), afterFailure, false },

        { "ImageMissing", [] (WizardResults& t) { t.serveCatalogue ({ drift() }); t.addPedal (drift()); },
          "Unable to Connect", "A server connection could not be established", text (connectionMessage), afterFailure, false },

        { "ImageWithoutMagic",
          [] (WizardResults& t)
          {
              t.standardWorld();
              auto image = standardImage();
              // Overwrites the second byte of an otherwise valid image; the case expects this to
              // end on the connection page with the flash left unwritten.
              static_cast<juce::uint8*> (image.getData())[1] = 0x5D;
              t.serveImage ("/images/drift-1.10.bin", image);
          },
          "Unable to Connect", "A server connection could not be established", text (connectionMessage), afterFailure, false },

        { "ImageShorterThanMagic",
          [] (WizardResults& t)
          {
              t.standardWorld();
              // A three-byte image, shorter than what the reader checks at the start of a file.
              t.serveImage ("/images/drift-1.10.bin", juce::MemoryBlock ("\x00\x5C\x00", 3));
          },
          "Unable to Connect", "A server connection could not be established", text (connectionMessage), afterFailure, false },

        { "InvalidLocalCatalogue", [] (WizardResults& t) { t.standardWorld(); t.writeLocalCatalogue (invalidCatalogue); },
          "Invalid Targets File", "The downloaded targets file is corrupt or invalid",
          text ("Invalid element encountered. Expecting Family"), afterFailure, false },

        { "InvalidRemoteCatalogue",
          [] (WizardResults& t)
          {
              t.standardWorld();
              // No local file is written here, so the invalid catalogue comes from the server and
              // yields the same message as the local case.
              t.server.setReply (cataloguePath, { 200, invalidCatalogue });
          },
          "Invalid Targets File", "The downloaded targets file is corrupt or invalid",
          text ("Invalid element encountered. Expecting Family"), afterFailure, false },

        { "CancelledDuringTheScan",
          [] (WizardResults& t)
          {
              // A late identity reply keeps the scan running long enough to be cancelled.
              t.standardWorld().script (MidiTargetDevice::identityRequest, 1, SimulatedPedal::lateReply (600));
              // Presses the page's Cancel button while the caption reads "Scanning..."; it is
              // stored in t.user so it outlives arrange.
              t.user = std::make_unique<Reaction> ([&t] { return t.caption() == "Scanning..."; }, [&t] { t.pressCancel(); });
          },
          "Update Cancelled", "The update process was aborted", text (""), afterFailure, false },
    };
}
} // namespace

TEST_P (WizardResults, EndsOnItsResultPage)
{
    const auto& c = GetParam();
    // Runs before openWizard because makeSetup reads the ports, folder and server that arrange has
    // just set up.
    c.arrange (*this);
    openWizard();

    // The first page shows Next enabled, Back disabled and the other two buttons hidden.
    ASSERT_EQ (pageName(), "Welcome");
    EXPECT_EQ (buttons(), "Next+ Back- Done. StartOver.");
    ASSERT_TRUE (runToResults());

    EXPECT_JSTR (c.caption, caption());
    EXPECT_JSTR (c.description, description());
    EXPECT_JSTR (c.message(), resultsMessage());
    EXPECT_JSTR (c.buttons, buttons());

    // Null for the cases that never call standardWorld; there is no pedal to check.
    if (pedal != nullptr)
    {
        const auto flash = pedal->readFlash (0, 0x800);

        if (c.flashHoldsTheImage)
            EXPECT_TRUE (flash == standardImageFlash()) << "the pedal's flash is not the image";
        else
            EXPECT_TRUE (flash != standardImageFlash());
    }
}

// An empty prefix, with each instance named after its case.
INSTANTIATE_TEST_SUITE_P (, WizardResults, testing::ValuesIn (resultCases()),
                          [] (const testing::TestParamInfo<ResultCase>& info) { return std::string (info.param.name); });

// The local file is read first, and an invalid one ends the run on Results before any catalogue
// request is sent.
TEST_F (WizardTest, ALocalCatalogueThatIsInvalidKeepsTheServerUnasked)
{
    serveCatalogue ({ drift() });
    writeLocalCatalogue (invalidCatalogue);
    openWizard();
    ASSERT_TRUE (press (WizardComponent::ButtonNext));

    EXPECT_EQ (pageName(), "Results");
    EXPECT_TRUE (catalogueRequests().isEmpty());
}

TEST_F (WizardTest, TheServerIsAskedWithTheTimeSoNoCacheAnswers)
{
    serveCatalogue ({ drift() });
    // No ports, so the run ends right after the catalogue fetch.
    usePorts ({}, {});
    openWizard();
    const auto before = juce::Time::getCurrentTime();
    ASSERT_TRUE (press (WizardComponent::ButtonNext));

    const auto requests = catalogueRequests();
    ASSERT_EQ (requests.size(), 1);

    const juce::String prefix = juce::String (cataloguePath) + "?nocache=";
    ASSERT_TRUE (requests[0].startsWith (prefix)) << requests[0];

    // The value is the local time as text, with date and seconds on the 12-hour clock.
    const auto value = juce::URL::removeEscapeChars (requests[0].substring (prefix.length()));
    const auto expected = [] (juce::Time t) { return t.toString (true, true, true, false); };
    // Three values are accepted because the request can be sent in the same second as before, in
    // the current second, or in the second after before.
    EXPECT_TRUE (value == expected (before) || value == expected (juce::Time::getCurrentTime())
                 || value == expected (before + juce::RelativeTime::seconds (1)))
        << value;
}

TEST_F (WizardTest, TheProductionSetupLooksBesideTheProgramThenAtTheMakersServer)
{
    const auto setup = UpdateWizard::Setup::production();
    const auto program = juce::File::getSpecialLocation (juce::File::currentApplicationFile);

    // The production local file sits beside the running program under a fixed name.
    EXPECT_EQ (setup.localTargetsFile, program.getSiblingFile ("UpdateTargets.xml"));
    EXPECT_JSTR (juce::String (FERNWISE_UPDATE_SERVER) + "/updater/common/config/UpdateTargets.xml", setup.remoteTargetsFileUrl);
    EXPECT_JSTR (setup.remoteTargetsFileUrl, UpdateWizard::remoteTargetsFileUrl);
    EXPECT_EQ (setup.networkTimeoutMs, FileDownloader::defaultNetworkTimeoutMs);
    EXPECT_TRUE (setup.findDevices != nullptr);
}
