#pragma once

#include <juce_core/juce_core.h>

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
    BinFileException when the image is truncated or its chunk table is unusable.
*/
class BinFileStreamReader
{
public:
    explicit BinFileStreamReader (juce::InputStream& stream);
    ~BinFileStreamReader() = default;

    /** Reads up to maxCount image bytes from address on and moves address past them.
        Returns 0 without reading when no chunk covers address: address then moves to
        the start of the next chunk above it, or to -1 when no image data follow. */
    int read (int& address, void* buffer, int maxCount);

    /** The number of image bytes whose addresses lie in first to last inclusive. */
    int getDataCountInRange (juce::uint32 first, juce::uint32 last) const;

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
    int findFirstChunkAbove (juce::uint32 address) const;
    static bool covers (const tagBinFileChunkInfo& chunk, juce::uint32 address) noexcept;

    juce::InputStream& stream;
    juce::uint32 currentAddress = 0;
    juce::Array<tagBinFileChunkInfo> chunks;
    int currentChunk = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BinFileStreamReader)
};
