#pragma once

#include <windows.h>

// The three settings the driver keeps per user and per host program, under
// HKEY_CURRENT_USER\Software\Quillon\Siskin ASIO driver\<host file name>.
class CDriverSettings
{
public:
    static constexpr long kSampleRate = 44100;
    static constexpr long kDefaultWordSize = 3;
    static constexpr long kDefaultLatencyIndex = 3;
    static constexpr long kLatencyIndexCount = 6;

    // Builds the key from the running program's file name; the settings keep
    // their defaults until Load.
    CDriverSettings();

    CDriverSettings(const CDriverSettings&) = delete;
    CDriverSettings& operator=(const CDriverSettings&) = delete;

    // Takes each stored value that is a 4-byte REG_DWORD inside its range; any
    // other value leaves that setting at its default, since the host's buffers
    // are sized from them. True when all three were taken.
    bool Load();
    // Writes the three values; failures are not reported.
    void Save() const;

    const char* KeyPath() const { return m_keyPath; }

    long SampleRate() const { return m_sampleRate; }
    long WordSize() const { return m_wordSize; }
    long LatencyIndex() const { return m_latencyIndex; }

    // Only values the settings may hold are taken.
    bool SetSampleRate(long rate);
    bool SetLatencyIndex(long index);

    static bool IsValidSampleRate(long rate) { return rate == kSampleRate; }
    static bool IsValidWordSize(long size) { return size == 2 || size == 3; }
    static bool IsValidLatencyIndex(long index) { return index >= 0 && index < kLatencyIndexCount; }
    // The buffer size in samples that a latency index selects.
    static long BufferSizeOf(long latencyIndex) { return 64L << latencyIndex; }
    // The latency in samples of streams built with a buffer size: three
    // queued packets of that size plus what the device adds.
    static long LatencySamplesFor(long bufferSize, long sampleRate) { return 3 * bufferSize + sampleRate / 800; }
    // The same for the buffer size a latency index selects.
    static long LatencySamplesOf(long latencyIndex, long sampleRate)
    {
        return LatencySamplesFor(BufferSizeOf(latencyIndex), sampleRate);
    }

private:
    char m_keyPath[MAX_PATH] = {};
    long m_sampleRate = kSampleRate;
    long m_wordSize = kDefaultWordSize;
    long m_latencyIndex = kDefaultLatencyIndex;
};
