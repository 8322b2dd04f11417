#include "device/BinFileStreamReader.h"
#include "device/TargetDevice.h"
#include "support/FirmwareImageBuilder.h"

#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <vector>

namespace
{
    /** Owns the image bytes, the stream over them and the reader. */
    struct Image
    {
        explicit Image (const FirmwareImageBuilder& builder)
            : bytes (builder.build()),
              stream (bytes, false),
              reader (stream)
        {
        }

        std::vector<uint8_t> read (juce::int64& address, int maxCount)
        {
            std::vector<uint8_t> buffer ((size_t) maxCount, 0xEE);
            auto n = reader.read (address, buffer.data(), maxCount);
            buffer.resize ((size_t) n);
            return buffer;
        }

        juce::MemoryBlock bytes;
        juce::MemoryInputStream stream;
        BinFileStreamReader reader;
    };

    std::vector<uint8_t> expectedData (uint32_t address, size_t length)
    {
        std::vector<uint8_t> data;
        for (size_t i = 0; i < length; ++i)
            data.push_back (FirmwareImageBuilder::patternByte (address + (uint32_t) i));
        return data;
    }

    struct MalformedCase
    {
        const char* name;
        std::function<void (FirmwareImageBuilder&)> build;
        const char* text;
    };

    const MalformedCase malformedCases[] =
    {
        { "data run past the end",   [] (auto& b) { b.header (0x100, 0x20).addBytes ({ 1, 2, 3, 4, 5, 6, 7, 8, 9 }); },
                                     "Unexpected end of file encoutered" },
        { "second chunk cut short",  [] (auto& b) { b.chunk (0x100, 0x10).header (0x200, 0x100).addBytes ({ 1, 2, 3, 4, 5, 6, 7, 8, 9 }); },
                                     "Unexpected end of file encoutered" },
        { "length near 4 GiB",       [] (auto& b) { b.header (0, 0xFFFFFFF0u).addBytes ({ 1, 2, 3, 4, 5, 6, 7, 8, 9 }); },
                                     "Unexpected end of file encoutered" },
        { "out of order",            [] (auto& b) { b.chunk (0x200, 0x10).chunk (0x100, 0x10); },
                                     "Invalid firmware image file" },
        { "overlapping",             [] (auto& b) { b.chunk (0x100, 0x20).chunk (0x110, 0x20); },
                                     "Invalid firmware image file" },
        { "same start twice",        [] (auto& b) { b.chunk (0x100, 0x10).chunk (0x100, 0x10); },
                                     "Invalid firmware image file" },
        { "past 32-bit addresses",   [] (auto& b) { b.chunk (0xFFFFFFF8u, 0x10); },
                                     "Invalid firmware image file" },
        // A header that fills the file's last bytes, and bytes too few for a header.
        { "cut after a header",      [] (auto& b) { b.chunk (0x100, 4).header (0x200, 0x10); },
                                     "Unexpected end of file encoutered" },
        { "only a cut header",       [] (auto& b) { b.addBytes ({ 0, 0, 1, 0, 0, 0, 0, 1 }); },
                                     "Unexpected end of file encoutered" },
        { "1 trailing byte",         [] (auto& b) { b.chunk (0x100, 4).addBytes ({ 9 }); },
                                     "Unexpected end of file encoutered" },
        { "7 trailing bytes",        [] (auto& b) { b.chunk (0x100, 4).addBytes ({ 9, 9, 9, 9, 9, 9, 9 }); },
                                     "Unexpected end of file encoutered" },
        { "8 trailing bytes",        [] (auto& b) { b.chunk (0x100, 4).addBytes ({ 9, 9, 9, 9, 9, 9, 9, 9 }); },
                                     "Unexpected end of file encoutered" },
        { "magic and 3 bytes",       [] (auto& b) { b.addBytes ({ 0, 0, 1 }); },
                                     "Unexpected end of file encoutered" },
    };
}

TEST (BinFileStreamReader, MalformedImagesAreRefusedWithTheirText)
{
    for (auto& c : malformedCases)
    {
        FirmwareImageBuilder builder;
        c.build (builder);
        auto bytes = builder.build();
        juce::MemoryInputStream stream (bytes, false);

        try
        {
            BinFileStreamReader reader (stream);
            ADD_FAILURE() << c.name << ": no exception";
        }
        catch (const BinFileException& e)
        {
            EXPECT_STREQ (c.text, e.what()) << c.name;
        }
    }
}

TEST (BinFileStreamReader, WellFormedImagesIndexTheirDataChunks)
{
    struct Case
    {
        const char* name;
        std::function<void (FirmwareImageBuilder&)> build;
        std::vector<std::pair<uint32_t, uint32_t>> chunks;
    };

    const Case cases[] =
    {
        { "magic only",               [] (auto&) {}, {} },
        { "empty header alone",       [] (auto& b) { b.header (0x200, 0); }, {} },
        { "trailing empty header",    [] (auto& b) { b.chunk (0x100, 4).header (0x200, 0); }, { { 0x100, 4 } } },
        { "zero-length chunk inside", [] (auto& b) { b.chunk (0x100, 4).header (0x50, 0).chunk (0x200, 4); },
                                      { { 0x100, 4 }, { 0x200, 4 } } },
        { "contiguous chunks",        [] (auto& b) { b.chunk (0x100, 0x100).chunk (0x200, 0x100); },
                                      { { 0x100, 0x100 }, { 0x200, 0x100 } } },
        { "up to the last address",   [] (auto& b) { b.chunk (0xFFFFFFF0u, 0x10); }, { { 0xFFFFFFF0u, 0x10 } } },
    };

    for (auto& c : cases)
    {
        FirmwareImageBuilder builder;
        c.build (builder);
        Image image (builder);

        ASSERT_EQ ((int) c.chunks.size(), image.reader.getNumChunks()) << c.name;
        for (int i = 0; i < (int) c.chunks.size(); ++i)
        {
            EXPECT_EQ (c.chunks[(size_t) i].first, image.reader.getChunk (i).address) << c.name;
            EXPECT_EQ (c.chunks[(size_t) i].second, image.reader.getChunk (i).length) << c.name;
        }
    }
}

TEST (BinFileStreamReader, AnImageWithoutChunksHasNoData)
{
    Image image { FirmwareImageBuilder() };

    EXPECT_EQ (0, image.reader.getDataCountInRange (0, 0xFFFFFFFFu));
    juce::int64 address = 0;
    EXPECT_TRUE (image.read (address, 16).empty());
    EXPECT_EQ (-1, address);
}

TEST (BinFileStreamReader, ReadsContinueAcrossContiguousChunks)
{
    Image image (FirmwareImageBuilder().chunk (0x100, 0x100).chunk (0x200, 0x100));

    juce::int64 address = 0x180;
    EXPECT_EQ (expectedData (0x180, 0x100), image.read (address, 0x100));
    EXPECT_EQ (0x280, address);
}

TEST (BinFileStreamReader, ReadsStopAtGapsAndReportWhereDataGoOn)
{
    Image image (FirmwareImageBuilder().chunk (0x100, 0x100).chunk (0x300, 0x100));

    juce::int64 address = 0x180;
    EXPECT_EQ (expectedData (0x180, 0x80), image.read (address, 0x100));
    EXPECT_EQ (0x200, address);

    EXPECT_TRUE (image.read (address, 0x100).empty());
    EXPECT_EQ (0x300, address);

    EXPECT_EQ (expectedData (0x300, 0x100), image.read (address, 0x100));
    EXPECT_EQ (0x400, address);

    EXPECT_TRUE (image.read (address, 0x100).empty());
    EXPECT_EQ (-1, address);

    EXPECT_EQ (0x100, image.reader.getDataCountInRange (0x180, 0x37F));
}

TEST (BinFileStreamReader, AnAddressBelowTheDataMovesToTheFirstChunk)
{
    Image image (FirmwareImageBuilder().chunk (0x100, 0x10));

    juce::int64 address = 0x50;
    EXPECT_TRUE (image.read (address, 0x10).empty());
    EXPECT_EQ (0x100, address);
}

TEST (BinFileStreamReader, AMissedAddressNeverJumpsBackToTheLastPosition)
{
    Image image (FirmwareImageBuilder().chunk (0x100, 0x100).chunk (0x300, 0x100).chunk (0x500, 0x10));

    juce::int64 address = 0x300;
    EXPECT_EQ (expectedData (0x300, 0x20), image.read (address, 0x20));

    // The reader stands at 0x320; 0x450 lies in the gap before 0x500.
    address = 0x450;
    EXPECT_TRUE (image.read (address, 0x20).empty());
    EXPECT_EQ (0x500, address);

    // Reading the start again after reading further on.
    address = 0x80;
    EXPECT_TRUE (image.read (address, 0x20).empty());
    EXPECT_EQ (0x100, address);

    address = 0x600;
    EXPECT_TRUE (image.read (address, 0x20).empty());
    EXPECT_EQ (-1, address);
}

TEST (BinFileStreamReader, ReadingInTheMiddleOfAChunkReturnsOnlyImageData)
{
    Image image (FirmwareImageBuilder().chunk (0x100, 0x40).chunk (0x140, 0x40).chunk (0x400, 0x40));

    juce::int64 address = 0x400;
    image.read (address, 0x10);

    address = 0x130;
    EXPECT_EQ (expectedData (0x130, 0x50), image.read (address, 0x1000));
    EXPECT_EQ (0x180, address);
}

TEST (BinFileStreamReader, DataCountsClipChunksToTheRange)
{
    Image image (FirmwareImageBuilder().chunk (0x100, 0x100).chunk (0x300, 0x100));

    struct Case { uint32_t first, last; int count; };
    const Case cases[] =
    {
        { 0x000, 0x0FF, 0 },
        { 0x000, 0x100, 1 },
        { 0x1FF, 0x300, 2 },
        { 0x200, 0x2FF, 0 },
        { 0x000, 0xFFFFFFFFu, 0x200 },
        { 0x380, 0x380, 1 },
    };

    for (auto& c : cases)
        EXPECT_EQ (c.count, image.reader.getDataCountInRange (c.first, c.last)) << std::hex << c.first << ".." << c.last;
}

TEST (BinFileStreamReader, ReadingAWholeImageBlockByBlockYieldsEveryByteOnce)
{
    FirmwareImageBuilder builder;
    builder.chunk (0x0, 0x123).chunk (0x123, 0x77).chunk (0x1000, 0x301).chunk (0x8000, 1);
    Image image (builder);

    std::vector<std::pair<juce::int64, uint8_t>> seen;
    for (juce::int64 address = 0; address >= 0;)
    {
        auto start = address;
        auto data = image.read (address, 0x40);
        for (size_t i = 0; i < data.size(); ++i)
            seen.emplace_back (start + (juce::int64) i, data[i]);
        ASSERT_LE (data.size(), 0x40u);
        ASSERT_TRUE (address == -1 || address > start) << "no progress at " << start;
    }

    ASSERT_EQ ((size_t) image.reader.getDataCountInRange (0, 0xFFFFFFFFu), seen.size());
    for (auto& [address, value] : seen)
        ASSERT_EQ (FirmwareImageBuilder::patternByte ((uint32_t) address), value) << address;
}

TEST (BinFileStreamReader, HighAddressesAreReadAsUnsigned)
{
    Image image (FirmwareImageBuilder().chunk (0x7FFFFFF0u, 0x20).chunk (0x80000100u, 0x10));

    juce::int64 address = 0x7FFFFFE0;
    EXPECT_TRUE (image.read (address, 0x40).empty());
    EXPECT_EQ (0x7FFFFFF0, address);

    EXPECT_EQ (expectedData (0x7FFFFFF0u, 0x20), image.read (address, 0x40));
    EXPECT_EQ (0x80000010, address);

    EXPECT_TRUE (image.read (address, 0x40).empty());
    EXPECT_EQ (0x80000100, address);

    EXPECT_EQ (0x30, image.reader.getDataCountInRange (0x7FFFFFF0u, 0xFFFFFFFFu));
}

// The data at address 0 never stand in for addresses past 0xFFFFFFFF.
TEST (BinFileStreamReader, AReadNeverWrapsPastTheLastAddress)
{
    Image image (FirmwareImageBuilder().chunk (0, 0x40).chunk (0xFFFFFFE0u, 0x20));

    juce::int64 address = 0xFFFFFFE0u;
    EXPECT_EQ (expectedData (0xFFFFFFE0u, 0x20), image.read (address, 0x40));
    EXPECT_EQ (0x100000000, address);

    EXPECT_TRUE (image.read (address, 0x40).empty());
    EXPECT_EQ (BinFileStreamReader::noMoreData, address);

    address = 0;
    EXPECT_EQ (expectedData (0, 0x40), image.read (address, 0x40));
}
