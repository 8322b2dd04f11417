/*
 * Splits a packet of two interleaved channels into one buffer per channel, and builds such a
 * packet back, for 2- or 3-byte samples. The public functions fix the word size at compile time
 * through ForWordSize. The pair forms run SSSE3 byte-shuffle kernels over whole 16-frame blocks
 * when the processor has them, then finish the remaining frames word by word. The single-channel
 * forms always go word by word. The shuffle masks come from ShuffleTables, computed at compile
 * time from the frame layout alone.
 */
#include "SampleConversion.h"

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
        // A frame holds both channels, W bytes each, so channel 1 starts W bytes in and each step
        // skips 2W packet bytes. The stride assumes channel is 0 or 1.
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

    // Both channels, sixteen frames at a time: 2W vectors of packet, W
    // vectors of each channel. Every vector of one side is put together from
    // byte shuffles of the vectors of the other side; the shuffle masks are
    // worked out at compile time from the layout alone.
    constexpr long kBlockFrames = 16;
    // pshufb writes zero to any lane whose mask byte has its top bit set. Lanes not fed by a given
    // vector therefore stay zero, and the partial results can be ORed together.
    constexpr unsigned char kZero = 0x80;  // a shuffle lane that yields zero

    template <long W>
    struct ShuffleTables
    {
        // Sixteen frames take 32W packet bytes and 16W bytes per channel, hence 2W and W vectors:
        // for W=3, six and three.
        static constexpr long kPacketVectors = 2 * W;
        static constexpr long kChannelVectors = W;

        // [channel][channel vector][packet vector][lane]
        unsigned char gather[2][kChannelVectors][kPacketVectors][16] = {};
        // Marks the vector pairs that have at least one real lane, so the kernels skip shuffles
        // that would yield only zeros.
        bool gatherUsed[2][kChannelVectors][kPacketVectors] = {};
        // [channel][packet vector][channel vector][lane]
        unsigned char scatter[2][kPacketVectors][kChannelVectors][16] = {};
        bool scatterUsed[2][kPacketVectors][kChannelVectors] = {};

        static constexpr void ClearLanes(unsigned char (&lanes)[16])
        {
            for (unsigned char& lane : lanes)
                lane = kZero;
        }

        constexpr ShuffleTables()
        {
            for (long c = 0; c < 2; ++c)
            {
                for (long k = 0; k < kChannelVectors; ++k)
                {
                    for (auto& lanes : gather[c][k])
                        ClearLanes(lanes);
                    for (long j = 0; j < 16; ++j)
                    {
                        const long o = 16 * k + j;
                        // o is byte o%W of frame o/W in the channel. In the packet, that frame
                        // starts at 2W*(o/W) and this channel at W*c. For W=3, c=1, k=0, j=4: o=4
                        // is byte 1 of frame 1, so i=6+3+1=10, and lane 4 takes byte 10 of packet
                        // vector 0.
                        const long i = 2 * W * (o / W) + W * c + o % W;
                        gather[c][k][i / 16][j] = static_cast<unsigned char>(i % 16);
                        gatherUsed[c][k][i / 16] = true;
                    }
                }
                for (long p = 0; p < kPacketVectors; ++p)
                {
                    for (auto& lanes : scatter[c][p])
                        ClearLanes(lanes);
                    for (long j = 0; j < 16; ++j)
                    {
                        const long i = 16 * p + j;
                        const long frameByte = i % (2 * W);
                        // Packet bytes of the other channel are left to that channel's table.
                        if (frameByte / W != c)
                            continue;
                        // For W=3, c=1, p=1, j=0: i=16 is byte 4 of frame 2, which is byte 1 of
                        // channel 1's word. So o=6+1=7, and lane 0 of packet vector 1 takes byte 7
                        // of channel vector 0.
                        const long o = W * (i / (2 * W)) + frameByte % W;
                        scatter[c][p][o / 16][j] = static_cast<unsigned char>(o % 16);
                        scatterUsed[c][p][o / 16] = true;
                    }
                }
            }
        }
    };

    template <long W>
    constexpr ShuffleTables<W> kTables{};

    inline __attribute__((target("ssse3"))) __m128i Mask(const unsigned char (&lanes)[16])
    {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes));
    }

    // Both channels of the packet at once: each vector is loaded and stored once.
    template <long W>
    __attribute__((target("ssse3"))) void DeinterleavePairBlocks(const BYTE* packet, BYTE* left, BYTE* right,
                                                                 long blocks)
    {
        constexpr const ShuffleTables<W>& t = kTables<W>;
        for (long b = 0; b < blocks; ++b, packet += 32 * W, left += 16 * W, right += 16 * W)
        {
            // All 2W packet vectors of the block are loaded first, since each output vector draws
            // lanes from several of them.
            __m128i in[2 * W];
#pragma GCC unroll 8
            for (long v = 0; v < 2 * W; ++v)
                in[v] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(packet) + v);
#pragma GCC unroll 2
            for (long c = 0; c < 2; ++c)
            {
#pragma GCC unroll 8
                for (long k = 0; k < W; ++k)
                {
                    __m128i out = _mm_setzero_si128();
#pragma GCC unroll 8
                    for (long v = 0; v < 2 * W; ++v)
                    {
                        // Only a vector with real lanes for this channel vector is shuffled in;
                        // the others would add zeros.
                        if (t.gatherUsed[c][k][v])
                            out = _mm_or_si128(out, _mm_shuffle_epi8(in[v], Mask(t.gather[c][k][v])));
                    }
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(c == 0 ? left : right) + k, out);
                }
            }
        }
    }

    template <long W>
    __attribute__((target("ssse3"))) void InterleavePairBlocks(const BYTE* left, const BYTE* right, BYTE* packet,
                                                               long blocks)
    {
        constexpr const ShuffleTables<W>& t = kTables<W>;
        for (long b = 0; b < blocks; ++b, left += 16 * W, right += 16 * W, packet += 32 * W)
        {
            __m128i in[2][W];
#pragma GCC unroll 8
            for (long v = 0; v < W; ++v)
            {
                in[0][v] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(left) + v);
                in[1][v] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(right) + v);
            }
#pragma GCC unroll 8
            // Each packet vector mixes lanes from both channels, so it is built from shuffles of
            // both inputs and stored once.
            for (long p = 0; p < 2 * W; ++p)
            {
                __m128i out = _mm_setzero_si128();
#pragma GCC unroll 2
                for (long c = 0; c < 2; ++c)
                {
#pragma GCC unroll 8
                    for (long v = 0; v < W; ++v)
                    {
                        if (t.scatterUsed[c][p][v])
                            out = _mm_or_si128(out, _mm_shuffle_epi8(in[c][v], Mask(t.scatter[c][p][v])));
                    }
                }
                _mm_storeu_si128(reinterpret_cast<__m128i*>(packet) + p, out);
            }
        }
    }

    bool HasSsse3()
    {
        // Worked out once, on the first call; C++ runs the initialisation of a local static only
        // once, even across threads. __builtin_cpu_init fills in the data that
        // __builtin_cpu_supports reads.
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
        // For 37 frames there are 2 blocks: 32 frames go through the kernel and the caller does
        // the last 5 word by word. Without SSSE3 this returns 0, and the words do all 37.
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
        // Both offsets resume after the blocks: done frames take done*2W packet bytes and done*W
        // bytes per channel.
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
        // Any size other than 2 takes the 3-byte path.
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
