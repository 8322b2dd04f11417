// Writing a firmware image into the device's flash.

#include "device/MidiTargetDevice.h"

#include "device/BinFileStreamReader.h"
#include "reporting/ProgressReporter.h"
#include "reporting/StatusReporter.h"

#include <algorithm>

namespace
{

// Flash reads 0xFF where nothing was written, so such blocks need not be sent.
bool isErased (const juce::uint8* data, int count)
{
    return std::all_of (data, data + count, [] (juce::uint8 b) { return b == 0xFF; });
}

constexpr int maxBlockAttempts = 3;

// Layout reply: one unused byte, Int16 block size, byte sector count, then
// Int32 start and Int32 length per sector.
constexpr unsigned long layoutHeaderLength = 4;
constexpr unsigned long layoutSectorLength = 8;

constexpr juce::uint64 addressSpaceEnd = 0x100000000ull;

void report (StatusReporter* status, const juce::String& text)
{
    if (status != nullptr)
        status->setStatusMessage (text);
}

void report (ProgressReporter* progress, double value)
{
    if (progress != nullptr)
        progress->setProgress (value);
}

} // namespace

//==============================================================================
void MidiTargetDevice::updateFirmware (juce::InputStream& image, StatusReporter* status, ProgressReporter* progress)
{
    try
    {
        report (progress, -1.0);
        report (status, "Initializing the device...");
        countReplies (true);
        programFlash (image, status, progress);
        confirmRepliesInStep();
    }
    catch (...)
    {
        close();
        countReplies (false);
        report (status, "Update failed");
        throw;
    }

    close();
    countReplies (false);
    discardPendingResponse();
    report (status, "Update is complete");
}

void MidiTargetDevice::programFlash (juce::InputStream& image, StatusReporter* status, ProgressReporter* progress)
{
    if (! open())
        throw CommException();

    if (! isInUpdateMode())
        putInUpdateMode();

    doPloverUpdateStart();
    sendBeginProgramming();

    int maxBlockSize = 0;
    const auto sectors = readFlashLayout (maxBlockSize);

    juce::HeapBlock<juce::uint8> block ((size_t) maxBlockSize);
    BinFileStreamReader reader (image);

    juce::int64 total = 0;

    for (auto& sector : sectors)
        if (sector.length > 0)
            total += reader.getDataCountInRange (sector.start, sector.start + (sector.length - 1));

    juce::int64 written = 0;

    for (auto& sector : sectors)
    {
        doAvocetNonUniformSectorClear (sector.start);

        // Addresses are unsigned 32-bit; the position past a sector's last
        // address needs one more bit.
        const auto end = (juce::int64) sector.start + sector.length;
        juce::int64 address = sector.start;

        while (address < end)
        {
            const auto blockAddress = (juce::uint32) address;
            const int count = reader.read (address, block.get(), maxBlockSize);

            if (count == 0)
            {
                // The reader has moved on to the next chunk, or found no more data.
                if (address == BinFileStreamReader::noMoreData)
                    break;

                continue;
            }

            // A sector's first block always goes out, even when it is all 0xFF.
            if (blockAddress == sector.start || ! isErased (block.get(), count))
                sendBlock (blockAddress, block.get(), count);

            written += count;
            report (status, juce::String::formatted ("Writing at address: 0x%X", (unsigned int) blockAddress));
            report (progress, (double) written / (double) total);
        }
    }
}

juce::Array<SectorInfo> MidiTargetDevice::readFlashLayout (int& maxBlockSize)
{
    auto reply = exchange (flashLayoutRequest, flashLayoutReply, timeouts.flashLayoutMs);

    // A short reply would read as sectors of zeros and report an update that
    // wrote nothing as complete; a block size of 0 would never move on.
    if (reply->GetLength() < layoutHeaderLength)
        throw CommHostException (CommHostException::UnexpectedMessage);

    reply->ReadByte();
    maxBlockSize = (int) (juce::uint16) reply->ReadInt16();
    const int sectorCount = reply->ReadByte();

    if (maxBlockSize < 1 || reply->GetLength() < layoutHeaderLength + layoutSectorLength * (unsigned long) sectorCount)
        throw CommHostException (CommHostException::UnexpectedMessage);

    juce::Array<SectorInfo> sectors;
    sectors.ensureStorageAllocated (sectorCount);

    for (int i = 0; i < sectorCount; ++i)
    {
        SectorInfo sector;
        sector.start = (juce::uint32) reply->ReadInt32();
        sector.length = (juce::uint32) reply->ReadInt32();

        // Flash addresses end at 0xFFFFFFFF; a sector that runs past it names
        // addresses no device has.
        if ((juce::uint64) sector.start + sector.length > addressSpaceEnd)
            throw CommHostException (CommHostException::UnexpectedMessage);

        sectors.add (sector);
    }

    return sectors;
}

// An acknowledge names no block: after one message too many, every reply
// answers the command after its own, and the last block's reply is still on
// its way when the last block seems done. One more exchange whose reply is not
// an acknowledge shows it: whichever comes first, that reply or a late
// acknowledge, tells whether commands and replies are in step. The layout
// request changes nothing on the device.
void MidiTargetDevice::confirmRepliesInStep()
{
    exchange (flashLayoutRequest, flashLayoutReply, timeouts.flashLayoutMs);
}

void MidiTargetDevice::sendBeginProgramming()
{
    auto message = commandMessage (beginProgramming);
    message.AddByte (0x00);
    message.Terminate();
    sendAndWaitForValidResponse (message, acknowledge, timeouts.beginProgrammingMs);
}

void MidiTargetDevice::sendBlock (juce::uint32 address, const juce::uint8* data, int count)
{
    constexpr int blockHeaderLength = 6;   // Int32 address, Int16 count

    auto message = commandMessage (writeBlock);
    message.ReserveInputCapacity ((unsigned long) (blockHeaderLength + count));
    message.AddInt32 ((int) address);
    message.AddInt16 ((short) count);
    message.AddData (data, (unsigned long) count);
    message.Terminate();

    // The device reports Failed for a write that may succeed when repeated.
    for (int attempt = 1;; ++attempt)
    {
        try
        {
            sendAndWaitForValidResponse (message, acknowledge, timeouts.writeBlockMs);
            return;
        }
        catch (const CommTargetException& e)
        {
            if (e.getErrorCode() != CommTargetException::Failed || attempt >= maxBlockAttempts)
                throw;
        }
    }
}

//==============================================================================
void MidiTargetDevice::doPloverUpdateStart()
{
    if (getModel() != Model::Plover)
        return;

    // The Plover drops off the bus when it enters update mode and comes back
    // on the same ports.
    close();

    if (! open())
        throw CommException();
}

void MidiTargetDevice::doAvocetNonUniformSectorClear (juce::uint32 sectorStart)
{
    if (sectorStart != 0 || getModel() != Model::Avocet)
        return;

    // The Avocet's first sector is made of smaller sub-sectors that are only
    // erased by a write into each of them.
    static const int subSectorAddresses[] = { 0x8000, 0x6000, 0x4000, 0x0000 };
    const juce::uint8 erased = 0xFF;

    for (auto address : subSectorAddresses)
    {
        sendBeginProgramming();

        auto message = commandMessage (writeBlock);
        message.AddInt32 (address);
        message.AddInt16 (1);
        message.AddData (&erased, 1);
        message.Terminate();
        sendAndWaitForValidResponse (message, acknowledge, timeouts.writeBlockMs);
    }
}
