/*
 * Tests CStreamPosition: splitting 64-bit values into the hi and lo words of ASIOSamples and
 * ASIOTimeStamp, and that a Read racing a Publish on another thread never returns a mixed or older
 * pair.
 */
#include "engine/StreamPosition.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(StreamPosition, SplitsIntoHighAndLowWords)
{
    // 2^32 + 5 puts 1 in the high word and 5 in the low word; just below 2^32 everything stays in
    // the low word.
    const ASIOSamples above = CStreamPosition::ToSamples((uint64_t(1) << 32) + 5);
    EXPECT_EQ(above.hi, 1u);
    EXPECT_EQ(above.lo, 5u);
    const ASIOSamples below = CStreamPosition::ToSamples(0xFFFFFFFFu);
    EXPECT_EQ(below.hi, 0u);
    EXPECT_EQ(below.lo, 0xFFFFFFFFu);
    const ASIOTimeStamp stamp = CStreamPosition::ToTimeStamp(0x123456789ABCDEF0u);
    EXPECT_EQ(stamp.hi, 0x12345678u);
    EXPECT_EQ(stamp.lo, 0x9ABCDEF0u);
}

TEST(StreamPosition, ReaderNeverSeesHalfAnUpdate)
{
    // The writer's pairs always belong together, and each word changes in
    // both halves, so a torn read shows.
    CStreamPosition position;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (uint64_t n = 1; n <= 200000; ++n)
        {
            // Multiplying by 0x100000001 puts n in both 32-bit halves, e.g. n = 3 gives
            // 0x0000000300000003, so a read that mixes halves of two updates fails the
            // divisibility check below.
            const uint64_t samples = n * 0x100000001u;
            position.Publish(samples, ~samples);
        }
        done.store(true);
    });

    uint64_t reads = 0;
    uint64_t torn = 0;
    uint64_t backwards = 0;
    uint64_t last = 0;
    // Reads at least once even if the writer finishes before the first read.
    while (!done.load() || reads == 0)
    {
        const CStreamPosition::Snapshot snapshot = position.Read();
        // A snapshot taken before the first Publish has both values zero, so zero samples is
        // allowed to pair with zero nanoseconds.
        if (snapshot.nanoseconds != (snapshot.samples == 0 ? 0 : ~snapshot.samples) ||
            snapshot.samples % 0x100000001u != 0)
            ++torn;
        if (snapshot.samples < last)
            ++backwards;
        last = snapshot.samples;
        ++reads;
    }
    writer.join();
    EXPECT_EQ(torn, 0u) << "of " << reads << " reads";
    EXPECT_EQ(backwards, 0u);
    // The last published value, 200000 in both halves.
    EXPECT_EQ(position.Read().samples, 200000u * 0x100000001u);
}
