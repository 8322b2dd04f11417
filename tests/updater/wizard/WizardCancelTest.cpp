// Cancel while a worker is stuck: the wizard leaves the page at once, waits
// for the worker with the message loop still running, frees what the worker
// made, and goes on. A cancelled download's last text, "Download was aborted",
// reaches its page through the message loop, so a wizard that stopped
// dispatching while it waited would never get past the wait.

#include "updater/wizard/WizardTestSupport.h"

using namespace wizardtest;
using namespace std::chrono_literals;
using WB = WizardComponent::WizardButtons;

namespace
{
ProductSpec drift()
{
    ProductSpec p;
    p.revisions = { { "1.10", "/images/drift-1.10.bin", {} } };
    return p;
}

TestHttpServer::Reply stalledReply (std::string body)
{
    TestHttpServer::Reply reply { 200, std::move (body) };
    reply.closeAfterBytes = 40;   // few enough that the low-speed check gives up soon
    reply.stallAfterBytes = std::chrono::milliseconds (60s);
    return reply;
}
} // namespace

TEST_F (WizardTest, CancelDuringAStalledCatalogueEndsTheDownloadAndTheWizardGoesOn)
{
    TestHttpServer::Reply silent { 200, "" };
    silent.stallBeforeHeaders = std::chrono::milliseconds (600s);
    server.setReply (cataloguePath, silent);
    addPedal (drift());

    // The real network time-out: the Cancel must not wait for it.
    auto setup = makeSetup();
    setup.networkTimeoutMs = FileDownloader::defaultNetworkTimeoutMs;
    openWizard (std::move (setup));

    juce::uint32 cancelled = 0;
    Reaction user ([this] { return catalogueRequests().size() == 1; },
                   [&] { pressCancel(); cancelled = juce::Time::getMillisecondCounter(); });

    ASSERT_TRUE (press (WB::ButtonNext));
    const auto afterCancel = juce::Time::getMillisecondCounter() - cancelled;

    EXPECT_TRUE (user.hasHappened());
    EXPECT_EQ (caption(), "Update Cancelled");
    EXPECT_EQ (resultsMessage(), "");
    EXPECT_EQ (buttons(), "Next. Back- Done+ StartOver+");
    EXPECT_LT (afterCancel, 2000u) << "the Cancel waited on the network";
    EXPECT_TRUE (noThreadNamed ("Downloading"));

    // Nothing is stuck: the next run finds the pedal.
    serveCatalogue ({ drift() });
    ASSERT_TRUE (press (WB::ButtonStartOver));
    ASSERT_TRUE (press (WB::ButtonNext));
    EXPECT_EQ (pageName(), "SelectDevice");
}

TEST_F (WizardTest, CancelDuringAStalledImageDownloadEndsItAndUpdatesNothing)
{
    const auto image = standardImage();
    serveCatalogue ({ drift() });
    server.setReply ("/images/drift-1.10.bin",
                     stalledReply (std::string (static_cast<const char*> (image.getData()), image.getSize())));
    auto& pedal = addPedal (drift());
    openWizard();

    juce::uint32 cancelled = 0;
    Reaction user ([&] { return pageName() == "DownloadImage" && server.wasRequested ("/images/drift-1.10.bin"); },
                   [&] { pressCancel(); cancelled = juce::Time::getMillisecondCounter(); });

    ASSERT_TRUE (runToResults());
    const auto afterCancel = juce::Time::getMillisecondCounter() - cancelled;

    EXPECT_TRUE (user.hasHappened());
    EXPECT_EQ (caption(), "Update Cancelled");
    EXPECT_EQ (buttons(), "Next. Back- Done+ StartOver+");
    EXPECT_LT (afterCancel, 2000u) << "the Cancel waited on the network";
    EXPECT_TRUE (noThreadNamed ("Download image"));
    EXPECT_TRUE (pedal.getFrames (MidiTargetDevice::enterUpdateMode).empty());
    EXPECT_TRUE (pedal.readFlash (0, 0x800) == std::vector<juce::uint8> (0x800, 0xFF));
}

TEST_F (WizardTest, CancelDuringTheScanStopsBeforeTheNextPortPairAndFreesWhatWasFound)
{
    usePorts ({ "Drift In", "Ember In" }, { "Drift Out", "Ember Out" });

    auto first = drift();
    first.portName = "Drift";
    auto second = drift();
    second.name = "Marlo Ember";
    second.portName = "Ember";
    second.productId = 0x2B;
    serveCatalogue ({ first, second });

    auto& slowPedal = addPedal (first);
    slowPedal.script (MidiTargetDevice::identityRequest, 1, SimulatedPedal::lateReply (500));
    auto& otherPedal = addPedal (second);
    openWizard();

    Reaction user ([&] { return ! slowPedal.getFrames (MidiTargetDevice::identityRequest).empty(); },
                   [this] { pressCancel(); });

    ASSERT_TRUE (press (WB::ButtonNext));

    EXPECT_EQ (caption(), "Update Cancelled");
    EXPECT_TRUE (otherPedal.getFrames().empty()) << "the scan went on after Cancel";
    EXPECT_EQ (TrackedDevice::numAlive(), devicesAliveBefore) << "the cancelled scan's device was kept";
    EXPECT_EQ (ports->getNumOpenPorts(), 0);
    EXPECT_TRUE (noThreadNamed ("Scan for device"));
}
