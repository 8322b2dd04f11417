#include "engine/SampleConversion.h"

#include <cstring>

#include <tmmintrin.h>

#include <type_traits>

namespace
{
    // One word at a time, for one channel and for what is left after whole
    // blocks; a copy of a fixed size becomes plain moves.
    template <long W>
    void DeinterleaveWords(const BYTE* packet, long channel, BYTE* target, long frames)
    {
        const BYTE* source = packet + channel * W;
        for (long n = 0; n < frames; ++n, source += 2 * W, target += W)
            std::memcpy(target, source, W);
    }

    template <long W>
    void InterleaveWords(const BYTE* source, BYTE* packet, long channel, long frames)
    {
        BYTE* target = packet + channel * W;
        for (long n = 0; n < frames; ++n, source += W, target += 2 * W)
            std::memcpy(target, source, W);
    }

    // Both channels, sixteen frames at a time: a block of 32W packet bytes
    // and 16W bytes of each channel. Every vector written is put together
    // from byte shuffles of 16-byte windows of the other side, loaded where
    // the bytes it needs begin; the windows and shuffle masks are worked out
    // at compile time from the layout alone.
    constexpr long kBlockFrames = 16;
    constexpr unsigned char kZero = 0x80;  // a shuffle lane that yields zero

    template <long W>
    struct ShuffleTables
    {
        static constexpr long kPacketBytes = 2 * W * kBlockFrames;
        static constexpr long kChannelBytes = W * kBlockFrames;

        // Channel c's vector k: from the packet window at gatherAt and the
        // one 16 bytes after it (a vector's words span under 32 packet bytes).
        long gatherAt[2][W] = {};
        unsigned char gather[2][W][2][16] = {};
        // Packet vector p: from one window of each channel (its words there
        // span under 16 bytes).
        long scatterAt[2 * W][2] = {};
        unsigned char scatter[2 * W][2][16] = {};

        // Where byte o of channel c lies in the packet.
        static constexpr long PacketByte(long c, long o) { return 2 * W * (o / W) + W * c + o % W; }

        static constexpr void ClearLanes(unsigned char (&lanes)[16])
        {
            for (unsigned char& lane : lanes)
                lane = kZero;
        }

        static constexpr long Min(long a, long b) { return a < b ? a : b; }

        constexpr ShuffleTables()
        {
            for (long c = 0; c < 2; ++c)
            {
                for (long k = 0; k < W; ++k)
                {
                    const long start = Min(PacketByte(c, 16 * k), kPacketBytes - 32);
                    gatherAt[c][k] = start;
                    for (auto& lanes : gather[c][k])
                        ClearLanes(lanes);
                    for (long j = 0; j < 16; ++j)
                    {
                        const long offset = PacketByte(c, 16 * k + j) - start;
                        gather[c][k][offset / 16][j] = static_cast<unsigned char>(offset % 16);
                    }
                }
            }
            for (long p = 0; p < 2 * W; ++p)
            {
                for (long c = 0; c < 2; ++c)
                {
                    // The first lane of the vector that holds a byte of channel c.
                    long first = 16 * p;
                    while ((first % (2 * W)) / W != c)
                        ++first;
                    const long start = Min(W * (first / (2 * W)) + first % W, kChannelBytes - 16);
                    scatterAt[p][c] = start;
                    ClearLanes(scatter[p][c]);
                    for (long j = 0; j < 16; ++j)
                    {
                        const long i = 16 * p + j;
                        if ((i % (2 * W)) / W == c)
                            scatter[p][c][j] = static_cast<unsigned char>(W * (i / (2 * W)) + i % W - start);
                    }
                }
            }
        }
    };

    template <long W>
    constexpr ShuffleTables<W> kTables{};

    inline __attribute__((target("ssse3"))) __m128i Load(const void* bytes)
    {
        return _mm_loadu_si128(static_cast<const __m128i*>(bytes));
    }

    inline __attribute__((target("ssse3"))) __m128i Shuffle(const BYTE* window, const unsigned char (&lanes)[16])
    {
        return _mm_shuffle_epi8(Load(window), Load(lanes));
    }

    template <long W>
    __attribute__((target("ssse3"))) void DeinterleavePairBlocks(const BYTE* packet, BYTE* left, BYTE* right,
                                                                 long blocks)
    {
        constexpr const ShuffleTables<W>& t = kTables<W>;
        for (long b = 0; b < blocks; ++b, packet += 2 * W * kBlockFrames)
        {
#pragma GCC unroll 2
            for (long c = 0; c < 2; ++c)
            {
                BYTE*& target = c == 0 ? left : right;
#pragma GCC unroll 8
                for (long k = 0; k < W; ++k)
                {
                    const BYTE* window = packet + t.gatherAt[c][k];
                    const __m128i out =
                        _mm_or_si128(Shuffle(window, t.gather[c][k][0]), Shuffle(window + 16, t.gather[c][k][1]));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(target) + k, out);
                }
                target += W * kBlockFrames;
            }
        }
    }

    template <long W>
    __attribute__((target("ssse3"))) void InterleavePairBlocks(const BYTE* left, const BYTE* right, BYTE* packet,
                                                               long blocks)
    {
        constexpr const ShuffleTables<W>& t = kTables<W>;
        for (long b = 0; b < blocks; ++b, left += W * kBlockFrames, right += W * kBlockFrames)
        {
#pragma GCC unroll 8
            for (long p = 0; p < 2 * W; ++p, packet += 16)
            {
                const __m128i out = _mm_or_si128(Shuffle(left + t.scatterAt[p][0], t.scatter[p][0]),
                                                 Shuffle(right + t.scatterAt[p][1], t.scatter[p][1]));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(packet), out);
            }
        }
    }

    bool HasSsse3()
    {
        static const bool has = [] {
            __builtin_cpu_init();
            return __builtin_cpu_supports("ssse3") != 0;
        }();
        return has;
    }

    // Runs a shuffle kernel over the whole blocks of the frames, where the
    // processor has the shuffles; the frames it did, the rest going word by word.
    template <typename Kernel>
    long InBlocks(long frames, Kernel kernel)
    {
        const long blocks = frames / kBlockFrames;
        if (blocks == 0 || !HasSsse3())
            return 0;
        kernel(blocks);
        return blocks * kBlockFrames;
    }

    template <long W>
    void DeinterleavePair(const BYTE* packet, BYTE* left, BYTE* right, long frames)
    {
        const long done =
            InBlocks(frames, [&](long blocks) { DeinterleavePairBlocks<W>(packet, left, right, blocks); });
        DeinterleaveWords<W>(packet + done * 2 * W, 0, left + done * W, frames - done);
        DeinterleaveWords<W>(packet + done * 2 * W, 1, right + done * W, frames - done);
    }

    template <long W>
    void InterleavePair(const BYTE* left, const BYTE* right, BYTE* packet, long frames)
    {
        const long done =
            InBlocks(frames, [&](long blocks) { InterleavePairBlocks<W>(left, right, packet, blocks); });
        InterleaveWords<W>(left + done * W, packet + done * 2 * W, 0, frames - done);
        InterleaveWords<W>(right + done * W, packet + done * 2 * W, 1, frames - done);
    }

    // Calls the function with the word size as a compile-time constant.
    template <typename Function>
    void ForWordSize(long wordSize, Function function)
    {
        if (wordSize == 2)
            function(std::integral_constant<long, 2>());
        else
            function(std::integral_constant<long, 3>());
    }
}

namespace SampleConversion
{
    void Deinterleave(const BYTE* packet, long channel, BYTE* target, long frames, long wordSize)
    {
        ForWordSize(wordSize, [&](auto w) { DeinterleaveWords<w()>(packet, channel, target, frames); });
    }

    void Interleave(const BYTE* source, BYTE* packet, long channel, long frames, long wordSize)
    {
        ForWordSize(wordSize, [&](auto w) { InterleaveWords<w()>(source, packet, channel, frames); });
    }

    void DeinterleavePair(const BYTE* packet, BYTE* left, BYTE* right, long frames, long wordSize)
    {
        ForWordSize(wordSize, [&](auto w) { ::DeinterleavePair<w()>(packet, left, right, frames); });
    }

    void InterleavePair(const BYTE* left, const BYTE* right, BYTE* packet, long frames, long wordSize)
    {
        ForWordSize(wordSize, [&](auto w) { ::InterleavePair<w()>(left, right, packet, frames); });
    }
}
