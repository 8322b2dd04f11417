#include "device/BinFileStreamReader.h"
#include "device/TargetDevice.h"

namespace
{
    constexpr juce::int64 magicSize = 4;
    constexpr juce::int64 chunkHeaderSize = 8;
    constexpr juce::uint64 addressSpaceEnd = 0x100000000ull;

    const char* const truncatedText = "Unexpected end of file encoutered";
    const char* const unreachableText = "Unexpected end of file encountered";
    const char* const invalidText = "Invalid firmware image file";

    juce::uint64 endOf (const tagBinFileChunkInfo& chunk) noexcept
    {
        return (juce::uint64) chunk.address + chunk.length;
    }
}

BinFileStreamReader::BinFileStreamReader (juce::InputStream& s)
    : stream (s)
{
    initFromStream();
}

bool BinFileStreamReader::covers (const tagBinFileChunkInfo& chunk, juce::uint32 address) noexcept
{
    return address >= chunk.address && (juce::uint64) address < endOf (chunk);
}

void BinFileStreamReader::initFromStream()
{
    for (juce::int64 position = magicSize;;)
    {
        if (position > stream.getTotalLength() || ! stream.setPosition (position))
            throw BinFileException (truncatedText);

        juce::uint32 address = 0, length = 0;

        if (! readChunkHeader (address, length))
            break;

        tagBinFileChunkInfo chunk;
        chunk.address = address;
        chunk.length = length;
        chunk.dataPosition = stream.getPosition();

        // A chunk without data covers no address; indexing it would only
        // confuse the search for the data after a gap.
        if (length > 0)
            chunks.add (chunk);

        position = chunk.dataPosition + (juce::int64) length;
    }

    checkChunkOrder();
    queueChunk (0);
}

// The address searches rely on chunks in ascending order without overlaps:
// anything else would make the programming loop skip data without noticing.
void BinFileStreamReader::checkChunkOrder() const
{
    juce::uint64 previousEnd = 0;

    for (auto& chunk : chunks)
    {
        if (chunk.address < previousEnd || endOf (chunk) > addressSpaceEnd)
            throw BinFileException (invalidText);

        previousEnd = endOf (chunk);
    }
}

bool BinFileStreamReader::readChunkHeader (juce::uint32& address, juce::uint32& length)
{
    const auto remaining = stream.getTotalLength() - stream.getPosition();

    if (remaining <= 0)
        return false;

    // Bytes after the last chunk are a cut header: the image is incomplete.
    if (remaining < chunkHeaderSize)
        throw BinFileException (truncatedText);

    address = (juce::uint32) stream.readIntBigEndian();
    length = (juce::uint32) stream.readIntBigEndian();
    return true;
}

void BinFileStreamReader::queueChunk (int index)
{
    auto chunk = chunks[index];

    if (! stream.setPosition (chunk.dataPosition))
        throw BinFileException (unreachableText);

    currentChunk = index;
    currentAddress = chunk.address;
}

juce::int64 BinFileStreamReader::getDataCountInRange (juce::uint32 first, juce::uint32 last) const
{
    juce::uint64 count = 0;

    for (auto& chunk : chunks)
    {
        auto chunkLast = (juce::uint32) (endOf (chunk) - 1);

        if (chunk.address <= last && chunkLast >= first)
            count += (juce::uint64) juce::jmin (chunkLast, last) - juce::jmax (first, chunk.address) + 1;
    }

    return (juce::int64) count;
}

int BinFileStreamReader::getRemainingChunkSize() const
{
    auto chunk = chunks[currentChunk];
    const auto remaining = (juce::int64) endOf (chunk) - (juce::int64) currentAddress;
    return (int) juce::jmin (remaining, (juce::int64) std::numeric_limits<int>::max());
}

bool BinFileStreamReader::seekToAddress (juce::uint32 address)
{
    for (int i = 0; i < chunks.size(); ++i)
    {
        if (covers (chunks.getReference (i), address))
        {
            queueChunk (i);
            auto moved = stream.setPosition (stream.getPosition() + (address - chunks.getReference (i).address));
            currentAddress = address;
            return moved;
        }
    }

    return false;
}

bool BinFileStreamReader::seekToNextAddress (juce::uint32 address)
{
    if (covers (chunks[currentChunk], address))
        return seekToAddress (address);

    for (int i = 1; i < chunks.size(); ++i)
    {
        if (endOf (chunks.getReference (i - 1)) <= address && chunks.getReference (i).address > address)
        {
            queueChunk (i);
            return true;
        }
    }

    currentChunk = chunks.size();
    return false;
}

int BinFileStreamReader::findFirstChunkAbove (juce::uint32 address) const
{
    for (int i = 0; i < chunks.size(); ++i)
        if (chunks.getReference (i).address > address)
            return i;

    return -1;
}

int BinFileStreamReader::read (juce::int64& address, void* buffer, int maxCount)
{
    if (address < 0 || address >= (juce::int64) addressSpaceEnd)
    {
        address = noMoreData;
        return 0;
    }

    const auto start = (juce::uint32) address;

    if (! (start == currentAddress && getRemainingChunkSize() > 0) && ! seekToAddress (start))
    {
        // No chunk covers the address: report where the data go on, which is
        // always above it, or that none follow.
        auto next = findFirstChunkAbove (start);

        if (next < 0)
        {
            address = noMoreData;
        }
        else
        {
            queueChunk (next);
            address = (juce::int64) currentAddress;
        }

        return 0;
    }

    auto* dest = static_cast<char*> (buffer);
    int count = 0;

    while (count < maxCount)
    {
        auto wanted = juce::jmin (maxCount - count, getRemainingChunkSize());

        if (wanted > 0)
        {
            if (stream.read (dest + count, wanted) != wanted)
                throw BinFileException (unreachableText);

            count += wanted;
            currentAddress += (juce::uint64) wanted;
        }

        // The last address of the space has no successor: a read that reaches
        // it stops there rather than going on with the data at address 0.
        const auto next = (juce::uint64) start + (juce::uint64) count;

        if (count == maxCount || next >= addressSpaceEnd || ! seekToAddress ((juce::uint32) next))
            break;
    }

    currentAddress = (juce::uint64) start + (juce::uint64) count;
    address = (juce::int64) currentAddress;
    return count;
}
