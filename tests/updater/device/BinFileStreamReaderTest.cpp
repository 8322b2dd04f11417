/*
 * Tests BinFileStreamReader on images built by FirmwareImageBuilder. Construction either indexes
 * the chunks as address and length pairs or throws BinFileException with a fixed text. read copies
 * bytes from an address until a gap, the end of the image or the count is reached. It then moves
 * the address either to the next byte to read or to where data resume, and sets it to -1 when no
 * data remain. getDataCountInRange counts image bytes between two inclusive addresses. Every data
 * byte is FirmwareImageBuilder::patternByte of its address, so a read can be checked from
 * addresses alone. ReferenceImage works out the same answers from the chunk list.
 */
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
        // Members are built in declaration order, so the block exists before the stream and the
        // stream before the reader. The stream is made with keepInternalCopy false, so it reads
        // the block in place and the block must outlive it.
        explicit Image (const FirmwareImageBuilder& builder)
            : bytes (builder.build()),
              stream (bytes, false),
              reader (stream)
        {
        }

        // The buffer is sized to maxCount and then trimmed to the count that read returns, so the
        // caller sees only the bytes the reader claims. The address changes in place.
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

    // A header that promises more bytes than follow is cut short, even at 0xFFFFFFF0 bytes. Chunks
    // that go backwards, overlap or share a start are invalid. 0xFFFFFFF8 + 0x10 ends past 2^32
    // and is refused. One to eight bytes after a whole chunk count as a cut header.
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
            // Construction alone must throw. If it returns, the case is marked as failed.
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

    // Zero-length headers index no chunk, even the one at 0x50 that lies below the chunk before
    // it. 0xFFFFFFF0 + 0x10 ends exactly at 2^32 and is accepted.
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

        // ASSERT first so that getChunk is never called past the chunks found.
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

    // The full 32-bit range counts nothing. A read returns no bytes and sets the address to -1.
    EXPECT_EQ (0, image.reader.getDataCountInRange (0, 0xFFFFFFFFu));
    juce::int64 address = 0;
    EXPECT_TRUE (image.read (address, 16).empty());
    EXPECT_EQ (-1, address);
}

TEST (BinFileStreamReader, ReadsContinueAcrossContiguousChunks)
{
    Image image (FirmwareImageBuilder().chunk (0x100, 0x100).chunk (0x200, 0x100));

    // 0x100 bytes from 0x180 take 0x80 from each contiguous chunk in one read, leaving the address
    // at 0x280.
    juce::int64 address = 0x180;
    EXPECT_EQ (expectedData (0x180, 0x100), image.read (address, 0x100));
    EXPECT_EQ (0x280, address);
}

TEST (BinFileStreamReader, ReadsStopAtGapsAndReportWhereDataGoOn)
{
    Image image (FirmwareImageBuilder().chunk (0x100, 0x100).chunk (0x300, 0x100));

    juce::int64 address = 0x180;
    // The read stops at the gap after 0x80 bytes. The next read returns nothing but jumps to
    // 0x300, and after the last chunk the address becomes -1.
    EXPECT_EQ (expectedData (0x180, 0x80), image.read (address, 0x100));
    EXPECT_EQ (0x200, address);

    EXPECT_TRUE (image.read (address, 0x100).empty());
    EXPECT_EQ (0x300, address);

    EXPECT_EQ (expectedData (0x300, 0x100), image.read (address, 0x100));
    EXPECT_EQ (0x400, address);

    EXPECT_TRUE (image.read (address, 0x100).empty());
    EXPECT_EQ (-1, address);

    // 0x180..0x37F covers 0x80 bytes of each chunk, which is 0x100 in all.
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
    // The reader keeps the position it reached, so these addresses test that a search for data
    // starts from the given address and not from that stored position.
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
    // Moves the reader to the last chunk before the earlier read below.
    image.read (address, 0x10);

    address = 0x130;
    // From 0x130 the read gets 0x10 bytes from the first chunk and 0x40 from the contiguous second
    // one. It stops at 0x180 even though the count allows 0x1000.
    EXPECT_EQ (expectedData (0x130, 0x50), image.read (address, 0x1000));
    EXPECT_EQ (0x180, address);
}

TEST (BinFileStreamReader, DataCountsClipChunksToTheRange)
{
    Image image (FirmwareImageBuilder().chunk (0x100, 0x100).chunk (0x300, 0x100));

    struct Case { uint32_t first, last; int count; };
    // Both ends are inclusive: 0..0x100 counts the single byte at 0x100, and 0x1FF..0x300 counts
    // one byte at each end.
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
    // The first two chunks meet at 0x123, and 0x301 is not a multiple of the 0x40 block. Reads
    // therefore end in the middle of blocks and cross chunk joins.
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
        // Each pass must move the address forward or end the image. Otherwise the loop would never
        // end.
        ASSERT_TRUE (address == -1 || address > start) << "no progress at " << start;
    }

    // Combined with the address check, this shows every byte was read exactly once.
    ASSERT_EQ ((size_t) image.reader.getDataCountInRange (0, 0xFFFFFFFFu), seen.size());
    for (auto& [address, value] : seen)
        ASSERT_EQ (FirmwareImageBuilder::patternByte ((uint32_t) address), value) << address;
}

TEST (BinFileStreamReader, HighAddressesAreReadAsUnsigned)
{
    // The chunks lie on both sides of 0x80000000, where a signed 32-bit address would turn
    // negative. 0x7FFFFFF0 + 0x20 ends at 0x80000010, the gap runs on to 0x80000100, and the count
    // is 0x20 + 0x10 = 0x30.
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
    // After the top chunk the address is 0x100000000, one past the last 32-bit address, which only
    // fits because it is a 64-bit value.
    EXPECT_EQ (0x100000000, address);

    EXPECT_TRUE (image.read (address, 0x40).empty());
    EXPECT_EQ (BinFileStreamReader::noMoreData, address);

    address = 0;
    EXPECT_EQ (expectedData (0, 0x40), image.read (address, 0x40));
}

namespace
{
    /** What a read should give, worked out from the chunk list alone. */
    struct ReferenceImage
    {
        std::vector<std::pair<uint32_t, uint32_t>> chunks;   // ascending, no overlaps

        // 64-bit sums keep start + length at the top, up to 0x100000000, from wrapping to a small
        // number.
        bool holds (juce::uint64 address) const
        {
            for (auto& [start, length] : chunks)
                if (address >= start && address < (juce::uint64) start + length)
                    return true;
            return false;
        }

        /** The first address at or above address that holds data, or -1. */
        juce::int64 nextData (juce::uint64 address) const
        {
            // Returns the first chunk that ends after the address: the address itself if it lies
            // inside, otherwise the chunk's start. With one chunk (0x100, 4), 0x50 gives 0x100,
            // 0x102 gives 0x102, and 0x104 gives -1.
            for (auto& [start, length] : chunks)
                if ((juce::uint64) start + length > address)
                    return (juce::int64) juce::jmax ((juce::uint64) start, address);
            return -1;
        }

        int count (uint32_t first, uint32_t last) const
        {
            int n = 0;
            // Counts byte by byte, which works only because the cases use short chunks.
            for (auto& [start, length] : chunks)
                for (juce::uint64 a = start; a < (juce::uint64) start + length; ++a)
                    n += (a >= first && a <= last) ? 1 : 0;
            return n;
        }
    };

    struct ManyChunksCase
    {
        const char* name;
        std::vector<std::pair<uint32_t, uint32_t>> chunks;
    };

    // runOfChunks (0x100, 3, 1, 1) gives one-byte chunks at 0x100, 0x102 and 0x104.
    std::vector<std::pair<uint32_t, uint32_t>> runOfChunks (uint32_t start, int count, uint32_t length, uint32_t gap)
    {
        std::vector<std::pair<uint32_t, uint32_t>> chunks;
        for (int i = 0; i < count; ++i)
            chunks.emplace_back (start + (uint32_t) i * (length + gap), length);
        return chunks;
    }

    std::vector<std::pair<uint32_t, uint32_t>> joined (std::vector<std::pair<uint32_t, uint32_t>> a,
                                                       const std::vector<std::pair<uint32_t, uint32_t>>& b)
    {
        a.insert (a.end(), b.begin(), b.end());
        return a;
    }

    // "up to the top" ends at 0xFFFFFFFF. In "gaps up to the top" the last chunk starts at
    // 0xFFFFFFE1 + 14 * 2 = 0xFFFFFFFD.
    const ManyChunksCase manyChunksCases[] =
    {
        { "adjacent 1-byte chunks",      runOfChunks (0x100, 40, 1, 0) },
        { "1-byte chunks with gaps",     runOfChunks (0x100, 40, 1, 1) },
        { "3-byte chunks, 5-byte gaps",  runOfChunks (0x0, 20, 3, 5) },
        { "runs apart",                  joined (runOfChunks (0x10, 8, 2, 0), runOfChunks (0x80, 8, 1, 2)) },
        { "up to the top",               joined (runOfChunks (0x0, 4, 4, 0), runOfChunks (0xFFFFFFE0u, 32, 1, 0)) },
        { "gaps up to the top",          joined (runOfChunks (0x8, 3, 2, 1), runOfChunks (0xFFFFFFE1u, 15, 1, 1)) },
    };
}

// Every read, wherever it starts and whatever the reader read before, gives the
// bytes and the next address that the chunk list alone says it should.
TEST (BinFileStreamReader, ReadsOverManySmallChunksMatchTheChunkList)
{
    for (auto& c : manyChunksCases)
    {
        FirmwareImageBuilder builder;
        for (auto& [start, length] : c.chunks)
            builder.chunk (start, length);
        Image image (builder);
        const ReferenceImage reference { c.chunks };

        std::vector<juce::uint64> starts;
        for (auto& [start, length] : c.chunks)
            for (juce::int64 d = -2; d <= (juce::int64) length + 1; ++d)
                if ((juce::int64) start + d >= 0 && (juce::int64) start + d <= 0xFFFFFFFFll)
                    starts.push_back ((juce::uint64) ((juce::int64) start + d));

        // Counts of 1, 2 and 5 end reads inside and across chunks, and 64 reads through whole
        // runs.
        for (int maxCount : { 1, 2, 5, 64 })
        {
            // In order, then from the end back, so that the reader stands elsewhere each time.
            for (bool backwards : { false, true })
            {
                for (size_t k = 0; k < starts.size(); ++k)
                {
                    const auto start = starts[backwards ? starts.size() - 1 - k : k];
                    juce::int64 address = (juce::int64) start;
                    const auto data = image.read (address, maxCount);

                    std::vector<uint8_t> expected;
                    auto a = start;
                    // The expected bytes run while they lie in chunks, up to maxCount, and stop at
                    // a gap or past 0xFFFFFFFF.
                    while (expected.size() < (size_t) maxCount && a <= 0xFFFFFFFFull && reference.holds (a))
                        expected.push_back (FirmwareImageBuilder::patternByte ((uint32_t) a++));

                    // With no bytes read, the address should go to the next data or to -1.
                    // Otherwise it should land one past the last byte read, which can be
                    // 0x100000000.
                    const auto expectedAddress = expected.empty() ? reference.nextData (start) : (juce::int64) a;

                    ASSERT_EQ (expected, data) << c.name << " at " << std::hex << start << " count " << maxCount;
                    ASSERT_EQ (expectedAddress, address) << c.name << " at " << std::hex << start << " count " << maxCount;
                }
            }
        }

        // Checks ranges of one address, of four addresses and up to the top, skipping any range
        // whose end passes 32 bits.
        for (auto first : starts)
        {
            for (auto last : { first, first + 3, (juce::uint64) 0xFFFFFFFFu })
            {
                if (last <= 0xFFFFFFFFu)
                {
                    ASSERT_EQ (reference.count ((uint32_t) first, (uint32_t) last),
                               image.reader.getDataCountInRange ((uint32_t) first, (uint32_t) last))
                        << c.name << " " << std::hex << first << ".." << last;
                }
            }
        }
    }
}

TEST (BinFileStreamReader, GapSearchesQueueTheChunkAfterTheGap)
{
    Image image (FirmwareImageBuilder().chunk (0x100, 0x10).chunk (0x200, 0x10).chunk (0x300, 0x20));

    struct Case { uint32_t address; bool found; int chunkLength; };   // length when found
    const Case cases[] =
    {
        { 0x180, true,  0x10 },
        { 0x110, true,  0x10 },   // just past a chunk
        { 0x2FF, true,  0x20 },
        { 0x050, false, 0 },      // below the first chunk
        { 0x320, false, 0 },      // beyond the last
    };

    for (auto& c : cases)
    {
        // Cases run in order on one reader. Each seek must report whether data lie beyond the
        // address, with 0x050 below the first chunk reporting none, as 0x320 past the last does.
        // The remaining size is that of the chunk after the gap, or 0 or less when nothing is
        // found.
        EXPECT_EQ (c.found, image.reader.seekToNextAddress (c.address)) << std::hex << c.address;
        if (c.found)
            EXPECT_EQ (c.chunkLength, image.reader.getRemainingChunkSize()) << std::hex << c.address;
        else
            EXPECT_LE (image.reader.getRemainingChunkSize(), 0) << std::hex << c.address;
    }
}
