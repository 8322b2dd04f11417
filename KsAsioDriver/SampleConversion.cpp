#include "SampleConversion.h"

#include <cstring>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define SISKIN_HAVE_SSSE3_PATH 1
#include <tmmintrin.h>
#endif

namespace
{
    // One word at a time; a copy of a fixed size becomes plain moves.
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

#ifdef SISKIN_HAVE_SSSE3_PATH
    // Sixteen frames at a time: 2W vectors of packet, W vectors of one
    // channel. Every vector of one side is put together from byte shuffles
    // of the vectors of the other side; the shuffle masks are worked out at
    // compile time from the layout alone.
    constexpr long kBlockFrames = 16;
    constexpr unsigned char kZero = 0x80;  // a shuffle lane that yields zero

    template <long W>
    struct ShuffleTables
    {
        static constexpr long kPacketVectors = 2 * W;
        static constexpr long kChannelVectors = W;

        // [channel][channel vector][packet vector][lane]
        unsigned char gather[2][kChannelVectors][kPacketVectors][16] = {};
        bool gatherUsed[2][kChannelVectors][kPacketVectors] = {};
        // [channel][packet vector][channel vector][lane]
        unsigned char scatter[2][kPacketVectors][kChannelVectors][16] = {};
        bool scatterUsed[2][kPacketVectors][kChannelVectors] = {};
        // [channel][packet vector][lane]: 0xFF where the other channel's bytes stay
        unsigned char keep[2][kPacketVectors][16] = {};

        constexpr ShuffleTables()
        {
            for (long c = 0; c < 2; ++c)
            {
                for (long k = 0; k < kChannelVectors; ++k)
                {
                    for (long v = 0; v < kPacketVectors; ++v)
                    {
                        for (long j = 0; j < 16; ++j)
                            gather[c][k][v][j] = kZero;
                    }
                    for (long j = 0; j < 16; ++j)
                    {
                        const long o = 16 * k + j;
                        const long i = 2 * W * (o / W) + W * c + o % W;
                        gather[c][k][i / 16][j] = static_cast<unsigned char>(i % 16);
                        gatherUsed[c][k][i / 16] = true;
                    }
                }
                for (long p = 0; p < kPacketVectors; ++p)
                {
                    for (long v = 0; v < kChannelVectors; ++v)
                    {
                        for (long j = 0; j < 16; ++j)
                            scatter[c][p][v][j] = kZero;
                    }
                    for (long j = 0; j < 16; ++j)
                    {
                        const long i = 16 * p + j;
                        const long frameByte = i % (2 * W);
                        if (frameByte / W != c)
                        {
                            keep[c][p][j] = 0xFF;
                            continue;
                        }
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

    template <long W, long C>
    __attribute__((target("ssse3"))) void DeinterleaveBlocks(const BYTE* packet, BYTE* target, long blocks)
    {
        constexpr const ShuffleTables<W>& t = kTables<W>;
        for (long b = 0; b < blocks; ++b, packet += 32 * W, target += 16 * W)
        {
            __m128i in[2 * W];
#pragma GCC unroll 8
            for (long v = 0; v < 2 * W; ++v)
                in[v] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(packet) + v);
#pragma GCC unroll 8
            for (long k = 0; k < W; ++k)
            {
                __m128i out = _mm_setzero_si128();
#pragma GCC unroll 8
                for (long v = 0; v < 2 * W; ++v)
                {
                    if (t.gatherUsed[C][k][v])
                        out = _mm_or_si128(out, _mm_shuffle_epi8(in[v], Mask(t.gather[C][k][v])));
                }
                _mm_storeu_si128(reinterpret_cast<__m128i*>(target) + k, out);
            }
        }
    }

    template <long W, long C>
    __attribute__((target("ssse3"))) void InterleaveBlocks(const BYTE* source, BYTE* packet, long blocks)
    {
        constexpr const ShuffleTables<W>& t = kTables<W>;
        for (long b = 0; b < blocks; ++b, source += 16 * W, packet += 32 * W)
        {
            __m128i in[W];
#pragma GCC unroll 8
            for (long v = 0; v < W; ++v)
                in[v] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source) + v);
#pragma GCC unroll 8
            for (long p = 0; p < 2 * W; ++p)
            {
                __m128i* at = reinterpret_cast<__m128i*>(packet) + p;
                __m128i out = _mm_and_si128(_mm_loadu_si128(at), Mask(t.keep[C][p]));
#pragma GCC unroll 8
                for (long v = 0; v < W; ++v)
                {
                    if (t.scatterUsed[C][p][v])
                        out = _mm_or_si128(out, _mm_shuffle_epi8(in[v], Mask(t.scatter[C][p][v])));
                }
                _mm_storeu_si128(at, out);
            }
        }
    }

    // Both channels of the packet at once: each vector is loaded and stored once.
    template <long W>
    __attribute__((target("ssse3"))) void DeinterleavePairBlocks(const BYTE* packet, BYTE* left, BYTE* right,
                                                                 long blocks)
    {
        constexpr const ShuffleTables<W>& t = kTables<W>;
        for (long b = 0; b < blocks; ++b, packet += 32 * W, left += 16 * W, right += 16 * W)
        {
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
        static const bool has = [] {
            __builtin_cpu_init();
            return __builtin_cpu_supports("ssse3") != 0;
        }();
        return has;
    }

    template <long W>
    long DeinterleaveFast(const BYTE* packet, long channel, BYTE* target, long frames)
    {
        const long blocks = frames / kBlockFrames;
        if (blocks == 0 || !HasSsse3())
            return 0;
        if (channel == 0)
            DeinterleaveBlocks<W, 0>(packet, target, blocks);
        else
            DeinterleaveBlocks<W, 1>(packet, target, blocks);
        return blocks * kBlockFrames;
    }

    template <long W>
    long InterleaveFast(const BYTE* source, BYTE* packet, long channel, long frames)
    {
        const long blocks = frames / kBlockFrames;
        if (blocks == 0 || !HasSsse3())
            return 0;
        if (channel == 0)
            InterleaveBlocks<W, 0>(source, packet, blocks);
        else
            InterleaveBlocks<W, 1>(source, packet, blocks);
        return blocks * kBlockFrames;
    }

    template <long W>
    long DeinterleavePairFast(const BYTE* packet, BYTE* left, BYTE* right, long frames)
    {
        const long blocks = frames / kBlockFrames;
        if (blocks == 0 || !HasSsse3())
            return 0;
        DeinterleavePairBlocks<W>(packet, left, right, blocks);
        return blocks * kBlockFrames;
    }

    template <long W>
    long InterleavePairFast(const BYTE* left, const BYTE* right, BYTE* packet, long frames)
    {
        const long blocks = frames / kBlockFrames;
        if (blocks == 0 || !HasSsse3())
            return 0;
        InterleavePairBlocks<W>(left, right, packet, blocks);
        return blocks * kBlockFrames;
    }
#else
    template <long W>
    long DeinterleavePairFast(const BYTE*, BYTE*, BYTE*, long)
    {
        return 0;
    }

    template <long W>
    long InterleavePairFast(const BYTE*, const BYTE*, BYTE*, long)
    {
        return 0;
    }

    template <long W>
    long DeinterleaveFast(const BYTE*, long, BYTE*, long)
    {
        return 0;
    }

    template <long W>
    long InterleaveFast(const BYTE*, BYTE*, long, long)
    {
        return 0;
    }
#endif

    template <long W>
    void Deinterleave(const BYTE* packet, long channel, BYTE* target, long frames)
    {
        const long done = DeinterleaveFast<W>(packet, channel, target, frames);
        DeinterleaveWords<W>(packet + done * 2 * W, channel, target + done * W, frames - done);
    }

    template <long W>
    void Interleave(const BYTE* source, BYTE* packet, long channel, long frames)
    {
        const long done = InterleaveFast<W>(source, packet, channel, frames);
        InterleaveWords<W>(source + done * W, packet + done * 2 * W, channel, frames - done);
    }

    template <long W>
    void DeinterleavePair(const BYTE* packet, BYTE* left, BYTE* right, long frames)
    {
        const long done = DeinterleavePairFast<W>(packet, left, right, frames);
        DeinterleaveWords<W>(packet + done * 2 * W, 0, left + done * W, frames - done);
        DeinterleaveWords<W>(packet + done * 2 * W, 1, right + done * W, frames - done);
    }

    template <long W>
    void InterleavePair(const BYTE* left, const BYTE* right, BYTE* packet, long frames)
    {
        const long done = InterleavePairFast<W>(left, right, packet, frames);
        InterleaveWords<W>(left + done * W, packet + done * 2 * W, 0, frames - done);
        InterleaveWords<W>(right + done * W, packet + done * 2 * W, 1, frames - done);
    }
}

namespace SampleConversion
{
    void DeinterleavePair(const BYTE* packet, BYTE* left, BYTE* right, long frames, long wordSize)
    {
        if (wordSize == 2)
            ::DeinterleavePair<2>(packet, left, right, frames);
        else
            ::DeinterleavePair<3>(packet, left, right, frames);
    }

    void InterleavePair(const BYTE* left, const BYTE* right, BYTE* packet, long frames, long wordSize)
    {
        if (wordSize == 2)
            ::InterleavePair<2>(left, right, packet, frames);
        else
            ::InterleavePair<3>(left, right, packet, frames);
    }

    void Deinterleave(const BYTE* packet, long channel, BYTE* target, long frames, long wordSize)
    {
        if (wordSize == 2)
            ::Deinterleave<2>(packet, channel, target, frames);
        else
            ::Deinterleave<3>(packet, channel, target, frames);
    }

    void Interleave(const BYTE* source, BYTE* packet, long channel, long frames, long wordSize)
    {
        if (wordSize == 2)
            ::Interleave<2>(source, packet, channel, frames);
        else
            ::Interleave<3>(source, packet, channel, frames);
    }
}
