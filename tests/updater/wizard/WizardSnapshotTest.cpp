// One whole update as a person sees it: a picture of the window on each page,
// saved into the build tree (tests/updater/wizard/snapshots/).

#include "support/ScreenPictures.h"
#include "updater/wizard/WizardTestSupport.h"

using namespace wizardtest;

namespace
{
/** Takes a picture of the window once each page it has not seen yet has been
    shown for a moment; works while the wizard waits in a page's loop. */
class PageCamera : private juce::Timer
{
public:
    explicit PageCamera (WizardTest& t) : test (t)    { startTimer (10); }
    ~PageCamera() override                             { stopTimer(); }

    /** Pages in the order they were pictured, with their pictures. */
    juce::StringArray pages;
    juce::Array<juce::Image> pictures;

private:
    void timerCallback() override
    {
        const auto page = test.pageName() + (test.caption() == "Scanning..." ? "-Devices" : "");

        if (page != shownPage)
        {
            shownPage = page;
            shownSince = juce::Time::getMillisecondCounter();
            return;
        }

        if (pages.contains (page) || juce::Time::getMillisecondCounter() - shownSince < 150)
            return;

        pages.add (page);
        pictures.add (test.captureWindow());
    }

    WizardTest& test;
    juce::String shownPage;
    juce::uint32 shownSince = 0;
};
} // namespace

TEST_F (WizardTest, EveryPageOfAnUpdateIsPictured)
{
    ProductSpec product;
    product.preInstructions = "Unplug the expression pedal and every instrument cable before you go on.";
    product.revisions = { { "1.10", "/images/drift-1.10.bin", "Restore your presets from the backup you made.", "2012-05-01" } };
    serveCatalogue ({ product });

    // Slow enough that each waiting page is on the screen for a while.
    const auto image = standardImage();
    TestHttpServer::Reply slowImage { 200, std::string (static_cast<const char*> (image.getData()), image.getSize()) };
    slowImage.dripChunkSize = 512;
    slowImage.dripInterval = std::chrono::milliseconds (80);
    server.setReply ("/images/drift-1.10.bin", slowImage);

    TestHttpServer::Reply slowCatalogue { 200, catalogueXml ({ product }, server).toStdString() };
    slowCatalogue.stallBeforeHeaders = std::chrono::milliseconds (300);
    server.setReply (cataloguePath, slowCatalogue);

    auto& pedal = addPedal (product);
    pedal.script (MidiTargetDevice::identityRequest, 1, SimulatedPedal::lateReply (300));
    pedal.script (MidiTargetDevice::writeBlock, 0, SimulatedPedal::lateReply (15));

    openWizard();
    PageCamera camera (*this);
    ASSERT_TRUE (dispatchUntil ([&] { return camera.pages.contains ("Welcome"); }));

    for (int step = 0; step < 12 && pageName() != "Results"; ++step)
    {
        const auto page = pageName();

        if (page == "Confirm")
            setAcknowledged (true);

        ASSERT_TRUE (dispatchUntil ([&] { return camera.pages.contains (page); }));
        ASSERT_TRUE (press (WizardComponent::ButtonNext));
    }

    ASSERT_TRUE (dispatchUntil ([&] { return camera.pages.contains ("Results"); }));
    EXPECT_EQ (caption(), "Update Succeeded");

    const juce::StringArray expected { "Welcome", "Scan", "Scan-Devices", "SelectDevice", "SelectVersionFilter",
                                       "SelectUpdate", "Confirm", "PreUpdateInstructions", "DownloadImage",
                                       "ProgramDevice", "Results" };
    EXPECT_EQ (camera.pages, expected);

    for (int i = 0; i < camera.pages.size(); ++i)
    {
        const auto& picture = camera.pictures.getReference (i);
        SCOPED_TRACE (camera.pages[i]);

        EXPECT_EQ (picture.getWidth(), 402);
        EXPECT_EQ (picture.getHeight(), 300);
        EXPECT_TRUE (hasLightPixels (picture, { 16, 4, 381, 32 })) << "no caption";
        EXPECT_EQ (picture.getPixelAt (396, 2), juce::Colour (0xff313131));
        const auto name = juce::String (i + 1).paddedLeft ('0', 2) + "-" + camera.pages[i];
        EXPECT_TRUE (savePng (picture, juce::File (FERNWISE_SNAPSHOT_DIR), name).existsAsFile());
    }
}
