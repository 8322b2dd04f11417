#pragma once

#include "AsioInterface.h"

#include <atomic>
#include <cstdint>

// The sample position and the time stamp of the latest buffer switch. The
// streaming thread publishes them as one pair while the host may read them on
// its own thread; a reader never sees half of an update (a sequence count,
// odd while an update is under way, tells it to read again).
class CStreamPosition
{
public:
    struct Snapshot
    {
        uint64_t samples;
        uint64_t nanoseconds;
    };

    // One writer at a time: the streaming thread, or the host's thread while
    // no streaming thread runs.
    void Publish(uint64_t samples, uint64_t nanoseconds)
    {
        const uint32_t sequence = m_sequence.load(std::memory_order_relaxed);
        m_sequence.store(sequence + 1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        m_samples.store(samples, std::memory_order_relaxed);
        m_nanoseconds.store(nanoseconds, std::memory_order_relaxed);
        m_sequence.store(sequence + 2, std::memory_order_release);
    }

    Snapshot Read() const
    {
        for (;;)
        {
            const uint32_t before = m_sequence.load(std::memory_order_acquire);
            Snapshot snapshot{m_samples.load(std::memory_order_relaxed), m_nanoseconds.load(std::memory_order_relaxed)};
            std::atomic_thread_fence(std::memory_order_acquire);
            const uint32_t after = m_sequence.load(std::memory_order_relaxed);
            if (before == after && (before & 1) == 0)
                return snapshot;
        }
    }

    // ASIO's split of a 64-bit count into two 32-bit words.
    static ASIOSamples ToSamples(uint64_t value)
    {
        return ASIOSamples{static_cast<unsigned long>(value >> 32), static_cast<unsigned long>(value & 0xFFFFFFFFu)};
    }
    static ASIOTimeStamp ToTimeStamp(uint64_t value)
    {
        return ASIOTimeStamp{static_cast<unsigned long>(value >> 32), static_cast<unsigned long>(value & 0xFFFFFFFFu)};
    }

private:
    std::atomic<uint32_t> m_sequence{0};
    std::atomic<uint64_t> m_samples{0};
    std::atomic<uint64_t> m_nanoseconds{0};
};
