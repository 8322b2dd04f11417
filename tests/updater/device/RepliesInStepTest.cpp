// A pedal that answers one command twice. An acknowledge names no block, so
// after one message too many every reply can be taken for the next command's:
// an error then lands on the wrong block, and the last block's own reply comes
// after the update has ended. The update may report success only when the
// flash holds the image.

#include "updater/device/FlashProgrammingFixture.h"

#include <algorithm>

using namespace devicetest;

namespace
{

constexpr juce::uint8 enterUpdateMode = 0x71, writeBlock = 0x7A;

const std::string outOfStep = "host: An unexpected or invalid message was received";

struct Scripted
{
    juce::uint8 command;
    int occurrence;
    SimulatedPedal::Fault fault;
};

struct ExtraReplyCase
{
    const char* name;
    std::vector<Scripted> script;
    std::vector<std::string> outcomes;   // any one of them
};

void PrintTo (const ExtraReplyCase& c, std::ostream* os)    { *os << c.name; }

class ExtraReply : public FlashProgramming, public testing::WithParamInterface<ExtraReplyCase> {};

} // namespace

TEST_P (ExtraReply, NeverPassesForAWrittenImage)
{
    const auto& c = GetParam();

    // Each message is taken before the next arrives, as on a real link: two
    // replies never meet in the device's slot, where the newer would hide the older.
    auto setup = pedalSetup();
    setup.oneMessagePerHostFrame = true;
    auto& pedal = addPedal (setup);

    for (auto& s : c.script)
        pedal.script (s.command, s.occurrence, s.fault);

    auto device = connectedDevice();

    // Four blocks of 64 bytes: writes 1 to 4.
    const auto image = imageOf ({ { 0x000, 0x100 } });
    const auto outcome = update (*device, image);

    if (outcome == "ok")
    {
        EXPECT_EQ (expectedFlash (image, 0x800), pedal.readFlash (0, 0x800)) << "success reported for a flash that lacks the image";
    }
    else
    {
        EXPECT_JSTR (updateFailed, reporter.getTexts().strings.getLast());
    }

    EXPECT_NE (c.outcomes.end(), std::find (c.outcomes.begin(), c.outcomes.end(), outcome)) << outcome;
}

namespace
{

const auto extraBefore = SimulatedPedal::extraAckBeforeNext();
const auto extraAfter = SimulatedPedal::extraAckAfterNext();
const auto failed = SimulatedPedal::errorReply (12);
const auto invalidData = SimulatedPedal::errorReply (13);

} // namespace

INSTANTIATE_TEST_SUITE_P (FlashProgramming, ExtraReply, testing::Values (
    ExtraReplyCase { "AfterUpdateModeBeforeTheNextCommand", { { enterUpdateMode, 1, extraBefore } }, { outOfStep } },
    ExtraReplyCase { "AfterUpdateModeAfterTheNextCommand", { { enterUpdateMode, 1, extraAfter } }, { outOfStep } },
    ExtraReplyCase { "AfterUpdateModeBeforeTheNextCommandThenFailedFirstBlock",
                     { { enterUpdateMode, 1, extraBefore }, { writeBlock, 1, failed } }, { outOfStep } },
    ExtraReplyCase { "AfterUpdateModeAfterTheNextCommandThenFailedFirstBlock",
                     { { enterUpdateMode, 1, extraAfter }, { writeBlock, 1, failed } }, { outOfStep } },

    ExtraReplyCase { "AfterAMiddleBlockBeforeTheNextCommand", { { writeBlock, 2, extraBefore } }, { outOfStep } },
    ExtraReplyCase { "AfterAMiddleBlockAfterTheNextCommand", { { writeBlock, 2, extraAfter } }, { outOfStep } },
    ExtraReplyCase { "AfterAMiddleBlockBeforeTheNextCommandThenFailedNextBlock",
                     { { writeBlock, 2, extraBefore }, { writeBlock, 3, failed } }, { outOfStep } },
    ExtraReplyCase { "AfterAMiddleBlockAfterTheNextCommandThenFailedNextBlock",
                     { { writeBlock, 2, extraAfter }, { writeBlock, 3, failed } }, { outOfStep } },

    ExtraReplyCase { "AfterTheLastBlockBeforeTheNextCommand", { { writeBlock, 4, extraBefore } }, { outOfStep } },
    ExtraReplyCase { "AfterTheLastBlockAfterTheNextCommand", { { writeBlock, 4, extraAfter } }, { outOfStep } },

    // The last block's refusal comes when the update's own commands are done;
    // whichever command it meets, the update fails.
    ExtraReplyCase { "BeforeAMiddleBlockThenInvalidLastBlock",
                     { { writeBlock, 2, extraBefore }, { writeBlock, 4, invalidData } },
                     { outOfStep, "target: Command 0x7A contained invalid data" } },
    ExtraReplyCase { "AfterAMiddleBlockThenInvalidLastBlock",
                     { { writeBlock, 2, extraAfter }, { writeBlock, 4, invalidData } },
                     { outOfStep, "target: Command 0x7A contained invalid data" } },

    // A block acknowledged twice a few milliseconds apart, then a refusal to retry.
    ExtraReplyCase { "BlockAcknowledgedTwiceThenFailedNextBlock",
                     { { writeBlock, 2, SimulatedPedal::secondMessage (5) }, { writeBlock, 3, failed } }, { outOfStep } }),
    [] (const testing::TestParamInfo<ExtraReplyCase>& info) { return std::string (info.param.name); });
