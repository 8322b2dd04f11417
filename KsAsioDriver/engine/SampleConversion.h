#pragma once

#include <windows.h>

// Moves the samples of one channel between an interleaved stereo packet (a
// frame is the word of channel 0, then the word of channel 1) and a host
// buffer half, where the words follow each other with no gaps. Words are
// 2 or 3 bytes. Packet bytes of the other channel are neither read into the
// buffer nor written.
namespace SampleConversion
{
    void Deinterleave(const BYTE* packet, long channel, BYTE* target, long frames, long wordSize);
    void Interleave(const BYTE* source, BYTE* packet, long channel, long frames, long wordSize);

    // The same for channel 0 (left) and channel 1 (right) together, in one
    // pass over the packet and with byte shuffles where the processor has
    // them: what a stereo host's every switch needs.
    void DeinterleavePair(const BYTE* packet, BYTE* left, BYTE* right, long frames, long wordSize);
    void InterleavePair(const BYTE* left, const BYTE* right, BYTE* packet, long frames, long wordSize);
}
