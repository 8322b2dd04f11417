// Quitting while a step runs. Each test leaves JUCE's message loop stopped,
// so each runs in a process of its own (ctest starts one per test).

#include "updater/wizard/WizardTestSupport.h"

using namespace wizardtest;
using namespace std::chrono_literals;

namespace
{
// One product with a single revision, 1.10, whose image path matches the one the fixtures serve;
// every other field keeps its default.
ProductSpec drift()
{
    ProductSpec p;
    p.revisions = { { "1.10", "/images/drift-1.10.bin", {} } };
    return p;
}

// True once a stop of JUCE's message loop has been requested, which is how these tests tell that
// the program has been asked to quit.
bool quitPosted()
{
    return juce::MessageManager::getInstance()->hasStopMessageBeenSent();
}

class WizardQuit : public WizardTest
{
public:
    /** The standard world with an update that takes a while (32 blocks). */
    SimulatedPedal& slowUpdateWorld()
    {
        serveCatalogue ({ drift() });
        serveImage ("/images/drift-1.10.bin", standardImage());
        auto& pedal = addPedal (drift());
        // The late replies to writeBlock slow the programming step down, so it is still running
        // when a reaction fires partway through the update.
        pedal.script (MidiTargetDevice::writeBlock, 0, SimulatedPedal::lateReply (15));
        return pedal;
    }

    bool updateStarted (SimulatedPedal& pedal) const
    {
        // Any recorded writeBlock frame means the programming step has begun writing to the pedal.
        return ! pedal.getFrames (MidiTargetDevice::writeBlock).empty();
    }
};
} // namespace

TEST_F (WizardQuit, TheCloseButtonDuringTheUpdateLetsItFinishThenQuits)
{
    auto& pedal = slowUpdateWorld();
    openWizard();

    juce::String statusWhenClosed;
    bool statusMovedOnBeforeQuit = false;

    // Fires on the first 5 ms timer tick after the first block write, saves the status shown at
    // that moment, then closes the window as a user would.
    Reaction user ([&] { return updateStarted (pedal); },
                   [&] { statusWhenClosed = statusText(); window->closeButtonPressed(); });

    // The window stays alive: the update's status texts go on reaching it.
    Reaction observer ([&] { return user.hasHappened() && statusText() != statusWhenClosed; },
                       [&] { statusMovedOnBeforeQuit = ! quitPosted(); });

    // The reactions are timers, so they can only fire while messages are dispatched during the run
    // driven here.
    ASSERT_TRUE (runToResults());

    EXPECT_TRUE (user.hasHappened());
    // True only if a status change reached the window after the close while no quit had been
    // posted, which shows that the quit waited for the update.
    EXPECT_TRUE (statusMovedOnBeforeQuit);
    EXPECT_TRUE (quitPosted());
    EXPECT_EQ (caption(), "Update Succeeded");
    // The first 0x800 bytes cover both chunks of the standard image, so any block left unwritten
    // makes this comparison fail.
    EXPECT_TRUE (pedal.readFlash (0, 0x800) == standardImageFlash()) << "the update was cut short";
    // Waits up to 5 s for the update thread to be gone before failing.
    EXPECT_TRUE (noThreadNamed ("Update"));
}

TEST_F (WizardQuit, AQuitFromElsewhereDuringTheUpdateWaitsForItAndOnlyThenFreesTheImage)
{
    auto& pedal = slowUpdateWorld();
    openWizard();

    // The quit comes from the application rather than from the window, so the window's close path
    // plays no part.
    Reaction quitter ([&] { return updateStarted (pedal); }, [] { juce::JUCEApplication::quit(); });

    ASSERT_TRUE (runToResults());   // the sanitizer build sees any read of a freed image

    EXPECT_TRUE (quitter.hasHappened());
    EXPECT_EQ (caption(), "Update Succeeded");
    EXPECT_TRUE (pedal.readFlash (0, 0x800) == standardImageFlash()) << "the update was cut short";
    EXPECT_TRUE (noThreadNamed ("Update"));
}

TEST_F (WizardQuit, TheCloseButtonDuringAStalledCatalogueCancelsThenQuits)
{
    // A 200 reply that stalls for a minute before its headers, which keeps the catalogue request
    // outstanding when the close arrives.
    TestHttpServer::Reply silent { 200, "" };
    silent.stallBeforeHeaders = std::chrono::milliseconds (60s);
    server.setReply (cataloguePath, silent);
    openWizard();

    // Fires once exactly one catalogue request has reached the server, i.e. while the wizard is
    // waiting for the answer.
    Reaction user ([this] { return catalogueRequests().size() == 1; }, [this] { window->closeButtonPressed(); });
    ASSERT_TRUE (wizard->getButton (WizardComponent::ButtonNext).isEnabled());
    // The click is made directly, without press(); the assertions below can pass only if this call
    // keeps dispatching messages while the catalogue step runs.
    wizard->buttonClicked (&wizard->getButton (WizardComponent::ButtonNext));

    EXPECT_TRUE (user.hasHappened());
    EXPECT_EQ (caption(), "Update Cancelled");
    EXPECT_TRUE (quitPosted());
    EXPECT_TRUE (noThreadNamed ("Downloading"));
}

TEST_F (WizardQuit, AQuitFromElsewhereDuringAStalledImageDownloadEndsItAndStartsNoUpdate)
{
    const auto image = standardImage();
    serveCatalogue ({ drift() });
    // The real image bytes, with a reply set to stop partway and stall, so the download page stays
    // busy.
    TestHttpServer::Reply stalled { 200, std::string (static_cast<const char*> (image.getData()), image.getSize()) };
    stalled.closeAfterBytes = 40;
    stalled.stallAfterBytes = std::chrono::milliseconds (60s);
    server.setReply ("/images/drift-1.10.bin", stalled);
    auto& pedal = addPedal (drift());
    openWizard();

    // Two requested paths are the catalogue and the image, so the quit lands after the image
    // request has reached the server.
    Reaction quitter ([this] { return pageName() == "DownloadImage" && server.requestedPaths().size() == 2; },
                      [] { juce::JUCEApplication::quit(); });

    ASSERT_TRUE (runToResults());

    EXPECT_TRUE (quitter.hasHappened());
    EXPECT_EQ (caption(), "Update Cancelled");
    EXPECT_TRUE (noThreadNamed ("Download image"));
    // No enterUpdateMode frame means programming never began after the cancelled download.
    EXPECT_TRUE (pedal.getFrames (MidiTargetDevice::enterUpdateMode).empty());
}

TEST_F (WizardQuit, NoStepStartsOnceTheProgramIsQuitting)
{
    serveCatalogue ({ drift() });
    openWizard();

    // Quits before any step runs; the Next button is still enabled, so press succeeds.
    juce::JUCEApplication::quit();
    ASSERT_TRUE (press (WizardComponent::ButtonNext));

    EXPECT_EQ (caption(), "Update Cancelled");
    EXPECT_TRUE (catalogueRequests().isEmpty());
}
