/*
 * Drives a simulated pedal through the version request and the firmware update, and checks how
 * each command ends. outcomeOf turns a command into one string naming the exception class that
 * ended it and its text, so each case compares a single value. The parameterised suite scripts one
 * fault into the pedal's reply to command 0x08 and checks the outcome. It also checks that only
 * silence waits out the time-out, and the fixture's tear-down checks that no port stays open.
 * Further tests cover a failed request not spoiling the next one, a stray reply left from the
 * scan, and ports closed on destruction or failed opening.
 */
#include "support/FirmwareImageBuilder.h"
#include "updater/device/DeviceTestSupport.h"

using namespace devicetest;

namespace
{

/** How a command ended: its exception's class and text, or "ok". */
template <typename Function>
std::string outcomeOf (Function&& command)
{
    // The handlers run from most derived to least: host and target first, then their CommException
    // base, then any other std::exception. A throw of anything else leaves the helper.
    try
    {
        command();
        return "ok";
    }
    catch (const CommHostException& e)      { return std::string ("host: ") + e.what(); }
    catch (const CommTargetException& e)    { return std::string ("target: ") + e.what(); }
    catch (const CommException& e)          { return std::string ("comm: ") + e.what(); }
    catch (const std::exception& e)         { return std::string ("other: ") + e.what(); }
}

// These expected outcomes are shared by several cases. A case expecting noResponse also gets the
// short time-out.
const std::string noResponse = "host: No reponse was received from the device";
const std::string corruptData = "host: The device returned corrupt data";
const std::string unexpectedMessage = "host: An unexpected or invalid message was received";

struct ReplyCase
{
    const char* name;
    SimulatedPedal::Fault fault;
    std::string outcome;
};

// Lets GoogleTest print a case by its name instead of its raw bytes.
void PrintTo (const ReplyCase& c, std::ostream* os)    { *os << c.name; }

class VersionExchange : public PedalTest, public testing::WithParamInterface<ReplyCase>
{
protected:
    void TearDown() override
    {
        // Checked after every case, so a case whose outcome matched still fails if it left a port
        // open.
        EXPECT_EQ (0, ports.getNumOpenPorts());
    }
};

} // namespace

// Each reply the version request can get, and how the command ends. Only
// silence costs the time-out: everything else ends the wait at once.
TEST_P (VersionExchange, EndsAsTheReplyDemands)
{
    const auto& c = GetParam();
    auto& pedal = addPedal();
    pedal.script (0x08, 2, c.fault);

    const bool silent = c.outcome == noResponse;
    auto timeouts = patientTimeouts();
    // Silent cases wait only silenceMs (150 ms) so they finish quickly. The others get 3000 ms,
    // long enough that finishing sooner proves the reply ended the wait.
    timeouts.versionMs = silent ? silenceMs : 3000;

    auto device = connectedDevice (timeouts);
    ASSERT_TRUE (device->open());
    ASSERT_TRUE (device->checkIdentity());

    const auto started = juce::Time::getMillisecondCounterHiRes();
    EXPECT_EQ (c.outcome, outcomeOf ([&] { device->acquireVersion(); }));
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - started;

    if (! silent)
    {
        // The late-reply case is not checked here: its reply comes at 450 ms, after the 150 ms
        // wait, so it counts as silence.
        EXPECT_LT (elapsed, timeouts.versionMs) << "waited out the time-out";
    }

    device->close();
}

// Code 5 gives the out-of-range text with the command shown as 0x8. Code 0x55 is past the table,
// so only the "target: " prefix remains. The last argument turns each case's name into its test
// name.
INSTANTIATE_TEST_SUITE_P (Exchange, VersionExchange, testing::Values (
    ReplyCase { "PlainReply", SimulatedPedal::none(), "ok" },
    ReplyCase { "NoteBeforeTheReplyChangesNothing", SimulatedPedal::noteBeforeReply(), "ok" },
    ReplyCase { "NoReply", SimulatedPedal::noReply(), noResponse },
    ReplyCase { "ReplyAfterTheTimeout", SimulatedPedal::lateReply (3 * silenceMs), noResponse },
    ReplyCase { "BadChecksumIsCorruptData", SimulatedPedal::badChecksum(), corruptData },
    ReplyCase { "FrameEndingInsideItsHeaderIsCorruptData", SimulatedPedal::shortFrame(), corruptData },
    ReplyCase { "WrongProcIsUnexpected", SimulatedPedal::wrongProc(), unexpectedMessage },
    ReplyCase { "ErrorReplyNamesCommandAndCode", SimulatedPedal::errorReply (5),
                "target: Command 0x8 specified an out-of-range index for the device" },
    ReplyCase { "ErrorCodeBeyondTheTableHasNoText", SimulatedPedal::errorReply (0x55), "target: " },
    ReplyCase { "ErrorReplyWithoutItsCodeIsUnexpected", SimulatedPedal::shortErrorReply(), unexpectedMessage },
    ReplyCase { "VersionReplyOfOneByteIsUnexpected", SimulatedPedal::truncatedReply (1), unexpectedMessage }),
    [] (const testing::TestParamInfo<ReplyCase>& info) { return std::string (info.param.name); });

TEST_F (PedalTest, AfterAnErrorReplyTheSlotIsEmpty)
{
    auto& pedal = addPedal();
    // Code 12 is the plain "failed" text in the exception table.
    pedal.script (0x08, 2, SimulatedPedal::errorReply (12));

    auto device = connectedDevice();
    ASSERT_TRUE (device->open());
    device->checkIdentity();

    EXPECT_EQ ("target: Command 0x8 failed", outcomeOf ([&] { device->acquireVersion(); }));
    // The repeated request succeeds and reads the version, so the error reply left nothing behind
    // for the next exchange.
    EXPECT_EQ ("ok", outcomeOf ([&] { device->acquireVersion(); }));
    EXPECT_JSTR ("1.5", device->getCurrentVersion());
    device->close();
}

TEST_F (PedalTest, ReplyLeftOverFromTheScanDoesNotAnswerTheUpdate)
{
    // The version request is answered twice; the second answer arrives just
    // as the scan closes the ports and stays behind in the device.
    auto& pedal = addPedal();
    // Scripted on the first version request, so the second answer belongs to the scan's exchange
    // rather than to the update.
    pedal.script (0x08, 1, SimulatedPedal::secondMessage (30));
    auto device = connectedDevice();

    RecordingReporter reporter;
    juce::MemoryInputStream image (FirmwareImageBuilder().build(), false);

    EXPECT_EQ ("ok", outcomeOf ([&] { device->updateFirmware (image, &reporter, &reporter); }));

    // The update-mode request got its own acknowledge, so the device kept its normal header.
    EXPECT_FALSE (device->isInUpdateMode());
    // Exactly one 0x7B frame was heard, and it carries the product id 0x20 rather than the update
    // product id 0x21.
    ASSERT_EQ (1u, pedal.getFrames (0x7B).size());
    EXPECT_EQ (0x20, pedal.getFrames (0x7B)[0].header.ProductID);
}

TEST_F (PedalTest, DestroyingAnOpenDeviceClosesItsPorts)
{
    addPedal();
    auto device = makeDevice();
    device->connect (0, 0);
    ASSERT_TRUE (device->open());
    // One input and one output for the pedal's pair.
    ASSERT_EQ (2, ports.getNumOpenPorts());

    // Releasing the pointer runs the destructor without any call to close().
    device.reset();

    EXPECT_EQ (0, ports.getNumOpenPorts());
}

TEST_F (PedalTest, PortsThatDoNotOpenFailTheConnection)
{
    addPedal();
    // Only the output fails to open. Even so, nothing may stay open afterwards, so anything
    // already opened for the pair must be closed again.
    ports.failOpening (SimulatedMidiPorts::Direction::output, "Pedal Out");

    EXPECT_FALSE (makeDevice()->connect (0, 0));
    EXPECT_EQ (0, ports.getNumOpenPorts());
}
