// The three workers on their own: what they hand over, and that they end
// their page's loop on every path, exceptions included.

#include "MIDI/TxSysexMsg.h"
#include "updater/wizard/WizardTestSupport.h"
#include "workers/DownloadImageThread.h"
#include "workers/ScanForDevicesThread.h"
#include "workers/TargetsInfoDownloadThread.h"
#include "workers/UpdateThread.h"

#include <stdexcept>

using namespace wizardtest;

namespace
{
/** A device whose update reads the image and then does what it is told. */
class ScriptedDevice : public TargetDevice
{
public:
    // afterReading runs only after the whole image has been read and the status set, so a test can
    // choose to complete the update or to throw any kind of object at that moment.
    ScriptedDevice (const ProductInfo& product, std::function<void()> afterReading)
        : TargetDevice (product), finish (std::move (afterReading))
    {
    }

    const juce::String& getCurrentVersion() const override    { return version; }
    const juce::String& getUserDeviceName() const override    { return name; }
    bool isInUpdateMode() const override                      { return false; }

    // Versions compare as decimal numbers: "1.10" against "1.02" gives 1.1 > 1.02, so 1; "1.1" and
    // "1.10" give 0.
    int compareVersions (const juce::String& a, const juce::String& b) const override
    {
        return a.getDoubleValue() > b.getDoubleValue() ? 1 : (a.getDoubleValue() < b.getDoubleValue() ? -1 : 0);
    }

    // The whole stream is read before finish runs, so bytesRead shows what the worker handed over
    // even on the cases that throw. The status line is set only when a reporter was given, which
    // is where a throwing reporter breaks in.
    void updateFirmware (juce::InputStream& image, StatusReporter* status, ProgressReporter*) override
    {
        juce::MemoryBlock everything;
        image.readIntoMemoryBlock (everything);
        bytesRead = everything.getSize();

        if (status != nullptr)
            status->setStatusMessage ("Writing...");

        finish();
    }

    size_t bytesRead = 0;

private:
    std::function<void()> finish;
    // The version is fixed at "1.02" and the user name stays empty.
    juce::String version { "1.02" }, name;
};

// makeProduct returns a raw pointer; wrapping it gives the test ownership. Devices take the
// product by reference, so it must outlive them.
std::unique_ptr<ProductInfo> product()
{
    return std::unique_ptr<ProductInfo> (devicetest::makeProduct (devicetest::wren()));
}

/** A component in a modal loop that a worker is to end, as the wizard runs it. */
int runLoopWhile (juce::Thread& worker, juce::Component& page)
{
    // The page is made modal before the worker starts, so an end the worker posts always finds a
    // loop. stopThread with -1 waits with no time limit, so the worker has gone before the stack
    // objects it uses are destroyed. The result is the value the worker ended the loop with.
    page.enterModalState (false);
    worker.startThread();
    const auto result = page.runModalLoop();
    worker.stopThread (-1);
    return result;
}

// Each case pairs what happens after reading with the result and error text the worker must
// report.
struct UpdateOutcomeCase
{
    const char* name;
    std::function<void()> afterReading;
    int result;
    const char* errorMessage;

    // gtest prints a parameter with this, so a failure names the case instead of dumping its
    // bytes.
    friend void PrintTo (const UpdateOutcomeCase& c, std::ostream* os)    { *os << c.name; }
};

// Image-file errors become ImageFailure; every other case becomes CommFailure. Standard exceptions
// keep their own text, while text that is not valid UTF-8 and a thrown non-exception fall back to
// the generic message. The two texts built from what() live in static strings so their c_str
// pointers stay valid after the lambdas return.
std::vector<UpdateOutcomeCase> updateOutcomes()
{
    return {
        { "Completed",         [] {},                                                                      UpdateThread::NoError,      "" },
        { "NoResponse",        [] { throw CommHostException (CommHostException::NoResponse); },             UpdateThread::CommFailure,  "No reponse was received from the device" },
        { "RefusedCommand",    [] { throw CommTargetException (0x7A, CommTargetException::Failed); },       UpdateThread::CommFailure,
                               [] { static std::string t = CommTargetException (0x7A, CommTargetException::Failed).what(); return t.c_str(); }() },
        { "PlainComm",         [] { throw CommException(); },                                              UpdateThread::CommFailure,  "An unspecified communication error has occured" },
        { "Sysex",             [] { throw tqm::SysexException (tqm::SysexException::Corrupt); },            UpdateThread::CommFailure,
                               [] { static std::string t = tqm::SysexException (tqm::SysexException::Corrupt).what(); return t.c_str(); }() },
        { "ImageFile",         [] { throw BinFileException ("Invalid firmware image file"); },              UpdateThread::ImageFailure, "Invalid firmware image file" },
        { "OtherStdException", [] { throw std::runtime_error ("out of sockets"); },                         UpdateThread::CommFailure,  "out of sockets" },
        { "TextNotUtf8",       [] { throw std::runtime_error ("cut \xe2\x82"); },                           UpdateThread::CommFailure,  "An unspecified communication error has occured" },
        { "NotAnException",    [] { throw 42; },                                                           UpdateThread::CommFailure,  "An unspecified communication error has occured" },
    };
}

class UpdateOutcomes : public testing::TestWithParam<UpdateOutcomeCase> {};
} // namespace

// Every outcome, throw or not, must end the loop with 1, leave the worker finished and show the
// whole image was read.
TEST_P (UpdateOutcomes, BecomeAResultAndATextAndEndTheLoop)
{
    const auto& c = GetParam();
    const auto p = product();
    ScriptedDevice device (*p, c.afterReading);
    const auto image = standardImage();
    juce::MemoryInputStream stream (image, false);
    juce::Component page;

    // No reporter and no progress: the update must cope with both absent.
    UpdateThread worker (device, stream, &page, nullptr, nullptr);
    EXPECT_EQ (runLoopWhile (worker, page), 1);

    EXPECT_TRUE (worker.hasFinished());
    EXPECT_EQ (worker.result, c.result);
    EXPECT_JSTR (c.errorMessage, worker.errorMessage);
    EXPECT_EQ (device.bytesRead, image.getSize());
}

// The empty prefix leaves the tests named after the cases alone.
INSTANTIATE_TEST_SUITE_P (, UpdateOutcomes, testing::ValuesIn (updateOutcomes()),
                          [] (const testing::TestParamInfo<UpdateOutcomeCase>& info) { return std::string (info.param.name); });

// hasFinished does not start out true: a worker that never ran must not look done.
TEST (UpdateThread, NeverStartedIsNotFinished)
{
    const auto p = product();
    ScriptedDevice device (*p, [] {});
    juce::MemoryInputStream stream (nullptr, 0, false);
    UpdateThread worker (device, stream, nullptr, nullptr, nullptr);
    EXPECT_FALSE (worker.hasFinished());
}

// The magic must sit at the very start; trailing bytes are allowed. A changed byte, a shifted
// start, a short block, an empty block or text in place of an image are all refused.
TEST (DownloadImageThread, KeepsOnlyDataThatOpensWithTheImageMagic)
{
    struct Case { std::vector<juce::uint8> data; bool image; };

    const Case cases[] = {
        { { 0x00, 0x5C, 0x00, 0x05 }, true },
        { { 0x00, 0x5C, 0x00, 0x05, 0xFF, 0x12 }, true },
        { { 0x00, 0x5C, 0x00, 0x06 }, false },
        { { 0x05, 0x00, 0x5C, 0x00 }, false },
        { { 0x00, 0x5C, 0x00 }, false },
        { {}, false },
        { { '<', '!', 'D', 'O', 'C' }, false },
    };

    for (auto& c : cases)
    {
        const juce::MemoryBlock block (c.data.data(), c.data.size());
        // The data is printed in hex when a case fails.
        EXPECT_EQ (DownloadImageThread::hasImageMagic (block), c.image) << devicetest::hex (c.data);
    }
}

TEST (DownloadImageThread, EndsTheLoopAlsoWhenNothingCanBeDownloaded)
{
    juce::Component page;
    // Nothing listens on an unused port, so both downloads fail at once; the one-second time-out
    // bounds the test should the connection hang.
    const auto server = "http://127.0.0.1:" + juce::String (TestHttpServer::unusedPort());
    DownloadImageThread worker (server + "/image.bin", server + "/UpdateTargets.xml", &page, nullptr);
    worker.setNetworkTimeout (1000);

    EXPECT_EQ (runLoopWhile (worker, page), 1);
    EXPECT_EQ (worker.imageData, nullptr);
}

// A finder that throws must still end the loop, and no device list is handed over.
TEST (ScanForDevicesThread, EndsTheLoopWhenTheFinderThrows)
{
    UpdateTargetsInfo catalogue;
    juce::Component page;
    ScanForDevicesThread worker (&catalogue, &page, nullptr,
                                 [] (const UpdateTargetsInfo*) -> std::unique_ptr<TargetDevice::DeviceList>
                                 { throw std::runtime_error ("no MIDI service"); });

    EXPECT_EQ (runLoopWhile (worker, page), 1);
    EXPECT_EQ (worker.devices, nullptr);
}

/** A page whose status line breaks down: the first text thrown back at the worker. */
class FailingReporter : public StatusReporter
{
public:
    void setStatusMessage (const juce::String&) override    { throw std::runtime_error ("the page is gone"); }
};

// One page and one throwing reporter serve all four workers in turn; runLoopWhile enters the loop
// anew for each. None may leave the loop hanging, and none hands over a half result.
TEST (EveryWorker, EndsTheLoopWhenItsStatusReporterThrows)
{
    FailingReporter reporter;
    juce::Component page;
    const auto p = product();
    const auto image = standardImage();
    juce::MemoryInputStream stream (image, false);
    ScriptedDevice device (*p, [] {});
    UpdateTargetsInfo catalogue;
    const auto anyDevices = [] (const UpdateTargetsInfo*) { return std::make_unique<TargetDevice::DeviceList>(); };

    TargetsInfoDownloadThread catalogueWorker (juce::StringArray ("/nonexistent/UpdateTargets.xml"), &page, &reporter);
    EXPECT_EQ (runLoopWhile (catalogueWorker, page), 1);
    EXPECT_EQ (catalogueWorker.status, TargetsInfoDownloadThread::NotDownloaded);
    EXPECT_EQ (catalogueWorker.targetsInfo, nullptr);

    ScanForDevicesThread scanWorker (&catalogue, &page, &reporter, anyDevices);
    EXPECT_EQ (runLoopWhile (scanWorker, page), 1);
    EXPECT_EQ (scanWorker.devices, nullptr);

    DownloadImageThread imageWorker ("/nonexistent/image.bin", "/nonexistent/UpdateTargets.xml", &page, &reporter);
    EXPECT_EQ (runLoopWhile (imageWorker, page), 1);
    EXPECT_EQ (imageWorker.imageData, nullptr);

    UpdateThread updateWorker (device, stream, &page, &reporter, nullptr);
    EXPECT_EQ (runLoopWhile (updateWorker, page), 1);
    // The reporter's exception becomes a communication failure carrying its own text.
    EXPECT_EQ (updateWorker.result, UpdateThread::CommFailure);
    EXPECT_JSTR ("the page is gone", updateWorker.errorMessage);
}

// The finder gets the very catalogue the worker was given, and the list it returns reaches the
// worker whole.
TEST (ScanForDevicesThread, HandsOverWhatTheFinderFound)
{
    const auto p = product();
    UpdateTargetsInfo catalogue;
    juce::Component page;
    const UpdateTargetsInfo* seen = nullptr;

    ScanForDevicesThread worker (&catalogue, &page, nullptr, [&] (const UpdateTargetsInfo* c)
    {
        seen = c;
        auto list = std::make_unique<TargetDevice::DeviceList>();
        list->add (new ScriptedDevice (*p, [] {}));
        return list;
    });

    EXPECT_EQ (runLoopWhile (worker, page), 1);
    EXPECT_EQ (seen, &catalogue);
    ASSERT_NE (worker.devices, nullptr);
    EXPECT_EQ (worker.devices->size(), 1);
}

// An end requested by an ender that is destroyed before that end is delivered must not end a later
// loop. If the stale end got through, the loop would return 1 at once; returning 7 after the timer
// shows only the current ender counted.
TEST (ModalLoopEnder, AnEndOnItsWayWhenTheEnderGoesEndsNoLaterLoop)
{
    juce::Component page;
    page.enterModalState (false);

    {
        ModalLoopEnder stale (&page);
        stale.endLoop (1);
    }   // the step is over before its end arrives

    ModalLoopEnder current (&page);
    juce::Timer::callAfterDelay (200, [&current] { current.endLoop (7); });

    EXPECT_EQ (page.runModalLoop(), 7);
}

// The whole wizard with a device whose update throws an int: the results page must show a failure
// with the generic text, and the update thread must be gone afterwards.
TEST_F (WizardTest, AnUpdateThatThrowsSomethingUnknownEndsAsAFailure)
{
    const auto p = product();
    ProductSpec spec;
    spec.revisions = { { "1.10", "/images/drift-1.10.bin", {} } };
    serveCatalogue ({ spec });
    serveImage ("/images/drift-1.10.bin", standardImage());

    auto setup = makeSetup();
    // The finder is replaced so that the one device found belongs to the first catalogue product
    // and throws after reading the image.
    setup.findDevices = [] (const UpdateTargetsInfo* catalogue)
    {
        auto list = std::make_unique<TargetDevice::DeviceList>();
        list->add (new ScriptedDevice (*catalogue->Products.getFirst(), [] { throw 42; }));
        return list;
    };
    openWizard (std::move (setup));

    ASSERT_TRUE (runToResults());
    EXPECT_EQ (caption(), "Update Failed");
    EXPECT_EQ (resultsMessage(), "An unspecified communication error has occured");
    EXPECT_TRUE (noThreadNamed ("Update"));
}
