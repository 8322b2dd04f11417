/*
 * Shared helpers for the wizard tests: catalogue XML and a standard firmware image with the flash
 * it should produce, a thread check through /proc, a polling Reaction, and the WizardTest fixture.
 * SetUp gives each test simulated "Pedal In/Out" ports, a fresh temp folder and a look-and-feel. A
 * test then arranges the test HTTP server and pedals, opens the wizard in an AppWindow built from
 * makeSetup, and drives pages with press, runTo and the choose helpers while reading state back
 * through pageName, buttons and similar queries. TearDown destroys the window, then checks that no
 * tracked device or MIDI port outlived it.
 */
#include "updater/wizard/WizardTestSupport.h"
#include "catalogue/CatalogueReader.h"
#include "support/ChildrenOfType.h"
#include "support/WaitFor.h"

namespace wizardtest
{

// The XML nests Config, Brand, Family and Product elements, with one Product per spec in the order
// given.
juce::String catalogueXml (const std::vector<ProductSpec>& products, const TestHttpServer& server)
{
    juce::XmlElement config ("Config");
    auto* family = config.createNewChildElement ("Brand");
    family->setAttribute ("Name", "Marlo");
    // family now points at the Family child of Brand; products hang below it, not below Brand.
    family = family->createNewChildElement ("Family");
    family->setAttribute ("FamilyID", "0x12");

    for (auto& spec : products)
    {
        auto* product = family->createNewChildElement ("Product");
        product->setAttribute ("Name", spec.name);
        // toHexString writes no leading zeros, so a productId of 0x0a gives "0xa".
        product->setAttribute ("ProductID", "0x" + juce::String::toHexString (spec.productId));
        product->setAttribute ("UpdateProductID", "0x" + juce::String::toHexString (spec.productId + 0x40));

        if (spec.preInstructions.isNotEmpty())
            product->setAttribute ("SpecialPreInstructions", spec.preInstructions);

        auto* revisions = product->createNewChildElement ("Revisions");

        for (auto& r : spec.revisions)
        {
            auto* revision = revisions->createNewChildElement ("Revision");
            revision->setAttribute ("Version", r.version);
            revision->setAttribute ("ReleaseDate", r.releaseDate);
            // An explicit imageUrl is used as is; otherwise the revision points at imagePath on
            // the test server, where serveImage can answer it.
            revision->setAttribute ("ImageUrl", r.imageUrl.isNotEmpty() ? r.imageUrl
                                                                        : juce::String (server.url (r.imagePath.toStdString())));

            if (r.postInstructions.isNotEmpty())
                revision->setAttribute ("SpecialPostInstructions", r.postInstructions);
        }

        // One port per product; addPedal builds the pedal's port names by adding " In" and " Out"
        // to this name.
        auto* port = product->createNewChildElement ("Ports")->createNewChildElement ("Port");
        port->setAttribute ("Name", spec.portName);
        port->setAttribute ("Count", 1);
    }

    return config.toString();
}

juce::MemoryBlock standardImage()
{
    // Two 0x400 chunks placed back to back cover addresses 0 to 0x7ff.
    return FirmwareImageBuilder().chunk (0x0000, 0x400).chunk (0x0400, 0x400).build();
}

std::vector<juce::uint8> standardImageFlash()
{
    // The expected flash holds the builder's pattern byte for each of the 0x800 addresses, the
    // same span the tests read back with readFlash.
    std::vector<juce::uint8> flash;

    for (juce::uint32 a = 0; a < 0x800; ++a)
        flash.push_back (FirmwareImageBuilder::patternByte (a));

    return flash;
}

namespace
{
    int countThreadsNamed (const juce::String& prefix)
    {
        int count = 0;

        for (auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
            if (task.getChildFile ("comm").loadFileAsString().trim().startsWith (prefix.substring (0, 15)))
                ++count;

        return count;
    }
}

testing::AssertionResult noThreadNamed (const juce::String& prefix)
{
    // Polls for up to 5000 ms, since a thread may still be finishing when the wizard reaches its
    // result.
    if (waitFor ([&] { return countThreadsNamed (prefix) == 0; }, 5000))
        return testing::AssertionSuccess();

    // Counts again so the failure reports how many threads remain.
    return testing::AssertionFailure() << countThreadsNamed (prefix) << " thread(s) named \"" << prefix << "\" still run after 5 s";
}

Reaction::Reaction (std::function<bool()> c, std::function<void()> a)
    : condition (std::move (c)), action (std::move (a))
{
    // The condition is polled on the message thread every 5 ms, and only while messages are being
    // dispatched.
    startTimer (5);
}

Reaction::~Reaction()
{
    stopTimer();
}

void Reaction::timerCallback()
{
    if (happened || ! condition())
        return;

    // Marked and stopped before the action runs, so an action that dispatches messages itself
    // cannot fire the reaction a second time.
    happened = true;
    stopTimer();
    action();
}

//==============================================================================
namespace
{
    juce::ComboBox* onlyCombo (juce::Component* page)
    {
        if (page == nullptr)
            return nullptr;

        auto combos = childrenOfType<juce::ComboBox> (*page);
        // Null unless the page has exactly one combo box, so the callers do nothing on any other
        // page.
        return combos.size() == 1 ? combos.front() : nullptr;
    }

    juce::StringArray itemsOf (const juce::ComboBox* combo)
    {
        juce::StringArray items;

        if (combo != nullptr)
            for (int i = 0; i < combo->getNumItems(); ++i)
                items.add (combo->getItemText (i));

        return items;
    }
}

void WizardTest::SetUp()
{
    // The wizard needs a display; without the virtual one every test stops here.
    ASSERT_NE (xvfbTestServer, nullptr);
    // Saved so that TearDown can tell whether a device created during the test is still alive.
    devicesAliveBefore = TrackedDevice::numAlive();
    usePorts (juce::StringArray ("Pedal In"), juce::StringArray ("Pedal Out"));

    // Test processes run side by side: a name no other one can pick.
    folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                 .getChildFile ("fernwise-wizard-test-" + juce::Uuid().toDashedString());
    ASSERT_TRUE (folder.createDirectory());

    // Set before any window exists, so the pages take it up when they are built.
    juce::LookAndFeel::setDefaultLookAndFeel (&look);
}

void WizardTest::TearDown()
{
    // The window owns the wizard; it is destroyed first so the wizard's devices and ports are
    // released before they are counted, and wizard is cleared because it pointed into the window.
    window.reset();
    wizard = nullptr;
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

    EXPECT_EQ (TrackedDevice::numAlive(), devicesAliveBefore) << "a device outlived the wizard";
    EXPECT_EQ (ports->getNumOpenPorts(), 0) << "a MIDI port was left open";
    // Closed only after the open-port check, since that check needs the ports object.
    ports.reset();
    folder.deleteRecursively();
}

void WizardTest::usePorts (const juce::StringArray& inputs, const juce::StringArray& outputs)
{
    // Replaces the whole ports object, and with it any pedal added before; tests call it before
    // addPedal.
    ports = std::make_unique<SimulatedMidiPorts> (inputs, outputs);
}

void WizardTest::serveCatalogue (const std::vector<ProductSpec>& products)
{
    // The XML is built now, and serving again on the same path replaces the reply, as the result
    // cases do to change the image.
    server.setReply (cataloguePath, { 200, catalogueXml (products, server).toStdString() });
}

void WizardTest::serveImage (const juce::String& path, const juce::MemoryBlock& image)
{
    TestHttpServer::Reply reply;
    reply.body.assign (static_cast<const char*> (image.getData()), image.getSize());
    server.setReply (path.toStdString(), reply);
}

SimulatedPedal& WizardTest::addPedal (const ProductSpec& spec, juce::uint8 versionMajor, juce::uint8 versionMinor)
{
    // Parses the same XML the server serves, so the pedal's identity matches the product the
    // wizard will read.
    const auto catalogue = CatalogueReader::parseTargetsInfo (catalogueXml ({ spec }, server));
    auto setup = PedalSetup::forProduct (*catalogue->Products.getFirst());
    setup.versionA = versionMajor;
    setup.versionB = versionMinor;
    return ports->addPedal (setup, spec.portName + " In", spec.portName + " Out");
}

void WizardTest::writeLocalCatalogue (const juce::String& text)
{
    // Written into the test folder under the name makeSetup gives the local catalogue.
    ASSERT_TRUE (folder.getChildFile (UpdateWizard::targetsFileShortName).replaceWithText (text));
}

UpdateWizard::Setup WizardTest::makeSetup()
{
    UpdateWizard::Setup setup;
    setup.localTargetsFile = folder.getChildFile (UpdateWizard::targetsFileShortName);
    setup.remoteTargetsFileUrl = server.url (cataloguePath);
    // Wrapping the finder lets TrackedDevice count devices alive, which TearDown compares against
    // SetUp.
    setup.findDevices = TrackedDevice::wrap (TargetDevice::makeFinder (*ports, devicetest::patientTimeouts()));
    // A one-second network timeout, against the stalls of 60 s that some tests serve.
    setup.networkTimeoutMs = 1000;
    return setup;
}

void WizardTest::openWizard()
{
    openWizard (makeSetup());
}

void WizardTest::openWizard (UpdateWizard::Setup setup)
{
    window = std::make_unique<AppWindow> (std::make_unique<UpdateWizard> (std::move (setup)));
    wizard = window->getWizard();
    ASSERT_NE (wizard, nullptr);
    // Fails unless the window is shown, so every later helper has a visible wizard to work on.
    ASSERT_TRUE (dispatchUntil ([this] { return wizard->isShowing(); }));
}

testing::AssertionResult WizardTest::press (WizardComponent::WizardButtons which)
{
    auto& button = wizard->getButton (which);

    // A hidden or disabled button gives a failure that names the page instead of a click that
    // silently does nothing.
    if (! button.isShowing())
        return testing::AssertionFailure() << button.getButtonText() << " is not shown on " << pageName();

    if (! button.isEnabled())
        return testing::AssertionFailure() << button.getButtonText() << " is disabled on " << pageName();

    wizard->buttonClicked (&button);
    // Lets the new page handle its change messages before the test reads its state.
    dispatchPending();   // change messages of the new page
    return testing::AssertionSuccess();
}

void WizardTest::pressCancel()
{
    // Clicks every button labelled "Cancel" on the current page; when there is none, nothing
    // happens.
    if (auto* page = wizard->getCurrentPage())
        for (auto* button : childrenOfType<juce::TextButton> (*page))
            if (button->getButtonText() == "Cancel")
                button->triggerClick();
}

void WizardTest::chooseDevice (int index)
{
    if (auto* combo = onlyCombo (dynamic_cast<SelectDevicePage*> (wizard->getCurrentPage())))
        combo->setSelectedItemIndex (index, juce::sendNotificationSync);

    dispatchPending();
}

void WizardTest::chooseVersionFilter (bool onlyLatest)
{
    auto* page = dynamic_cast<SelectVersionFilterPage*> (wizard->getCurrentPage());

    if (page == nullptr)
        return;

    auto toggles = childrenOfType<juce::ToggleButton> (*page);
    // The first toggle is taken as "only latest" and the second as "all"; at() throws if the page
    // has fewer toggles.
    toggles.at (onlyLatest ? 0 : 1)->triggerClick();
    dispatchUntil ([&] { return page->onlyLatestVersion() == onlyLatest; });
}

void WizardTest::chooseRevision (int index)
{
    if (auto* combo = onlyCombo (dynamic_cast<SelectUpdatePage*> (wizard->getCurrentPage())))
        combo->setSelectedItemIndex (index, juce::sendNotificationSync);

    dispatchPending();
}

void WizardTest::setAcknowledged (bool on)
{
    auto* page = dynamic_cast<ConfirmPage*> (wizard->getCurrentPage());

    // Returns early when the toggle already matches, because a click would flip it the wrong way.
    if (page == nullptr || page->acknowledgeToggle->getToggleState() == on)
        return;

    page->acknowledgeToggle->triggerClick();
    dispatchUntil ([&] { return page->acknowledgeToggle->getToggleState() == on; });
    dispatchPending();
}

testing::AssertionResult WizardTest::runToResults()
{
    return runTo ("Results");
}

testing::AssertionResult WizardTest::runTo (const juce::String& wanted)
{
    // At most 12 Next presses; a full update from Welcome to Results takes 9, so the bound only
    // stops a wizard that never advances.
    for (int step = 0; step < 12; ++step)
    {
        const auto page = pageName();

        if (page == wanted)
            return testing::AssertionSuccess();

        // Ending on Results before the wanted page counts as failure, because no page follows
        // Results.
        if (page == "Results")
            return testing::AssertionFailure() << "ended on " << caption() << " before " << wanted;

        // Picks the first device or revision only when none is selected yet, so a choice made
        // earlier by the test stands.
        if (page == "SelectDevice" && dynamic_cast<SelectDevicePage&> (*wizard->getCurrentPage()).getSelectedDeviceIndex() < 0)
            chooseDevice (0);

        if (page == "SelectUpdate" && dynamic_cast<SelectUpdatePage&> (*wizard->getCurrentPage()).getSelectedRevision() == nullptr)
            chooseRevision (0);

        if (page == "Confirm")
            setAcknowledged (true);

        if (auto result = press (WizardComponent::ButtonNext); ! result)
            return result;
    }

    return testing::AssertionFailure() << "no " << wanted << " page after 12 steps; on " << pageName();
}

juce::String WizardTest::pageName() const
{
    auto* page = wizard->getCurrentPage();

    // Checked by dynamic type; a null page gives "none", and any other type gives "unknown".
    if (dynamic_cast<WelcomePage*> (page) != nullptr)                return "Welcome";
    if (dynamic_cast<ScanPage*> (page) != nullptr)                   return "Scan";
    if (dynamic_cast<SelectDevicePage*> (page) != nullptr)           return "SelectDevice";
    if (dynamic_cast<SelectVersionFilterPage*> (page) != nullptr)    return "SelectVersionFilter";
    if (dynamic_cast<SelectUpdatePage*> (page) != nullptr)           return "SelectUpdate";
    if (dynamic_cast<ConfirmPage*> (page) != nullptr)                return "Confirm";
    if (dynamic_cast<PreUpdateInstructionsPage*> (page) != nullptr)  return "PreUpdateInstructions";
    if (dynamic_cast<DownloadImagePage*> (page) != nullptr)          return "DownloadImage";
    if (dynamic_cast<ProgramDevicePage*> (page) != nullptr)          return "ProgramDevice";
    if (dynamic_cast<ResultsPage*> (page) != nullptr)                return "Results";
    return page == nullptr ? "none" : "unknown";
}

juce::String WizardTest::resultsMessage() const
{
    auto* page = dynamic_cast<ResultsPage*> (wizard->getCurrentPage());
    // The fallback text makes a comparison fail with a readable value when the test is on another
    // page.
    return page != nullptr ? page->resultsEditor->getText() : juce::String ("(not on the results page)");
}

juce::String WizardTest::statusText() const
{
    // Only the first Label on the page counts; a page without one gives an empty string.
    if (auto* page = wizard->getCurrentPage())
        for (auto* label : childrenOfType<juce::Label> (*page))
            return label->getText();

    return {};
}

juce::String WizardTest::buttons() const
{
    const auto state = [this] (WizardComponent::WizardButtons which, const char* name)
    {
        auto& button = wizard->getButton (which);
        // On the Welcome page this yields "Next+ Back- Done. StartOver.".
        const char* mark = ! button.isVisible() ? "." : (button.isEnabled() ? "+" : "-");
        return juce::String (name) + mark;
    };

    return state (WizardComponent::ButtonNext, "Next") + " " + state (WizardComponent::ButtonBack, "Back") + " "
         + state (WizardComponent::ButtonDone, "Done") + " " + state (WizardComponent::ButtonStartOver, "StartOver");
}

juce::StringArray WizardTest::deviceNames() const
{
    return itemsOf (onlyCombo (dynamic_cast<SelectDevicePage*> (wizard->getCurrentPage())));
}

juce::StringArray WizardTest::revisionNames() const
{
    return itemsOf (onlyCombo (dynamic_cast<SelectUpdatePage*> (wizard->getCurrentPage())));
}

juce::StringArray WizardTest::catalogueRequests() const
{
    juce::StringArray targets;

    for (auto& head : server.requests())
    {
        // Keeps only the request line, e.g. "GET /path?nocache=x HTTP/1.1", and takes the target
        // between its first two spaces, query included.
        const auto requestLine = juce::String (head).upToFirstOccurrenceOf ("\r\n", false, false);
        const auto target = requestLine.fromFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf (" ", false, false);

        // Matched by prefix so that requests carrying a query string still count as catalogue
        // requests.
        if (target.startsWith (cataloguePath))
            targets.add (target);
    }

    return targets;
}

juce::Image WizardTest::captureWindow() const
{
    const auto screen = xvfbTestServer->captureScreen();
    // Captures the whole virtual screen, then cuts it down to the window's bounds on screen.
    return screen.getClippedImage (window->getScreenBounds());
}

} // namespace wizardtest
