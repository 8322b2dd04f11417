#pragma once

#include "AsioInterface.h"
#include "util/AlignedBlock.h"

// The host's double buffers: one 16-byte aligned, zero-filled block per
// active channel, half 0 then half 1, and the device channel each one names.
class CHostBuffers
{
public:
    static constexpr long kChannelsPerDirection = 2;

    struct Channel
    {
        long number = 0;
        CAlignedBlock block;
    };

    CHostBuffers() = default;

    CHostBuffers(const CHostBuffers&) = delete;
    CHostBuffers& operator=(const CHostBuffers&) = delete;

    // Takes the host's records in order and hands each its two halves.
    // ASE_InvalidParameter for a channel outside 0 to 1 or a third channel of
    // one direction, ASE_NoMemory when a block could not be had; on failure
    // the records filled so far get their pointers back as null.
    ASIOError Create(ASIOBufferInfo* infos, long count, long bufferSize, long wordSize);

    long InputCount() const { return m_inputCount; }
    long OutputCount() const { return m_outputCount; }
    const Channel& Input(long i) const { return m_inputs[i]; }
    const Channel& Output(long i) const { return m_outputs[i]; }

    bool IsActive(bool input, long channel) const;

    // The direction's two buffers when one names channel 0 and the other
    // channel 1; both null otherwise.
    struct Stereo
    {
        const Channel* left = nullptr;
        const Channel* right = nullptr;
    };
    Stereo StereoPair(bool input) const;

    // Hands the host's records back their buffer pointers as null.
    static void ClearPointers(ASIOBufferInfo* infos, long count);

private:
    Channel m_inputs[kChannelsPerDirection];
    Channel m_outputs[kChannelsPerDirection];
    long m_inputCount = 0;
    long m_outputCount = 0;
};
