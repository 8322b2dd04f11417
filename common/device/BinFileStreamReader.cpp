#include "device/BinFileStreamReader.h"
#include "device/TargetDevice.h"
#include <algorithm>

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
    countDataBeforeEachChunk();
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

void BinFileStreamReader::countDataBeforeEachChunk()
{
    dataBeforeChunk.reserve ((size_t) chunks.size());
    juce::uint64 total = 0;

    for (auto& chunk : chunks)
    {
        dataBeforeChunk.push_back (total);
        total += chunk.length;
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
    if (first > last)
        return 0;

    return (juce::int64) (countDataBelow ((juce::uint64) last + 1) - countDataBelow (first));
}

// The image bytes at addresses below end: those of every chunk that starts
// below it, the last of them cut at end.
juce::uint64 BinFileStreamReader::countDataBelow (juce::uint64 end) const
{
    const auto startsAtOrAbove = std::lower_bound (chunks.begin(), chunks.end(), end,
                                                   [] (const tagBinFileChunkInfo& chunk, juce::uint64 a)
                                                   { return chunk.address < a; });
    const auto startingBelow = (int) (startsAtOrAbove - chunks.begin());

    if (startingBelow == 0)
        return 0;

    auto& last = chunks.getReference (startingBelow - 1);
    return dataBeforeChunk[(size_t) startingBelow - 1] + juce::jmin ((juce::uint64) last.length, end - last.address);
}

int BinFileStreamReader::getRemainingChunkSize() const
{
    auto chunk = chunks[currentChunk];
    const auto remaining = (juce::int64) endOf (chunk) - (juce::int64) currentAddress;
    return (int) juce::jmin (remaining, (juce::int64) std::numeric_limits<int>::max());
}

// Reads go on from one chunk into the next, so those two are tried first.
int BinFileStreamReader::findChunkCovering (juce::uint32 address) const
{
    for (auto i : { currentChunk, currentChunk + 1 })
        if (i >= 0 && i < chunks.size() && covers (chunks.getReference (i), address))
            return i;

    // Only the last chunk that starts at or below the address can cover it.
    const auto above = findFirstChunkAbove (address);
    const auto candidate = (above < 0 ? chunks.size() : above) - 1;

    return candidate >= 0 && covers (chunks.getReference (candidate), address) ? candidate : -1;
}

int BinFileStreamReader::findFirstChunkAbove (juce::uint32 address) const
{
    const auto above = std::upper_bound (chunks.begin(), chunks.end(), address,
                                         [] (juce::uint32 a, const tagBinFileChunkInfo& chunk)
                                         { return a < chunk.address; });

    return above == chunks.end() ? -1 : (int) (above - chunks.begin());
}

bool BinFileStreamReader::seekToAddress (juce::uint32 address)
{
    const auto index = findChunkCovering (address);

    if (index < 0)
        return false;

    queueChunk (index);
    auto moved = stream.setPosition (stream.getPosition() + (address - chunks.getReference (index).address));
    currentAddress = address;
    return moved;
}

bool BinFileStreamReader::seekToNextAddress (juce::uint32 address)
{
    if (covers (chunks[currentChunk], address))
        return seekToAddress (address);

    // The address lies in a gap when the chunk before the first one above it
    // ends at or below it.
    const auto next = findFirstChunkAbove (address);

    if (next > 0 && endOf (chunks.getReference (next - 1)) <= address)
    {
        queueChunk (next);
        return true;
    }

    currentChunk = chunks.size();
    return false;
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
