// Where Next and Back lead from every page, which buttons each page offers,
// the choices that gate Next, and Start Over.

#include "updater/wizard/WizardTestSupport.h"

#include <memory>
#include <numeric>

using namespace wizardtest;
using WB = WizardComponent::WizardButtons;

namespace
{
// An empty preInstructions makes the wizard skip the PreUpdateInstructions page, as the navigation
// table shows.
ProductSpec driftWith (std::vector<RevisionSpec> revisions, juce::String preInstructions = {})
{
    ProductSpec p;
    p.revisions = std::move (revisions);
    p.preInstructions = std::move (preInstructions);
    return p;
}

RevisionSpec revision (const char* version, const char* date = "2012-05-01")
{
    // The image path follows the version, so revision ("1.10") names /images/drift-1.10.bin; the
    // date appears in the revision list, e.g. "1.10 (2012-05-01)".
    return { version, juce::String ("/images/drift-") + version + ".bin", {}, date };
}

/** A device that notes its number in a list when it is deleted. */
class NotingDevice : public TargetDevice
{
public:
    // The deleted list is shared so it outlives every device and the test can read it after the
    // wizard has deleted them.
    NotingDevice (const ProductInfo& product, int deviceNumber, std::shared_ptr<std::vector<int>> deletedList)
        : TargetDevice (product), number (deviceNumber), deleted (std::move (deletedList))
    {
    }

    ~NotingDevice() override    { deleted->push_back (number); }

    const juce::String& getCurrentVersion() const override                { return version; }
    // Fixed answers: any two versions compare equal, the version is 1.02, the name is empty, never
    // in update mode, and updateFirmware does nothing.
    int compareVersions (const juce::String&, const juce::String&) const override    { return 0; }
    const juce::String& getUserDeviceName() const override                { return name; }
    bool isInUpdateMode() const override                                  { return false; }
    void updateFirmware (juce::InputStream&, StatusReporter*, ProgressReporter*) override {}

private:
    const int number;
    const std::shared_ptr<std::vector<int>> deleted;
    const juce::String version { "1.02" }, name;
};

constexpr const char* choosing = "Next+ Back+ Done. StartOver.";
// Differs from choosing only in Next's mark; it is the state of a page until its choice is made.
constexpr const char* waitingForAChoice = "Next- Back+ Done. StartOver.";
constexpr const char* welcome = "Next+ Back- Done. StartOver.";

/** One thing the user does, and where it leaves the wizard. */
struct Step
{
    const char* action;   // next, back, acknowledge, withdraw
    // page is the page expected after the action, and buttons the expected button string there.
    const char* page;
    const char* buttons;
};

struct NavigationCase
{
    const char* name;
    const char* preInstructions;
    std::vector<Step> steps;

    friend void PrintTo (const NavigationCase& c, std::ostream* os)    { *os << c.name; }
};

// Each case runs from Welcome to Results; the first also goes back to Welcome and forward again,
// and on that second pass Confirm shows choosing at once because the acknowledgement is kept.
std::vector<NavigationCase> navigationCases()
{
    return {
        { "WithPreUpdateInstructions", "Unplug the expression pedal first.",
          {
              { "next",        "SelectDevice",          choosing },
              { "next",        "SelectVersionFilter",   choosing },
              { "next",        "SelectUpdate",          choosing },
              { "next",        "Confirm",               waitingForAChoice },
              { "acknowledge", "Confirm",               choosing },
              { "withdraw",    "Confirm",               waitingForAChoice },
              { "acknowledge", "Confirm",               choosing },
              { "next",        "PreUpdateInstructions", choosing },
              { "back",        "Confirm",               choosing },
              { "back",        "SelectUpdate",          choosing },
              { "back",        "SelectVersionFilter",   choosing },
              { "back",        "SelectDevice",          choosing },
              { "back",        "Welcome",               welcome },
              { "next",        "SelectDevice",          choosing },
              { "next",        "SelectVersionFilter",   choosing },
              { "next",        "SelectUpdate",          choosing },
              { "next",        "Confirm",               choosing },
              { "next",        "PreUpdateInstructions", choosing },
              { "next",        "Results",               "Next. Back- Done+ StartOver." },
          } },

        { "WithoutPreUpdateInstructions", "",
          {
              { "next",        "SelectDevice",          choosing },
              { "next",        "SelectVersionFilter",   choosing },
              { "next",        "SelectUpdate",          choosing },
              { "next",        "Confirm",               waitingForAChoice },
              { "acknowledge", "Confirm",               choosing },
              { "next",        "Results",               "Next. Back- Done+ StartOver." },
          } },
    };
}

// Adds nothing to WizardTest; each instance runs one NavigationCase.
class WizardNavigation : public WizardTest,
                         public testing::WithParamInterface<NavigationCase>
{
};
} // namespace

TEST_P (WizardNavigation, NextAndBackFollowTheTable)
{
    const auto product = driftWith ({ revision ("1.10") }, GetParam().preInstructions);
    serveCatalogue ({ product });
    serveImage ("/images/drift-1.10.bin", standardImage());
    auto& pedal = addPedal (product);
    openWizard();
    ASSERT_EQ (pageName(), "Welcome");
    ASSERT_EQ (buttons(), welcome);

    int stepNumber = 0;

    for (auto& step : GetParam().steps)
    {
        // The trace names the step's position and target page, so a failure points at one row of
        // the table.
        SCOPED_TRACE (juce::String (++stepNumber) + ": " + step.action + " to " + step.page);
        const juce::String action (step.action);

        // Any action other than next or back sets the acknowledgement: acknowledge ticks it and
        // withdraw clears it, which gates Next on Confirm.
        if (action == "next")
            ASSERT_TRUE (press (WB::ButtonNext));
        else if (action == "back")
            ASSERT_TRUE (press (WB::ButtonBack));
        else
            setAcknowledged (action == "acknowledge");

        ASSERT_EQ (pageName(), step.page);
        EXPECT_EQ (buttons(), step.buttons);
    }

    // Every path ends on Results, so the final step must have written the standard image.
    EXPECT_EQ (caption(), "Update Succeeded");
    EXPECT_TRUE (pedal.readFlash (0, 0x800) == standardImageFlash());
}

INSTANTIATE_TEST_SUITE_P (, WizardNavigation, testing::ValuesIn (navigationCases()),
                          [] (const testing::TestParamInfo<NavigationCase>& info) { return std::string (info.param.name); });

TEST_F (WizardTest, TheConfirmationNamesTheDeviceAndTheVersionAndThePreUpdatePageTheInstructions)
{
    const auto product = driftWith ({ revision ("1.10") }, "Unplug the expression pedal first.");
    serveCatalogue ({ product });
    addPedal (product);
    openWizard();

    ASSERT_TRUE (press (WB::ButtonNext));
    // The entry joins the product name, the device's user name in quotes and its current version
    // 1.02.
    EXPECT_EQ (deviceNames(), juce::StringArray ("Marlo Drift \"Stage Left\" (at version 1.02)"));

    ASSERT_TRUE (press (WB::ButtonNext));
    ASSERT_TRUE (press (WB::ButtonNext));
    // The version filter and update pages keep their default choices, so three Nexts reach
    // Confirm.
    ASSERT_TRUE (press (WB::ButtonNext));
    auto* confirm = dynamic_cast<ConfirmPage*> (wizard->getCurrentPage());
    ASSERT_NE (confirm, nullptr);
    EXPECT_EQ (confirm->summaryEditor->getText(),
               "Are you sure you want to update the device: Marlo Drift \"Stage Left\" (at version 1.02) to firmware version 1.10?");

    // Next on Confirm stays gated until the acknowledgement is ticked.
    setAcknowledged (true);
    ASSERT_TRUE (press (WB::ButtonNext));
    auto* instructions = dynamic_cast<PreUpdateInstructionsPage*> (wizard->getCurrentPage());
    ASSERT_NE (instructions, nullptr);
    EXPECT_EQ (instructions->instructionsEditor->getText(), "Unplug the expression pedal first.");
}

TEST_F (WizardTest, TheVersionFilterOffersTheLatestNewerRevisionOrAllOfThem)
{
    // Revisions are listed out of date order; the pedal is at 1.02, so only 1.05 and 1.10 are
    // newer.
    const auto product = driftWith ({ revision ("1.01", "2010-01-10"), revision ("1.10", "2012-05-01"),
                                      revision ("1.02", "2010-06-02"), revision ("1.05", "2011-02-03") });
    serveCatalogue ({ product });
    addPedal (product);   // at 1.02
    openWizard();
    ASSERT_TRUE (press (WB::ButtonNext));
    ASSERT_TRUE (press (WB::ButtonNext));

    ASSERT_EQ (pageName(), "SelectVersionFilter");
    // true asks for the latest newer revision: of 1.05 and 1.10 only 1.10 is offered, and it comes
    // already chosen, so Next is enabled.
    chooseVersionFilter (true);
    ASSERT_TRUE (press (WB::ButtonNext));
    EXPECT_EQ (revisionNames(), juce::StringArray ("1.10 (2012-05-01)"));
    EXPECT_EQ (buttons(), choosing);

    ASSERT_TRUE (press (WB::ButtonBack));
    chooseVersionFilter (false);
    ASSERT_TRUE (press (WB::ButtonNext));
    // All versions keep the catalogue's order, including 1.01 and 1.02, which are not newer, and
    // none is chosen, so Next waits.
    EXPECT_EQ (revisionNames(), juce::StringArray ({ "1.01 (2010-01-10)", "1.10 (2012-05-01)", "1.02 (2010-06-02)", "1.05 (2011-02-03)" }));
    EXPECT_EQ (buttons(), waitingForAChoice);

    // Index 3 is 1.05 in catalogue order, as the Confirm text then shows.
    chooseRevision (3);
    EXPECT_EQ (buttons(), choosing);
    ASSERT_TRUE (press (WB::ButtonNext));
    auto* confirm = dynamic_cast<ConfirmPage*> (wizard->getCurrentPage());
    ASSERT_NE (confirm, nullptr);
    EXPECT_TRUE (confirm->summaryEditor->getText().endsWith (" to firmware version 1.05?"));
}

TEST_F (WizardTest, AllVersionsOfAProductWithoutRevisionsLeaveNextDisabled)
{
    const auto product = driftWith ({});
    serveCatalogue ({ product });
    addPedal (product);
    openWizard();
    ASSERT_TRUE (press (WB::ButtonNext));
    ASSERT_TRUE (press (WB::ButtonNext));
    chooseVersionFilter (false);
    ASSERT_TRUE (press (WB::ButtonNext));

    EXPECT_EQ (pageName(), "SelectUpdate");
    EXPECT_TRUE (revisionNames().isEmpty());
    EXPECT_EQ (buttons(), waitingForAChoice);

    wizard->onWizardNext();   // even if Next were pressed, there is nothing to confirm
    EXPECT_EQ (pageName(), "SelectUpdate");
}

TEST_F (WizardTest, OfSeveralDevicesTheChosenOneIsUpdated)
{
    // Each pedal gets its own port pair, named after its product's portName.
    usePorts ({ "Drift In", "Ember In" }, { "Drift Out", "Ember Out" });

    auto drift = driftWith ({ revision ("1.10") });
    drift.portName = "Drift";
    auto ember = driftWith ({ revision ("1.10") });
    ember.name = "Marlo Ember";
    ember.portName = "Ember";
    // A different product id keeps the second pedal apart from the first.
    ember.productId = 0x2B;

    serveCatalogue ({ drift, ember });
    serveImage ("/images/drift-1.10.bin", standardImage());
    auto& driftPedal = addPedal (drift);
    auto& emberPedal = addPedal (ember);
    openWizard();
    ASSERT_TRUE (press (WB::ButtonNext));

    ASSERT_EQ (pageName(), "SelectDevice");
    EXPECT_EQ (deviceNames().size(), 2);
    EXPECT_EQ (buttons(), waitingForAChoice);

    wizard->onWizardNext();   // no device chosen: Next leads nowhere
    EXPECT_EQ (pageName(), "SelectDevice");

    // Index 1 is the Ember pedal; the Drift pedal's flash must stay all 0xFF as before.
    chooseDevice (1);
    EXPECT_EQ (buttons(), choosing);
    ASSERT_TRUE (runToResults());

    EXPECT_EQ (caption(), "Update Succeeded");
    EXPECT_TRUE (emberPedal.readFlash (0, 0x800) == standardImageFlash());
    EXPECT_TRUE (driftPedal.readFlash (0, 0x800) == std::vector<juce::uint8> (0x800, 0xFF));
}

TEST_F (WizardTest, AnEmptyDeviceListCountsAsNoDeviceFound)
{
    serveCatalogue ({ driftWith ({ revision ("1.10") }) });
    auto setup = makeSetup();
    // The finder returns an empty list rather than null, and the wizard still reports that no
    // device was found.
    setup.findDevices = [] (const UpdateTargetsInfo*) { return std::make_unique<TargetDevice::DeviceList>(); };
    openWizard (std::move (setup));

    ASSERT_TRUE (press (WB::ButtonNext));
    EXPECT_EQ (caption(), "No Devices Were Found");
}

TEST_F (WizardTest, StartOverAfterAFailureFreesTheDevicesAndFetchesTheCatalogueAgain)
{
    const auto product = driftWith ({ revision ("1.10") });
    serveCatalogue ({ product });
    addPedal (product);
    openWizard();

    ASSERT_TRUE (runToResults());
    // The image is not served yet, so the download fails while the found device is still held: one
    // more tracked device than before.
    ASSERT_EQ (caption(), "Unable to Connect");   // the image is not on the server yet
    EXPECT_EQ (TrackedDevice::numAlive(), devicesAliveBefore + 1);

    serveImage ("/images/drift-1.10.bin", standardImage());

    // Start Over frees the device and goes back to Welcome; the next run fetches the catalogue
    // again, making two requests in all.
    ASSERT_TRUE (press (WB::ButtonStartOver));
    EXPECT_EQ (pageName(), "Welcome");
    EXPECT_EQ (buttons(), welcome);
    EXPECT_EQ (TrackedDevice::numAlive(), devicesAliveBefore);

    ASSERT_TRUE (runToResults());
    EXPECT_EQ (caption(), "Update Succeeded") << resultsMessage();
    EXPECT_EQ (buttons(), "Next. Back- Done+ StartOver.");
    EXPECT_EQ (catalogueRequests().size(), 2);
}

TEST_F (WizardTest, BackToWelcomeFreesTheDevices)
{
    const auto product = driftWith ({ revision ("1.10") });
    serveCatalogue ({ product });
    addPedal (product);
    openWizard();
    ASSERT_TRUE (press (WB::ButtonNext));
    // Leaving Welcome runs the scan, which creates one tracked device; Back to Welcome must delete
    // it.
    EXPECT_EQ (TrackedDevice::numAlive(), devicesAliveBefore + 1);

    ASSERT_TRUE (press (WB::ButtonBack));
    EXPECT_EQ (pageName(), "Welcome");
    EXPECT_EQ (TrackedDevice::numAlive(), devicesAliveBefore);
}

TEST_F (WizardTest, DevicesAreDeletedInTheOrderTheyWereFound)
{
    serveCatalogue ({ driftWith ({ revision ("1.10") }) });
    auto deleted = std::make_shared<std::vector<int>>();
    constexpr int numDevices = 300;

    auto setup = makeSetup();
    setup.findDevices = [deleted] (const UpdateTargetsInfo* catalogue)
    {
        auto found = std::make_unique<TargetDevice::DeviceList>();

        for (int i = 0; i < numDevices; ++i)
            found->add (new NotingDevice (*catalogue->Products[0], i, deleted));

        return found;
    };

    openWizard (std::move (setup));
    ASSERT_TRUE (press (WB::ButtonNext));
    ASSERT_EQ (pageName(), "SelectDevice");
    EXPECT_EQ (deviceNames().size(), numDevices);
    EXPECT_TRUE (deleted->empty());

    std::vector<int> inOrder (numDevices);
    // inOrder is 0, 1, ..., 299, the order the devices were found.
    std::iota (inOrder.begin(), inOrder.end(), 0);

    ASSERT_TRUE (press (WB::ButtonBack));
    EXPECT_EQ (inOrder, *deleted);

    // The wizard's end deletes them as Back to Welcome does.
    deleted->clear();
    ASSERT_TRUE (press (WB::ButtonNext));
    ASSERT_EQ (pageName(), "SelectDevice");
    window.reset();
    wizard = nullptr;
    // Compared whole, so a missing, extra or reordered deletion fails the check.
    EXPECT_EQ (inOrder, *deleted);
}
