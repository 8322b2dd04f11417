// The copies between the device's interleaved packets and the host's
// buffers, against a word-by-word reference, for every length a host may
// choose and lengths no block size divides.

#include "engine/SampleConversion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
    // One parameter set: bytes per sample word, the number of frames, and which of the two
    // interleaved channels is copied.
    struct ConversionCase
    {
        long wordSize;
        long frames;
        long channel;
    };

    // 2 word sizes times 8 frame counts times 2 channels make 32 cases, with frame counts running
    // from a single frame to 2048.
    std::vector<ConversionCase> AllCases()
    {
        std::vector<ConversionCase> cases;
        for (long wordSize : {2L, 3L})
        {
            for (long frames : {1L, 15L, 16L, 17L, 33L, 64L, 100L, 2048L})
            {
                for (long channel : {0L, 1L})
                    cases.push_back({wordSize, frames, channel});
            }
        }
        return cases;
    }

    // Lets gtest print a failing parameter readably, e.g. 24bit_17frames_channel1.
    void PrintTo(const ConversionCase& c, std::ostream* out)
    {
        *out << c.wordSize * 8 << "bit_" << c.frames << "frames_channel" << c.channel;
    }

    class SampleConversionTest : public ::testing::TestWithParam<ConversionCase>
    {
    protected:
        // 131 is odd, so n*131 takes every byte value once in each run of 256 positions, and the
        // n>>7 term alters the run every 128 positions; the salt makes buffers filled with
        // different salts differ.
        static BYTE Pattern(size_t n, BYTE salt) { return static_cast<BYTE>((n * 131u + salt) ^ (n >> 7)); }

        static std::vector<BYTE> Bytes(size_t count, BYTE salt)
        {
            std::vector<BYTE> bytes(count);
            for (size_t n = 0; n < count; ++n)
                bytes[n] = Pattern(n, salt);
            return bytes;
        }
    };
}

TEST_P(SampleConversionTest, DeinterleaveTakesOnlyTheChannelsWords)
{
    const ConversionCase& c = GetParam();
    const size_t w = static_cast<size_t>(c.wordSize);
    // A packet holds two channels, so 2 * w bytes per frame.
    const std::vector<BYTE> packet = Bytes(2 * w * c.frames, 7);
    // One byte more than the half: nothing is written past it.
    std::vector<BYTE> half(w * c.frames + 1, 0xEE);

    SampleConversion::Deinterleave(packet.data(), c.channel, half.data(), c.frames, c.wordSize);

    for (size_t n = 0; n < static_cast<size_t>(c.frames); ++n)
    {
        // Byte b of frame n in the half sits at n*2*w + channel*w + b in the packet; with w = 3,
        // channel 1 and n = 2 that is half[6] against packet[15].
        for (size_t b = 0; b < w; ++b)
            ASSERT_EQ(half[n * w + b], packet[n * 2 * w + c.channel * w + b]) << "frame " << n << " byte " << b;
    }
    EXPECT_EQ(half.back(), 0xEE) << "written past the half";
}

TEST_P(SampleConversionTest, InterleaveWritesOnlyTheChannelsWords)
{
    const ConversionCase& c = GetParam();
    const size_t w = static_cast<size_t>(c.wordSize);
    const std::vector<BYTE> half = Bytes(w * c.frames, 3);
    // The packet starts from a known pattern, one byte longer than two channels need, so bytes of
    // the other channel and the byte past the end can be checked as unchanged.
    const std::vector<BYTE> before = Bytes(2 * w * c.frames + 1, 11);
    std::vector<BYTE> packet = before;

    SampleConversion::Interleave(half.data(), packet.data(), c.channel, c.frames, c.wordSize);

    for (size_t n = 0; n < static_cast<size_t>(c.frames); ++n)
    {
        for (size_t b = 0; b < 2 * w; ++b)
        {
            const size_t at = n * 2 * w + b;
            // b / w is the channel that packet byte b of a frame belongs to; with w = 2, b = 3
            // belongs to channel 1.
            const bool ours = b / w == static_cast<size_t>(c.channel);
            const BYTE expected = ours ? half[n * w + b % w] : before[at];
            ASSERT_EQ(packet[at], expected) << "frame " << n << " byte " << b;
        }
    }
    EXPECT_EQ(packet.back(), before.back()) << "written past the packet";
}

TEST_P(SampleConversionTest, BothChannelsAtOnceMatchOneAtATime)
{
    const ConversionCase& c = GetParam();
    // The pair functions handle both channels at once, so the channel-1 copy of each length would
    // repeat the same test.
    if (c.channel != 0)
        GTEST_SKIP() << "one case per length";
    const size_t w = static_cast<size_t>(c.wordSize);
    const size_t halfBytes = w * c.frames;
    const std::vector<BYTE> packet = Bytes(2 * halfBytes, 5);
    std::vector<BYTE> left(halfBytes + 1, 0xEE), right(halfBytes + 1, 0xEE);
    std::vector<BYTE> leftAlone(halfBytes + 1, 0xEE), rightAlone(halfBytes + 1, 0xEE);
    SampleConversion::DeinterleavePair(packet.data(), left.data(), right.data(), c.frames, c.wordSize);
    SampleConversion::Deinterleave(packet.data(), 0, leftAlone.data(), c.frames, c.wordSize);
    SampleConversion::Deinterleave(packet.data(), 1, rightAlone.data(), c.frames, c.wordSize);
    EXPECT_EQ(left, leftAlone);
    EXPECT_EQ(right, rightAlone);

    // Both buffers carry one sentinel byte past the packet, so a write past its end makes them
    // differ from the original below.
    std::vector<BYTE> together(2 * halfBytes + 1, 0xEE), alone(2 * halfBytes + 1, 0xEE);
    SampleConversion::InterleavePair(left.data(), right.data(), together.data(), c.frames, c.wordSize);
    SampleConversion::Interleave(left.data(), alone.data(), 0, c.frames, c.wordSize);
    SampleConversion::Interleave(right.data(), alone.data(), 1, c.frames, c.wordSize);
    EXPECT_EQ(together, alone);
    std::vector<BYTE> original = packet;
    // Appends the same sentinel value, so the comparison covers both the packet bytes and the
    // untouched byte after them.
    original.push_back(0xEE);
    EXPECT_EQ(together, original) << "the round trip changed the packet";
}

// The prefix is empty, and each case is named from its parameters, e.g. 16bit_2048frames_channel0.
INSTANTIATE_TEST_SUITE_P(, SampleConversionTest, ::testing::ValuesIn(AllCases()), [](const auto& info) {
    return std::to_string(info.param.wordSize * 8) + "bit_" + std::to_string(info.param.frames) + "frames_channel" +
           std::to_string(info.param.channel);
});
