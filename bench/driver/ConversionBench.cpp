// How long the streaming engine's sample conversion takes for one buffer
// switch of a stereo host (both channels), against memcpy of the same bytes
// on the same machine. Usage: siskin_conversion_bench [--quick]

#include "driver/Statistics.h"
#include "engine/SampleConversion.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace
{
    // Keeps the compiler from dropping or merging copies whose results nobody reads.
    inline void Touch(const void* pointer)
    {
        asm volatile("" : : "r"(pointer) : "memory");
    }

    double Now()
    {
        static LARGE_INTEGER frequency = [] {
            LARGE_INTEGER f;
            QueryPerformanceFrequency(&f);
            return f;
        }();
        LARGE_INTEGER counter;
        QueryPerformanceCounter(&counter);
        return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
    }

    // Time of one call, in nanoseconds: the best of several rounds, as the
    // rounds that other programs interrupted only ever come out slower.
    double NanosecondsPerCall(const std::function<void()>& call, long callsPerRound, int rounds)
    {
        std::vector<double> perCall;
        for (int round = 0; round < rounds; ++round)
        {
            const double start = Now();
            for (long i = 0; i < callsPerRound; ++i)
                call();
            perCall.push_back((Now() - start) * 1e9 / static_cast<double>(callsPerRound));
        }
        return *std::min_element(perCall.begin(), perCall.end());
    }
}

int main(int argc, char** argv)
{
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const int rounds = quick ? 3 : 31;
    // About 1 MB of packet bytes per round in the full run.
    const long bytesPerRound = quick ? 64 * 1024 : 1024 * 1024;

    std::printf("sample conversion, both channels of one switch, against memcpy of the packet's bytes\n");
    std::printf("%-6s %-13s %6s %7s %10s %10s %7s\n", "word", "direction", "frames", "bytes", "convert ns", "memcpy ns",
                "ratio");
    double worst = 0;
    for (long wordSize : {3L, 2L})
    {
        for (bool interleave : {false, true})
        {
            for (long frames = 64; frames <= 2048; frames *= 2)
            {
                const size_t packetBytes = static_cast<size_t>(frames) * 2 * wordSize;
                const size_t halfBytes = static_cast<size_t>(frames) * wordSize;
                std::vector<BYTE> packet(packetBytes + 64, 0x5A);
                std::vector<BYTE> left(halfBytes + 64, 0x11);
                std::vector<BYTE> right(halfBytes + 64, 0x22);
                std::vector<BYTE> copy(packetBytes + 64, 0);
                const long calls = std::max(1L, bytesPerRound / static_cast<long>(packetBytes));

                const auto convert = [&] {
                    if (interleave)
                    {
                        SampleConversion::InterleavePair(left.data(), right.data(), packet.data(), frames, wordSize);
                        Touch(packet.data());
                    }
                    else
                    {
                        SampleConversion::DeinterleavePair(packet.data(), left.data(), right.data(), frames, wordSize);
                        Touch(left.data());
                        Touch(right.data());
                    }
                };
                volatile size_t bytes = packetBytes;  // a size the compiler cannot see, as in the engine
                const auto plainCopy = [&] {
                    std::memcpy(copy.data(), packet.data(), bytes);
                    Touch(copy.data());
                };
                // One untimed round each: caches and the processor's clock settle.
                NanosecondsPerCall(convert, calls, 1);
                NanosecondsPerCall(plainCopy, calls, 1);
                const double convertNs = NanosecondsPerCall(convert, calls, rounds);
                const double copyNs = NanosecondsPerCall(plainCopy, calls, rounds);
                const double ratio = convertNs / copyNs;
                worst = std::max(worst, ratio);
                std::printf("%-6s %-13s %6ld %7zu %10.1f %10.1f %7.2f\n", wordSize == 3 ? "24-bit" : "16-bit",
                            interleave ? "interleave" : "deinterleave", frames, packetBytes, convertNs, copyNs,
                            ratio);
            }
        }
    }
    std::printf("worst ratio: %.2f x memcpy\n", worst);
    return 0;
}
