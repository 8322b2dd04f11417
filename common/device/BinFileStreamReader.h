#pragma once

#include <juce_core/juce_core.h>
#include <vector>

/** One chunk of a firmware image: data for the flash addresses address to address + length - 1. */
struct tagBinFileChunkInfo
{
    juce::uint32 address = 0;
    juce::uint32 length = 0;
    juce::int64 dataPosition = 0;   // stream position of the chunk's first data byte
};

/**
    Reads a firmware image (magic, then big-endian address/length chunk records)
    by flash address. The constructor indexes every chunk and throws
    BinFileException when the image is cut short, carries bytes after its last
    chunk that make no whole record, or its chunk table is unusable.

    Flash addresses are unsigned 32-bit. A read position is held in 64 bits so
    that it can stand one past 0xFFFFFFFF, and so that noMoreData can say that
    nothing follows: a read never wraps round to address 0.

    An image may hold millions of chunks, so no search walks the list: the
    chunks are known to be in ascending order without overlaps, reads look at
    the current chunk and the one after it first and otherwise search by
    halves, and data counts come from a running total of the chunk lengths.
*/
class BinFileStreamReader
{
public:
    explicit BinFileStreamReader (juce::InputStream& stream);
    ~BinFileStreamReader() = default;

    static constexpr juce::int64 noMoreData = -1;

    /** Reads up to maxCount image bytes from address on and moves address past them.
        Returns 0 without reading when no chunk covers address: address then moves to
        the start of the next chunk above it, or to noMoreData when no image data
        follow (also for an address outside the 32-bit space). */
    int read (juce::int64& address, void* buffer, int maxCount);

    /** The number of image bytes whose addresses lie in first to last inclusive. */
    juce::int64 getDataCountInRange (juce::uint32 first, juce::uint32 last) const;

    int getRemainingChunkSize() const;
    bool seekToAddress (juce::uint32 address);
    bool seekToNextAddress (juce::uint32 address);

    int getNumChunks() const noexcept                       { return chunks.size(); }
    tagBinFileChunkInfo getChunk (int index) const noexcept { return chunks[index]; }

private:
    void initFromStream();
    bool readChunkHeader (juce::uint32& address, juce::uint32& length);
    void queueChunk (int index);
    void checkChunkOrder() const;
    void countDataBeforeEachChunk();
    int findChunkCovering (juce::uint32 address) const;
    int findFirstChunkAbove (juce::uint32 address) const;
    juce::uint64 countDataBelow (juce::uint64 end) const;
    static bool covers (const tagBinFileChunkInfo& chunk, juce::uint32 address) noexcept;

    juce::InputStream& stream;
    juce::uint64 currentAddress = 0;   // may stand one past the last address
    juce::Array<tagBinFileChunkInfo> chunks;
    int currentChunk = 0;
    std::vector<juce::uint64> dataBeforeChunk;   // image bytes in all chunks before each one

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BinFileStreamReader)
};
