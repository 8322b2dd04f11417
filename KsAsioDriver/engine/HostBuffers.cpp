/*
 * Builds the host's buffers record by record. Create files each record into the input or output
 * list by direction, allocates one block of two halves and hands out both halves, nulling the
 * handed-out pointers on failure. IsActive and StereoPair read the lists afterwards.
 */
#include "engine/HostBuffers.h"

void CHostBuffers::ClearPointers(ASIOBufferInfo* infos, long count)
{
    for (long i = 0; i < count; ++i)
    {
        infos[i].buffers[0] = nullptr;
        infos[i].buffers[1] = nullptr;
    }
}

ASIOError CHostBuffers::Create(ASIOBufferInfo* infos, long count, long bufferSize, long wordSize)
{
    // One half holds bufferSize words: 256 frames of 3-byte words give 768 bytes, so the block is
    // 1536 bytes and half 1 starts at byte 768.
    const size_t halfSize = static_cast<size_t>(bufferSize) * static_cast<size_t>(wordSize);
    for (long i = 0; i < count; ++i)
    {
        ASIOBufferInfo& info = infos[i];
        const bool input = info.isInput != ASIOFalse;
        long& active = input ? m_inputCount : m_outputCount;
        if (info.channelNum < 0 || info.channelNum >= kChannelsPerDirection || active == kChannelsPerDirection)
        {
            // Only the records before i were given pointers.
            ClearPointers(infos, i);
            return ASE_InvalidParameter;
        }

        Channel& channel = input ? m_inputs[active] : m_outputs[active];
        ++active;
        channel.number = info.channelNum;
        if (!channel.block.Allocate(2 * halfSize))
        {
            // The count i + 1 also nulls record i, whose channel was already counted.
            ClearPointers(infos, i + 1);
            return ASE_NoMemory;
        }
        info.buffers[0] = channel.block.Bytes();
        info.buffers[1] = channel.block.Bytes() + halfSize;
    }
    return ASE_OK;
}

bool CHostBuffers::IsActive(bool input, long channel) const
{
    const Channel* channels = input ? m_inputs : m_outputs;
    const long count = input ? m_inputCount : m_outputCount;
    for (long i = 0; i < count; ++i)
    {
        if (channels[i].number == channel)
            return true;
    }
    return false;
}

CHostBuffers::Stereo CHostBuffers::StereoPair(bool input) const
{
    const Channel* channels = input ? m_inputs : m_outputs;
    const long count = input ? m_inputCount : m_outputCount;
    // Two buffers naming the same channel form no pair.
    if (count != 2 || channels[0].number == channels[1].number)
        return Stereo{};
    return channels[0].number == 0 ? Stereo{&channels[0], &channels[1]} : Stereo{&channels[1], &channels[0]};
}
