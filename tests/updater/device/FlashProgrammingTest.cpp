/*
 * Drives firmware updates of a simulated pedal and checks what reaches it: the procs in order, the
 * flash contents, the block addresses written, and the status and progress reported. Each test
 * adds a pedal, connects a device and runs update on an image built from chunks. It then compares
 * the result against expectedFlash, the pedal's frames or the port log after the scan.
 * Parameterised suites cover how update mode is entered, block retries, flash mapped high in the
 * 32-bit space, and the failures that end an update. Product tests cover sub-sector clearing and
 * the reopening of ports.
 */
#include "updater/device/FlashProgrammingFixture.h"

using namespace devicetest;

//==============================================================================
TEST_F (FlashProgramming, WritesTheImageIntoFlash)
{
    auto& pedal = addPedal();
    auto device = connectedDevice();
    // Three chunks leave a gap from 0x580 to 0x700, so expectedFlash over 0x800 bytes requires
    // that gap and everything past 0x740 to stay 0xFF.
    const auto image = imageOf ({ { 0x000, 0x400 }, { 0x400, 0x180 }, { 0x700, 0x40 } });

    EXPECT_EQ ("ok", update (*device, image));

    EXPECT_EQ (expectedFlash (image, 0x800), pedal.readFlash (0, 0x800));
    EXPECT_JSTR ("Update is complete", reporter.getTexts().strings.getLast());
    const auto progress = reporter.getProgress();
    ASSERT_FALSE (progress.empty());
    // Progress opens at -1 before any block is written, then must rise without ever falling until
    // it reaches 1.
    EXPECT_EQ (-1.0, progress.front());
    EXPECT_EQ (1.0, progress.back());
    EXPECT_TRUE (std::is_sorted (progress.begin(), progress.end()));
}

TEST_F (FlashProgramming, ReportsStatusAndProgressInOrder)
{
    addPedal();
    auto device = connectedDevice();

    // One 0x80-byte chunk at 0x400 splits into two 64-byte blocks, at 0x400 and 0x440, so progress
    // steps to 0.5 and then 1, each after its block's status text.
    EXPECT_EQ ("ok", update (*device, imageOf ({ { 0x400, 0x80 } })));

    EXPECT_EQ (juce::StringArray ({ "progress -1", "status Initializing the device...",
                                    "status Writing at address: 0x400", "progress 0.5",
                                    "status Writing at address: 0x440", "progress 1",
                                    "status Update is complete" }),
               reporter.getEvents());
}

TEST_F (FlashProgramming, SendsTheCommandsInOrderAndClosesThePorts)
{
    addPedal();
    auto device = connectedDevice();
    // Counts the events the connect scan logged, so that trafficAfterTheScan keeps only what the
    // update itself did.
    const int scanEvents = ports.getEventLog().size();

    EXPECT_EQ ("ok", update (*device, imageOf ({ { 0x000, 0x80 } })));

    // Two blocks give two 0x7A frames between a 0x78 before and a 0x78 after them; the ports open
    // once and close at the end.
    EXPECT_EQ (juce::StringArray ({ "open", "71", "7B", "78", "7A", "7A", "78", "close" }), trafficAfterTheScan (scanEvents));
}

TEST_F (FlashProgramming, UnreadableImageFailsAfterUpdateModeAndLayout)
{
    auto& pedal = addPedal();
    auto device = connectedDevice();
    const int scanEvents = ports.getEventLog().size();
    FirmwareImageBuilder truncated;
    // The header promises 0x100 bytes at 0x000 but only ten follow, so reading the image runs out
    // of data.
    truncated.header (0x000, 0x100).addBytes ({ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 });

    EXPECT_EQ ("image: Unexpected end of file encoutered", update (*device, truncated.build()));

    // The image is read only after 0x71, 0x7B and 0x78, so the failure comes before any 0x7A, and
    // the ports still close.
    EXPECT_EQ (juce::StringArray ({ "open", "71", "7B", "78", "close" }), trafficAfterTheScan (scanEvents));
    EXPECT_JSTR (updateFailed, reporter.getTexts().strings.getLast());
    // The pedal was put into update mode before the failure and stays in it.
    EXPECT_TRUE (pedal.isUpdating());
}

//==============================================================================
struct HeaderCase
{
    const char* name;
    bool startsInUpdateMode;
    PedalSetup::UpdateModeEntry entry;
    // How many 0x71 frames the pedal must receive; 0 when it is already found in update mode.
    int updateModeCommands;
    // Product id that every 0x7B, 0x78 and 0x7A frame must carry.
    int flashProductId;
};

void PrintTo (const HeaderCase& c, std::ostream* os)    { *os << c.name; }

class UpdateModeHeader : public FlashProgramming, public testing::WithParamInterface<HeaderCase> {};

TEST_P (UpdateModeHeader, AddressesTheFlashCommandsAsTheDeviceExpects)
{
    const auto& c = GetParam();
    auto setup = pedalSetup();
    setup.startsInUpdateMode = c.startsInUpdateMode;
    setup.updateModeEntry = c.entry;
    auto& pedal = addPedal (setup);

    // A pedal that switches silently or already sits in update mode does not answer in these
    // phases, so both waits are cut to silenceMs.
    auto timeouts = patientTimeouts();
    timeouts.identityMs = silenceMs;
    timeouts.updateModeMs = silenceMs;
    auto device = connectedDevice (timeouts);
    const auto image = imageOf ({ { 0x000, 0x80 } });

    EXPECT_EQ ("ok", update (*device, image));

    EXPECT_EQ ((size_t) c.updateModeCommands, pedal.getFrames (0x71).size());

    // Every flash command frame, not just the first, must carry the product id of the case.
    for (auto proc : { 0x7B, 0x78, 0x7A })
        for (auto& frame : pedal.getFrames ((juce::uint8) proc))
            EXPECT_EQ (c.flashProductId, frame.header.ProductID) << "proc " << proc;

    EXPECT_EQ (expectedFlash (image, 0x800), pedal.readFlash (0, 0x800));
}

// An acknowledging pedal keeps the normal id 0x20; one that switches silently, or is already in
// update mode, is addressed with 0x21, and the latter gets no 0x71.
INSTANTIATE_TEST_SUITE_P (FlashProgramming, UpdateModeHeader, testing::Values (
    HeaderCase { "AcknowledgingDeviceKeepsTheNormalHeader", false, PedalSetup::UpdateModeEntry::acknowledge, 1, 0x20 },
    HeaderCase { "SilentDeviceGetsTheUpdateHeader", false, PedalSetup::UpdateModeEntry::silentSwitch, 1, 0x21 },
    HeaderCase { "DeviceFoundInUpdateModeIsNotAskedAgain", true, PedalSetup::UpdateModeEntry::silentSwitch, 0, 0x21 }),
    [] (const testing::TestParamInfo<HeaderCase>& info) { return std::string (info.param.name); });

//==============================================================================
TEST_F (FlashProgramming, ErasedBlocksAreLeftOutButCountedAndReported)
{
    auto& pedal = addPedal();
    auto device = connectedDevice();

    // Sector 0x000: its first block is erased but still written; its third is left out.
    // Sector 0x400: its data begin above its start, so its erased first block is left out.
    FirmwareImageBuilder image;
    image.header (0x000, 0x100);

    // Blocks 0 and 2 of the first chunk are all 0xFF; blocks 1 and 3 hold 0x00 to 0x3F.
    for (int block = 0; block < 4; ++block)
        for (int i = 0; i < 0x40; ++i)
            image.addBytes ({ (juce::uint8) (block % 2 == 0 ? 0xFF : i) });

    // The second chunk starts 0x20 above its sector, and its blocks are cut from the chunk start:
    // 0x420 is all 0xFF, 0x460 holds data.
    image.header (0x420, 0x80);

    for (int i = 0; i < 0x80; ++i)
        image.addBytes ({ (juce::uint8) (i < 0x40 ? 0xFF : i) });

    EXPECT_EQ ("ok", update (*device, image.build()));

    // Only 0x080 and 0x420 are missing: an erased block is skipped unless it starts its sector, as
    // 0x000 does.
    EXPECT_EQ ((std::vector<juce::uint32> { 0x000, 0x040, 0x0C0, 0x460 }), pedal.getWriteAddresses());

    juce::StringArray writing;

    // Every block, written or skipped, still gets a Writing status, so six addresses appear in
    // image order.
    for (auto& status : reporter.getTexts())
        if (status.startsWith ("Writing"))
            writing.add (status.fromFirstOccurrenceOf ("0x", false, false));

    EXPECT_EQ (juce::StringArray ({ "0", "40", "80", "C0", "420", "460" }), writing);
    // Skipped blocks still count toward progress, which reaches 1.
    EXPECT_EQ (1.0, reporter.getProgress().back());
}

TEST_F (FlashProgramming, LayoutWithoutSectorsWritesNothingAndCompletes)
{
    auto setup = pedalSetup();
    // With no sectors no block falls inside flash, yet the update runs to completion.
    setup.sectors.clear();
    auto& pedal = addPedal (setup);
    auto device = connectedDevice();

    EXPECT_EQ ("ok", update (*device, imageOf ({ { 0x000, 0x80 } })));

    EXPECT_TRUE (pedal.getWriteAddresses().empty());
    EXPECT_JSTR ("Update is complete", reporter.getTexts().strings.getLast());
}

TEST_F (FlashProgramming, ImageDataBeyondTheSectorsIsNotWritten)
{
    auto& pedal = addPedal();
    auto device = connectedDevice();

    // 0x3C0 lies inside the default layout; the chunk at 0x1000 lies past every sector and is
    // dropped without error.
    EXPECT_EQ ("ok", update (*device, imageOf ({ { 0x3C0, 0x40 }, { 0x1000, 0x40 } })));

    EXPECT_EQ ((std::vector<juce::uint32> { 0x3C0 }), pedal.getWriteAddresses());
}

//==============================================================================
struct RetryCase
{
    const char* name;
    // Faults for the first, second and later 0x7A frames, in that order.
    std::vector<SimulatedPedal::Fault> firstBlockReplies;
    std::string outcome;
    // How many writes to address 0 the pedal must see.
    size_t firstBlockSends;
};

void PrintTo (const RetryCase& c, std::ostream* os)    { *os << c.name; }

class BlockRetry : public FlashProgramming, public testing::WithParamInterface<RetryCase> {};

TEST_P (BlockRetry, RepeatsOnlyFailedWritesAtMostTwice)
{
    const auto& c = GetParam();
    auto& pedal = addPedal();
    int occurrence = 0;

    // ++occurrence numbers the scripted faults from 1, so they hit only the first 0x7A frames, all
    // of which target the first block.
    for (auto& fault : c.firstBlockReplies)
        pedal.script (0x7A, ++occurrence, fault);

    auto device = connectedDevice();

    EXPECT_EQ (c.outcome, update (*device, imageOf ({ { 0x000, 0x80 } })));

    const auto writes = pedal.getWriteAddresses();
    // Counting sends to address 0 shows the retries; the second block at 0x40 is sent only after
    // the first succeeds.
    EXPECT_EQ (c.firstBlockSends, (size_t) std::count (writes.begin(), writes.end(), 0u));

    if (c.outcome != "ok")
    {
        EXPECT_JSTR (updateFailed, reporter.getTexts().strings.getLast());
    }
}

// As the expected texts show, error 12 is retried, giving at most three sends, while 13 and 10 end
// the update at once, even after a retried 12.
INSTANTIATE_TEST_SUITE_P (FlashProgramming, BlockRetry, testing::Values (
    RetryCase { "FailedTwiceThenWritten", { SimulatedPedal::errorReply (12), SimulatedPedal::errorReply (12) }, "ok", 3 },
    RetryCase { "FailedThreeTimes",
                { SimulatedPedal::errorReply (12), SimulatedPedal::errorReply (12), SimulatedPedal::errorReply (12) },
                "target: Command 0x7A failed", 3 },
    RetryCase { "OtherErrorIsNotRetried", { SimulatedPedal::errorReply (13) },
                "target: Command 0x7A contained invalid data", 1 },
    RetryCase { "FailedThenOtherError", { SimulatedPedal::errorReply (12), SimulatedPedal::errorReply (10) },
                "target: Command 0x7A caused a buffer overrun on the device", 2 }),
    [] (const testing::TestParamInfo<RetryCase>& info) { return std::string (info.param.name); });

//==============================================================================
TEST_F (FlashProgramming, AvocetClearsItsSubSectorsBeforeTheSectorAtZero)
{
    useProduct (avocet());
    auto setup = pedalSetup();
    // Two 0x10000-byte sectors; the one at zero is cleared by sub-sector before the image is
    // written.
    setup.sectors = { { 0x00000, 0x10000 }, { 0x10000, 0x10000 } };
    auto& pedal = addPedal (setup);
    auto device = connectedDevice();
    const int scanEvents = ports.getEventLog().size();
    const auto image = imageOf ({ { 0x00000, 0x80 }, { 0x10000, 0x40 } });

    EXPECT_EQ ("ok", update (*device, image));

    // After the layout, four 0x7B and 0x7A pairs clear sub-sectors, then three 0x7A frames write
    // the image: two blocks from 0x0000 and one at 0x10000.
    EXPECT_EQ (juce::StringArray ({ "open", "71", "7B", "78",
                                    "7B", "7A", "7B", "7A", "7B", "7A", "7B", "7A",
                                    "7A", "7A", "7A", "78", "close" }),
               trafficAfterTheScan (scanEvents));
    // The clearing writes go to 0x8000, 0x6000, 0x4000 and 0x0000, descending, before the image
    // blocks.
    EXPECT_EQ ((std::vector<juce::uint32> { 0x8000, 0x6000, 0x4000, 0x0000, 0x0000, 0x0040, 0x10000 }),
               pedal.getWriteAddresses());

    for (auto& frame : pedal.getFrames (0x7A))
    {
        // A seven-byte payload is four address bytes, a two-byte count and one data byte, so each
        // clearing write carries count 1 and the byte 0xFF.
        if (frame.payload.size() == 7)
        {
            EXPECT_EQ ("00 01 FF", hex ({ frame.payload.begin() + 4, frame.payload.end() }));
        }
    }

    // The clearing writes only put 0xFF, so both sectors must still match the image exactly.
    EXPECT_EQ (expectedFlash (image, 0x20000), pedal.readFlash (0, 0x20000));
}

struct PloverCase
{
    const char* name;
    bool startsInUpdateMode;
    std::vector<std::string> traffic;
};

void PrintTo (const PloverCase& c, std::ostream* os)    { *os << c.name; }

class PloverUpdateStart : public FlashProgramming, public testing::WithParamInterface<PloverCase> {};

TEST_P (PloverUpdateStart, ReopensThePortsBeforeProgramming)
{
    useProduct (plover());
    auto setup = pedalSetup();
    setup.startsInUpdateMode = GetParam().startsInUpdateMode;
    addPedal (setup);

    auto timeouts = patientTimeouts();
    // A pedal already in update mode does not answer the identity request, so that wait is cut to
    // silenceMs.
    timeouts.identityMs = silenceMs;
    auto device = connectedDevice (timeouts);
    const int scanEvents = ports.getEventLog().size();

    EXPECT_EQ ("ok", update (*device, imageOf ({ { 0x000, 0x40 } })));

    EXPECT_EQ (GetParam().traffic, toStd (trafficAfterTheScan (scanEvents)));
}

// After 0x71, or at once when already in update mode, the ports close and reopen, and every flash
// command goes over the second opening.
INSTANTIATE_TEST_SUITE_P (FlashProgramming, PloverUpdateStart, testing::Values (
    PloverCase { "AfterTheUpdateModeRequest", false, { "open", "71", "close", "open", "7B", "78", "7A", "78", "close" } },
    PloverCase { "AlsoWhenFoundInUpdateMode", true, { "open", "close", "open", "7B", "78", "7A", "78", "close" } }),
    [] (const testing::TestParamInfo<PloverCase>& info) { return std::string (info.param.name); });

TEST_F (FlashProgramming, PloverWhosePortsDoNotReopenFailsBeforeAnyFlashCommand)
{
    useProduct (plover());
    auto& pedal = addPedal();
    auto device = connectedDevice();

    // The scan opened the input once, the update once; the reopening fails.
    ports.failOpening (SimulatedMidiPorts::Direction::input, "Pedal In", 3);

    // The reopening fails, so no 0x7B is ever sent and the comm error passes out of update.
    EXPECT_EQ ("comm: An unspecified communication error has occured", update (*device, imageOf ({ { 0x000, 0x40 } })));

    EXPECT_TRUE (pedal.getFrames (0x7B).empty());
    EXPECT_JSTR (updateFailed, reporter.getTexts().strings.getLast());
}

TEST_F (FlashProgramming, PortsThatDoNotOpenFailTheUpdate)
{
    addPedal();
    auto device = connectedDevice();
    // The scan made the first output opening, so the second, the update's own, fails.
    ports.failOpening (SimulatedMidiPorts::Direction::output, "Pedal Out", 2);

    EXPECT_EQ ("comm: An unspecified communication error has occured", update (*device, imageOf ({ { 0x000, 0x40 } })));

    // Only the initial status precedes the failure text, as no block was reached.
    EXPECT_EQ (juce::StringArray ("Initializing the device...", "Update failed"), reporter.getTexts());
}

//==============================================================================
// Some controllers map their flash high: sectors anywhere in the 32-bit space.
struct HighFlashCase
{
    const char* name;
    std::vector<PedalSetup::Sector> sectors;
    std::vector<std::pair<juce::uint32, juce::uint32>> chunks;
    std::string outcome;
};

void PrintTo (const HighFlashCase& c, std::ostream* os)    { *os << c.name; }

class HighFlash : public FlashProgramming, public testing::WithParamInterface<HighFlashCase> {};

/** Image bytes where the chunks cover an address of the range, 0xFF elsewhere. */
std::vector<juce::uint8> patternFlash (const HighFlashCase& c, juce::uint32 start, juce::uint32 length)
{
    // Addresses run in 64 bits so that a range ending exactly at 2^32 does not wrap: chunk
    // 0xFFFFFFE0 with 0x20 bytes ends at 0x100000000, not at 0.
    std::vector<juce::uint8> flash (length, 0xFF);

    for (auto& [address, count] : c.chunks)
        for (juce::uint64 a = address; a < (juce::uint64) address + count; ++a)
            if (a >= start && a < (juce::uint64) start + length)
                flash[(size_t) (a - start)] = FirmwareImageBuilder::patternByte ((juce::uint32) a);

    return flash;
}

TEST_P (HighFlash, ProgramsEveryAddressAndNeverWraps)
{
    const auto& c = GetParam();
    auto setup = pedalSetup();
    setup.sectors = c.sectors;
    auto& pedal = addPedal (setup);
    auto device = connectedDevice();

    EXPECT_EQ (c.outcome, update (*device, imageOf (c.chunks)));

    for (auto& frame : pedal.getFrames (0x7A))
    {
        ASSERT_GE (frame.payload.size(), 6u);
        // Each 0x7A payload starts with a big-endian 32-bit address and a 16-bit byte count,
        // followed by the data.
        const auto address = ((juce::uint32) frame.payload[0] << 24) | ((juce::uint32) frame.payload[1] << 16)
                           | ((juce::uint32) frame.payload[2] << 8) | frame.payload[3];
        const auto count = (juce::uint32) ((frame.payload[4] << 8) | frame.payload[5]);

        // A block may end exactly at 2^32 but never past it.
        EXPECT_LE ((juce::uint64) address + count, 0x100000000ull) << std::hex << "block at 0x" << address;

        // The payload size also bounds the loop, so a frame holding fewer bytes than its count is
        // not read past its end; each byte must be the pattern byte of its address.
        for (juce::uint32 i = 0; i < count && 6 + i < frame.payload.size(); ++i)
            ASSERT_EQ (FirmwareImageBuilder::patternByte (address + i), frame.payload[6 + i]) << std::hex << address + i;
    }

    if (c.outcome != "ok")
    {
        // A layout that wraps must be refused before any block is written.
        EXPECT_TRUE (pedal.getWriteAddresses().empty());
        EXPECT_JSTR (updateFailed, reporter.getTexts().strings.getLast());
        return;
    }

    // Each sector, gaps included, must hold pattern bytes where chunks cover it and 0xFF
    // elsewhere.
    for (auto& sector : c.sectors)
        EXPECT_EQ (patternFlash (c, sector.start, sector.length), pedal.readFlash (sector.start, sector.length))
            << std::hex << "sector 0x" << sector.start;

    EXPECT_EQ (1.0, reporter.getProgress().back());
}

// Sector at 0x80000000 with a gap between chunks; one spanning 0x80000000; one ending at exactly
// 0x100000000; and one at 0xFFFFFF00 of 0x200 bytes, which would end at 0x100000100 and is
// rejected.
INSTANTIATE_TEST_SUITE_P (FlashProgramming, HighFlash, testing::Values (
    HighFlashCase { "SectorAboveTheSignedRangeWithAGap", { { 0x80000000u, 0x400 } },
                    { { 0x80000000u, 0x40 }, { 0x80000100u, 0x50 } }, "ok" },
    HighFlashCase { "SectorAcrossTheSignedLimit", { { 0x7FFFFF00u, 0x200 } },
                    { { 0x7FFFFFC0u, 0x80 } }, "ok" },
    HighFlashCase { "SectorEndingAtTheLastAddress", { { 0x0, 0x400 }, { 0xFFFFFFE0u, 0x20 } },
                    { { 0x0, 0x40 }, { 0xFFFFFFE0u, 0x20 } }, "ok" },
    HighFlashCase { "SectorThatWrapsPastTheLastAddress", { { 0x0, 0x400 }, { 0xFFFFFF00u, 0x200 } },
                    { { 0x0, 0x40 } }, "host: An unexpected or invalid message was received" }),
    [] (const testing::TestParamInfo<HighFlashCase>& info) { return std::string (info.param.name); });

//==============================================================================
struct FailureCase
{
    const char* name;
    juce::uint8 command;
    SimulatedPedal::Fault fault;
    std::string outcome;
    // Block size the pedal reports in its layout; 0 makes the layout invalid.
    int maxBlockSize = 64;
};

void PrintTo (const FailureCase& c, std::ostream* os)    { *os << c.name; }

class UpdateFailure : public FlashProgramming, public testing::WithParamInterface<FailureCase> {};

// Every failure closes the ports, reports "Update failed" and passes the
// exception on; none hangs.
TEST_P (UpdateFailure, EndsTheUpdate)
{
    const auto& c = GetParam();
    auto setup = pedalSetup();
    setup.maxBlockSize = c.maxBlockSize;
    auto& pedal = addPedal (setup);
    pedal.script (c.command, 0, c.fault);

    auto timeouts = patientTimeouts();
    // The silent-write case waits out writeBlockMs, so it is cut to silenceMs.
    timeouts.writeBlockMs = silenceMs;
    auto device = connectedDevice (timeouts);

    EXPECT_EQ (c.outcome, update (*device, imageOf ({ { 0x000, 0x80 } })));

    EXPECT_JSTR (updateFailed, reporter.getTexts().strings.getLast());
}

// Malformed frames or replies give host errors and error replies give target errors; the two
// truncated layouts are cut short of the sector count and of the sectors the layout declares.
INSTANTIATE_TEST_SUITE_P (FlashProgramming, UpdateFailure, testing::Values (
    FailureCase { "ShortFrameToBeginProgramming", 0x7B, SimulatedPedal::shortFrame(),
                  "host: The device returned corrupt data" },
    FailureCase { "RefusedBeginProgramming", 0x7B, SimulatedPedal::errorReply (11),
                  "target: The device could not execute command 0x7B in its current mode" },
    FailureCase { "CorruptLayout", 0x78, SimulatedPedal::badChecksum(), "host: The device returned corrupt data" },
    FailureCase { "WrongProcForLayout", 0x78, SimulatedPedal::wrongProc(),
                  "host: An unexpected or invalid message was received" },
    FailureCase { "LayoutWithoutSectorCount", 0x78, SimulatedPedal::truncatedReply (3),
                  "host: An unexpected or invalid message was received" },
    FailureCase { "LayoutShorterThanItsSectors", 0x78, SimulatedPedal::truncatedReply (4 + 8 + 7),
                  "host: An unexpected or invalid message was received" },
    FailureCase { "LayoutWithBlockSizeZero", 0x78, SimulatedPedal::none(),
                  "host: An unexpected or invalid message was received", 0 },
    FailureCase { "SilentWrite", 0x7A, SimulatedPedal::noReply(), "host: No reponse was received from the device" },
    FailureCase { "WriteRefusedWithoutErrorCode", 0x7A, SimulatedPedal::shortErrorReply(),
                  "host: An unexpected or invalid message was received" }),
    [] (const testing::TestParamInfo<FailureCase>& info) { return std::string (info.param.name); });
