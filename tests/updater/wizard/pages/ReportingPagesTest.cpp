// The pages that workers report to: status texts that hop from a worker to
// the message thread, progress, and the Cancel that ends a page's modal loop.

#include "support/MessageLoop.h"
#include "updater/wizard/pages/AllPages.h"
#include "updater/wizard/pages/PageTestSupport.h"
#include "wizard/StatusTextHop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using PageTestSupport::onlyChild;

namespace
{
/** A worker whose body the test gives. */
class Worker : public juce::Thread
{
public:
    explicit Worker (std::function<void (Worker&)> b) : juce::Thread ("Test worker"), body (std::move (b)) {}
    ~Worker() override { stopThread (10000); }

    void run() override { body (*this); }

    std::atomic<bool> reporting { false }, returned { false };

private:
    std::function<void (Worker&)> body;
};

struct ReportingPage
{
    const char* name;
    std::function<std::unique_ptr<WizardPage>()> create;
    const char* initialStatus;
};

/** The pages whose workers wait until the status line shows their text. */
std::vector<ReportingPage> waitingPages()
{
    return { { "Scan",          [] { return std::unique_ptr<WizardPage> (std::make_unique<ScanPage>()); },          "label text" },
             { "DownloadImage", [] { return std::unique_ptr<WizardPage> (std::make_unique<DownloadImagePage>()); }, "[status]" } };
}

/** The programming page takes a report per block: its worker never waits. */
ReportingPage programmingPage()
{
    return { "ProgramDevice", [] { return std::unique_ptr<WizardPage> (std::make_unique<ProgramDevicePage>()); }, "[status]" };
}

std::vector<ReportingPage> reportingPages()
{
    auto pages = waitingPages();
    pages.push_back (programmingPage());
    return pages;
}

StatusReporter& reporterOf (WizardPage& page)
{
    auto* reporter = dynamic_cast<StatusReporter*> (&page);
    jassert (reporter != nullptr);
    return *reporter;
}

juce::String statusOf (WizardPage& page)
{
    return onlyChild<juce::Label> (page).getText();
}

/** Waits, without running the message loop, until the worker is about to report. */
void waitUntilReporting (Worker& worker)
{
    while (! worker.reporting)
        juce::Thread::sleep (1);

    juce::Thread::sleep (20);   // let it reach its wait
}

class StatusHop : public testing::TestWithParam<ReportingPage>
{
protected:
    void SetUp() override   { page = GetParam().create(); }

    std::unique_ptr<WizardPage> page;
};

class WaitingStatusHop : public StatusHop {};
} // namespace

TEST_P (StatusHop, OnTheMessageThreadTheTextShowsAtOnce)
{
    EXPECT_EQ (statusOf (*page), GetParam().initialStatus);
    reporterOf (*page).setStatusMessage ("Locating targets file...");
    EXPECT_EQ (statusOf (*page), "Locating targets file...");
}

TEST_P (WaitingStatusHop, AWorkerReturnsOnlyOnceTheLabelShowsItsText)
{
    auto& reporter = reporterOf (*page);
    Worker worker ([&] (Worker& w)
    {
        w.reporting = true;
        reporter.setStatusMessage ("Identifying devices...");
        w.returned = true;
    });
    worker.startThread();
    waitUntilReporting (worker);

    EXPECT_FALSE (worker.returned);   // nothing has dispatched the text yet
    EXPECT_EQ (statusOf (*page), GetParam().initialStatus);

    bool shownBeforeReturn = true;
    ASSERT_TRUE (dispatchUntil ([&]
    {
        const bool hasReturned = worker.returned;   // read first: the label must already agree
        shownBeforeReturn = shownBeforeReturn && (! hasReturned || statusOf (*page) == "Identifying devices...");
        return hasReturned;
    }, 2000));
    EXPECT_TRUE (shownBeforeReturn);
    EXPECT_TRUE (worker.waitForThreadToExit (5000));
}

TEST_P (WaitingStatusHop, AWorkerStopsWaitingAsSoonAsItIsAskedToExit)
{
    // The message thread waits for the worker here, as the wizard does after
    // Cancel or on quit, and dispatches nothing meanwhile.
    auto& reporter = reporterOf (*page);
    Worker worker ([&] (Worker& w)
    {
        w.reporting = true;
        reporter.setStatusMessage ("Downloading image...");
        w.returned = true;
    });
    worker.startThread();
    waitUntilReporting (worker);
    ASSERT_FALSE (worker.returned);

    const auto start = juce::Time::getMillisecondCounter();
    worker.signalThreadShouldExit();
    ASSERT_TRUE (worker.waitForThreadToExit (5000));
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, (juce::uint32) 1000);

    // The text travelled in the message, so it still arrives.
    EXPECT_EQ (statusOf (*page), GetParam().initialStatus);
    dispatchPending();
    EXPECT_EQ (statusOf (*page), "Downloading image...");
}

TEST_P (StatusHop, AWorkerAlreadyAskedToExitDoesNotWait)
{
    auto& reporter = reporterOf (*page);
    Worker worker ([&] (Worker& w)
    {
        w.signalThreadShouldExit();
        reporter.setStatusMessage ("Writing sector 3...");
    });
    worker.startThread();
    EXPECT_TRUE (worker.waitForThreadToExit (5000));
}

TEST_P (StatusHop, ATextForAPageThatIsGoneIsDropped)
{
    auto& reporter = reporterOf (*page);
    Worker worker ([&] (Worker& w)
    {
        w.reporting = true;
        reporter.setStatusMessage ("Identifying devices...");
    });
    worker.startThread();
    waitUntilReporting (worker);
    worker.signalThreadShouldExit();
    ASSERT_TRUE (worker.waitForThreadToExit (5000));

    page.reset();
    dispatchPending();   // the posted text finds no label
    SUCCEED();
}

TEST_P (StatusHop, TheLastOfManyTextsStays)
{
    auto& reporter = reporterOf (*page);

    // Once asked to exit the worker waits for none of its texts, so they all
    // queue up before the message thread shows any of them.
    Worker hurried ([&] (Worker& w)
    {
        w.signalThreadShouldExit();

        for (int i = 1; i <= 40; ++i)
            reporter.setStatusMessage ("Writing block " + juce::String (i));
    });
    hurried.startThread();
    ASSERT_TRUE (hurried.waitForThreadToExit (5000));
    EXPECT_EQ (statusOf (*page), GetParam().initialStatus);
    dispatchPending();
    EXPECT_EQ (statusOf (*page), "Writing block 40");

    Worker patient ([&] (Worker&)
    {
        for (int i = 1; i <= 40; ++i)
            reporter.setStatusMessage ("Erasing sector " + juce::String (i));
    });
    patient.startThread();
    ASSERT_TRUE (dispatchUntil ([&] { return ! patient.isThreadRunning(); }, 5000));
    // The programming page's worker never waits for the screen: its last text
    // may still be on its way when the worker ends.
    dispatchPending();
    EXPECT_EQ (statusOf (*page), "Erasing sector 40");
}

INSTANTIATE_TEST_SUITE_P (Pages, StatusHop, testing::ValuesIn (reportingPages()),
                          [] (const testing::TestParamInfo<ReportingPage>& info) { return std::string (info.param.name); });
INSTANTIATE_TEST_SUITE_P (Pages, WaitingStatusHop, testing::ValuesIn (waitingPages()),
                          [] (const testing::TestParamInfo<ReportingPage>& info) { return std::string (info.param.name); });

TEST (StatusTextHopLimit, AThreadThatIsNoJuceThreadWaitsNoLongerThanTheLimit)
{
    juce::Label label ({}, "before");
    const StatusTextHop hop (label, 100);
    std::atomic<bool> shown { true };
    std::atomic<juce::uint32> waitedMs { 0 };

    std::thread reporter ([&]
    {
        const auto start = juce::Time::getMillisecondCounter();
        shown = hop.show ("after");
        waitedMs = juce::Time::getMillisecondCounter() - start;
    });
    reporter.join();   // the message thread dispatches nothing meanwhile

    EXPECT_FALSE (shown);
    EXPECT_GE (waitedMs.load(), 90u);
    EXPECT_LT (waitedMs.load(), 5000u);

    dispatchPending();
    EXPECT_EQ (label.getText(), "after");
}

//==============================================================================
namespace
{
struct CancelPage
{
    const char* name;
    std::function<std::unique_ptr<WizardPage>()> create;
};

class CancelButton : public testing::TestWithParam<CancelPage> {};

/** Ends a modal loop that nothing else ended, so a broken page fails the test instead of hanging it. */
class ModalLoopLimit : private juce::Timer
{
public:
    explicit ModalLoopLimit (juce::Component& c) : component (c)   { startTimer (5000); }
    ~ModalLoopLimit() override                                     { stopTimer(); }

private:
    void timerCallback() override   { component.exitModalState (-99); }

    juce::Component& component;
};

/** Runs page's modal loop as the wizard does, with act posted to run inside it. */
int runModalLoop (WizardPage& page, std::function<void()> act)
{
    const ModalLoopLimit limit (page);
    page.enterModalState (false);
    juce::MessageManager::callAsync (std::move (act));
    return page.runModalLoop();
}
} // namespace

TEST_P (CancelButton, EndsThePagesModalLoopWithZero)
{
    auto page = GetParam().create();
    auto& cancel = onlyChild<juce::TextButton> (*page);
    EXPECT_EQ (cancel.getButtonText(), "Cancel");

    EXPECT_EQ (runModalLoop (*page, [&cancel] { cancel.triggerClick(); }), 0);
    EXPECT_FALSE (page->isCurrentlyModal (false));
}

TEST_P (CancelButton, AWorkerEndsTheLoopWithOne)
{
    auto page = GetParam().create();
    Worker worker ([&] (Worker&) { page->exitModalState (1); });

    EXPECT_EQ (runModalLoop (*page, [&worker] { worker.startThread(); }), 1);
    worker.waitForThreadToExit (5000);
}

TEST_P (CancelButton, DoesNothingOutsideAModalLoop)
{
    auto page = GetParam().create();
    onlyChild<juce::TextButton> (*page).triggerClick();
    dispatchPending();
    EXPECT_FALSE (page->isCurrentlyModal (false));
}

INSTANTIATE_TEST_SUITE_P (Pages, CancelButton, testing::Values (
    CancelPage { "Scan",          [] { return std::unique_ptr<WizardPage> (std::make_unique<ScanPage>()); } },
    CancelPage { "DownloadImage", [] { return std::unique_ptr<WizardPage> (std::make_unique<DownloadImagePage>()); } }),
    [] (const testing::TestParamInfo<CancelPage>& info) { return std::string (info.param.name); });

//==============================================================================
namespace
{
/** True when the bar is filled at fraction x of its width. */
bool barFilledAt (juce::ProgressBar& bar, float x)
{
    const auto image = bar.createComponentSnapshot (bar.getLocalBounds());
    const auto pixel = image.getPixelAt ((int) (x * (float) image.getWidth()), image.getHeight() / 2);
    return pixel == bar.findColour (juce::ProgressBar::foregroundColourId);
}
} // namespace

// The message thread dispatches nothing while the worker reports: the worker
// still returns, and the page then shows the newest text and progress.
TEST (ProgramDevicePage, TheUpdateWorkerNeverWaitsForTheScreen)
{
    ProgramDevicePage page;
    auto& bar = onlyChild<juce::ProgressBar> (page);
    StatusReporter& status = page;
    ProgressReporter& progress = page;

    std::thread worker ([&]
    {
        for (int i = 1; i <= 1000; ++i)
        {
            status.setStatusMessage ("Writing at address: 0x" + juce::String::toHexString (i * 64).toUpperCase());
            progress.setProgress (i / 1000.0 * 0.75);
        }
    });
    worker.join();

    EXPECT_EQ (statusOf (page), "[status]");
    EXPECT_TRUE (dispatchUntil ([&] { return statusOf (page) == "Writing at address: 0xFA00"; }, 2000));
    EXPECT_TRUE (dispatchUntil ([&] { return barFilledAt (bar, 0.7f) && ! barFilledAt (bar, 0.8f); }, 2000));
}

TEST (ProgramDevicePage, ProgressFromTheUpdateWorkerReachesTheBar)
{
    ProgramDevicePage page;
    auto& bar = onlyChild<juce::ProgressBar> (page);
    ProgressReporter& reporter = page;

    Worker half ([&] (Worker&) { reporter.setProgress (0.5); });
    half.startThread();
    ASSERT_TRUE (half.waitForThreadToExit (5000));
    EXPECT_TRUE (dispatchUntil ([&] { return barFilledAt (bar, 0.2f) && ! barFilledAt (bar, 0.8f); }, 2000));

    Worker little ([&] (Worker&) { reporter.setProgress (0.1); });
    little.startThread();
    ASSERT_TRUE (little.waitForThreadToExit (5000));
    EXPECT_TRUE (dispatchUntil ([&] { return ! barFilledAt (bar, 0.2f) && barFilledAt (bar, 0.05f); }, 2000));
}
