#pragma once

#include "app/AppWindow.h"
#include "app/FernwiseLookAndFeel.h"
#include "support/FirmwareImageBuilder.h"
#include "support/MessageLoop.h"
#include "support/TestHttpServer.h"
#include "support/XvfbTestMain.h"
#include "updater/device/DeviceTestSupport.h"
#include "updater/wizard/TrackedDevice.h"

#include <functional>
#include <vector>

namespace wizardtest
{

constexpr const char* cataloguePath = "/updater/common/config/UpdateTargets.xml";

struct RevisionSpec
{
    juce::String version;
    juce::String imagePath;                 // on the test server
    juce::String postInstructions;
    juce::String releaseDate = "2012-05-01";
    juce::String imageUrl = {};             // written as it is, in place of imagePath
};

/** A catalogue product of the Marlo brand, found on ports whose names contain portName. */
struct ProductSpec
{
    juce::String name = "Marlo Drift";
    juce::String portName = "Pedal";
    int productId = 0x2A;
    juce::String preInstructions;
    std::vector<RevisionSpec> revisions;
};

/** The catalogue text for the products; image paths become URLs of server. */
juce::String catalogueXml (const std::vector<ProductSpec>& products, const TestHttpServer& server);

/** A two-sector image that fills both of a default pedal's sectors. */
juce::MemoryBlock standardImage();

/** What a default pedal's flash holds after standardImage was written. */
std::vector<juce::uint8> standardImageFlash();

/** Succeeds once no thread of this process has a name that starts with prefix
    (names are cut to 15 characters), waiting at most 5 s. A worker the wizard
    has seen end may still be leaving the system for a moment: its handle is
    closed before the thread itself exits. */
testing::AssertionResult noThreadNamed (const juce::String& prefix);

/** Does something on the message thread as soon as a condition holds, also
    while the wizard waits in a page's loop: a user reacting to the screen. */
class Reaction : private juce::Timer
{
public:
    Reaction (std::function<bool()> condition, std::function<void()> action);
    ~Reaction() override;

    bool hasHappened() const    { return happened; }

private:
    void timerCallback() override;

    std::function<bool()> condition;
    std::function<void()> action;
    bool happened = false;
};

//==============================================================================
/**
    The wizard in its window on the private X server, with a catalogue and
    images on a real HTTP server on 127.0.0.1 and pedals behind simulated MIDI
    ports, and a user who reads the window and presses its buttons.
*/
class WizardTest : public testing::Test
{
public:
    void SetUp() override;
    void TearDown() override;

    // The world the wizard meets.
    void serveCatalogue (const std::vector<ProductSpec>& products);
    void serveImage (const juce::String& path, const juce::MemoryBlock& image);

    /** A pedal of the product on the port pair "<portName> In" / "<portName> Out". */
    SimulatedPedal& addPedal (const ProductSpec& product, juce::uint8 versionMajor = 1, juce::uint8 versionMinor = 2);

    /** Writes the catalogue file the wizard looks at before the server. */
    void writeLocalCatalogue (const juce::String& text);

    /** The local catalogue file (absent unless written), the test server, the
        simulated ports with generous time-outs, 1 s network time-out. */
    UpdateWizard::Setup makeSetup();

    void openWizard();
    void openWizard (UpdateWizard::Setup setup);

    // The user.
    testing::AssertionResult press (WizardComponent::WizardButtons button);
    void pressCancel();   // the Cancel of the page shown now
    void chooseDevice (int index);
    void chooseVersionFilter (bool onlyLatest);
    void chooseRevision (int index);
    void setAcknowledged (bool on);

    /** Accepts every page with its first choice up to the results page. */
    testing::AssertionResult runToResults();

    /** The same, up to the page of that name. */
    testing::AssertionResult runTo (const juce::String& page);

    // What the user sees.
    juce::String pageName() const;
    juce::String caption() const        { return wizard->getCaptionText(); }
    juce::String description() const    { return wizard->getDescriptionText(); }
    juce::String resultsMessage() const;
    juce::String statusText() const;    // the status line of the page shown, if it has one

    /** "Next+ Back- Done. StartOver." : + shown and enabled, - shown and disabled, . hidden. */
    juce::String buttons() const;

    juce::StringArray deviceNames() const;
    juce::StringArray revisionNames() const;

    /** Catalogue requests the server saw, as request targets (path and query). */
    juce::StringArray catalogueRequests() const;

    juce::Image captureWindow() const;

    TestHttpServer server;
    std::unique_ptr<SimulatedMidiPorts> ports;
    juce::File folder;
    FernwiseLookAndFeel look;
    std::unique_ptr<AppWindow> window;
    UpdateWizard* wizard = nullptr;
    int devicesAliveBefore = 0;

    /** Ports of these names in place of "Pedal In" and "Pedal Out"; call before adding pedals. */
    void usePorts (const juce::StringArray& inputs, const juce::StringArray& outputs);
};

} // namespace wizardtest
