/*
 * Feeds patterned bytes to DownloadContent in fixed-size pieces after reserving an announced
 * length, then checks that getSize counted them and that take() hands back every byte, in order.
 * The announced length may be -1 for none, exact, too short, too long, beyond the limit or zero.
 * Whatever is announced, the gathered bytes must be exactly the ones that came.
 */
#include "download/DownloadContent.h"
#include "support/JuceGTest.h"
#include "support/PatternedBytes.h"

#include <gtest/gtest.h>
#include <algorithm>

namespace
{
    std::string gather (const std::string& bytes, size_t blockSize, juce::int64 announcedLength, juce::int64 limit)
    {
        DownloadContent content (limit);
        content.reserve (announcedLength);

        // The last piece may be shorter. For example, 5000 bytes in pieces of 333 give 15 full
        // pieces and a final piece of 5 bytes.
        for (size_t offset = 0; offset < bytes.size(); offset += blockSize)
            content.append (bytes.data() + offset, std::min (blockSize, bytes.size() - offset));

        EXPECT_EQ (content.getSize(), (juce::int64) bytes.size());
        const auto block = content.take();
        // The string is built from the block's own size, so a block left holding reserved but
        // unused room would fail the comparison.
        return std::string (static_cast<const char*> (block->getData()), block->getSize());
    }

    struct GatherCase
    {
        const char* name;
        size_t size, blockSize;
        juce::int64 announcedLength, limit;
    };

    void PrintTo (const GatherCase& c, std::ostream* os)    { *os << c.name; }
}

class DownloadContentGathers : public testing::TestWithParam<GatherCase> {};

TEST_P (DownloadContentGathers, EveryByteInOrderInABlockOfTheirSize)
{
    const auto& c = GetParam();
    const auto bytes = patternedBytes (c.size);

    EXPECT_TRUE (gather (bytes, c.blockSize, c.announcedLength, c.limit) == bytes);
}

// Sending exactly 1 << 20 bytes under a limit of 1 << 20 shows that reaching the limit is
// accepted. An announcement of 2 << 20, beyond the limit, does not stop 3000 bytes from being
// gathered.
INSTANTIATE_TEST_SUITE_P (Lengths, DownloadContentGathers, testing::Values (
    GatherCase { "NothingAtAll",                      0,       1024, -1,      1 << 20 },
    GatherCase { "UnannouncedGrowingManyTimes",       300001,  1000, -1,      1 << 20 },
    GatherCase { "UnannouncedUnevenBlocks",           5000,    333,  -1,      1 << 20 },
    GatherCase { "UnannouncedUpToTheLimit",           1 << 20, 1024, -1,      1 << 20 },
    GatherCase { "AnnouncedExactly",                  100000,  1024, 100000,  1 << 20 },
    GatherCase { "AnnouncedShorterThanItCame",        100000,  1024, 4000,    1 << 20 },
    GatherCase { "AnnouncedLongerThanItCame",         3000,    1024, 100000,  1 << 20 },
    GatherCase { "AnnouncedBeyondTheLimit",           3000,    1024, 2 << 20, 1 << 20 },
    GatherCase { "AnnouncedEmptyYetSomeCame",         2500,    1024, 0,       1 << 20 }),
    [] (const testing::TestParamInfo<GatherCase>& info) { return std::string (info.param.name); });
