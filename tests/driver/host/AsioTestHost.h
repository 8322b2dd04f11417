#pragma once

// An ASIO host program as the driver meets it in the field: it loads the
// driver DLL, gets its class factory through DllGetClassObject, creates the
// driver with the class id as the interface, and drives it through IASIO.
// Its callbacks run on the driver's streaming thread and write only into
// logs allocated before streaming starts.

#include "AsioInterface.h"
#include "driver/support/ComServerLibrary.h"
#include "util/Handle.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class SimulatedKsDevice;

// The test-host build of the driver (SiskinAsioSim.dll): the driver with a
// simulated device inside. Loaded once into the test program.
struct SimHostLibrary : ComServerLibrary
{
    SimulatedKsDevice* (*CreateDevice)() = nullptr;
    void (*DestroyDevice)() = nullptr;
    void (*SetTimeouts)(DWORD packetWait, DWORD stopWait) = nullptr;

    bool IsComplete() const
    {
        return HasComExports() && CreateDevice != nullptr && DestroyDevice != nullptr && SetTimeouts != nullptr;
    }
};

const SimHostLibrary& SimHost();

// One channel the host asks for.
struct ChannelRequest
{
    bool input;
    long channel;
};

// Which callbacks the host gives, and what it answers.
struct HostCallbackStyle
{
    bool asioMessage = true;            // gives asioMessage at all
    bool answersTimeInfo = false;       // asioMessage says yes to kAsioSupportsTimeInfo
    bool bufferSwitchTimeInfo = true;   // gives bufferSwitchTimeInfo
};

// What the host does in one buffer switch, besides logging it.
enum class SwitchAction
{
    None,
    Stop,     // calls stop
    Dispose,  // calls disposeBuffers
    Block,    // waits until the test lets it go
    Release   // lets go of the driver, its last reference
};

// One buffer switch as the host saw it.
struct SwitchRecord
{
    long index;
    ASIOBool directProcess;
    bool timeInfo;            // came through bufferSwitchTimeInfo
    DWORD threadId;
    int priority;
    bool inputSilent;         // every input half handed over was all zero
    uint64_t position;        // getSamplePosition, asked within the switch
    uint64_t timeStamp;
    uint64_t recordPosition;  // the time record's, in time-info mode
    uint64_t recordTime;
    unsigned long recordFlags;
    double recordRate;
    ASIOError actionResult;   // of Release: the reference count the driver answered
    HRESULT canUnloadAfterAction;
    long long enteredAt;      // steady-clock nanoseconds at the callback's start and end
    long long leftAt;
};

class AsioTestHost
{
public:
    static constexpr long kRecordCapacity = 4096;
    static constexpr long kMessageCapacity = 64;
    static constexpr long kMaxChannels = 8;

    AsioTestHost();
    ~AsioTestHost();

    AsioTestHost(const AsioTestHost&) = delete;
    AsioTestHost& operator=(const AsioTestHost&) = delete;

    // Creates the driver through the class factory; false on any failure.
    bool CreateDriver();
    IASIO* Driver() const { return m_driver; }
    IASIO* operator->() const { return m_driver; }
    // Lets go of the driver; the reference count the driver answered.
    ULONG ReleaseDriver();

    // Asks for buffers of these channels, with callbacks of the style. The
    // host learns the sample size from getChannelInfo first, as hosts do.
    ASIOError CreateBuffers(const std::vector<ChannelRequest>& channels, long bufferSize,
                            const HostCallbackStyle& style = HostCallbackStyle());
    const ASIOBufferInfo& Info(long i) const { return m_buffers.load()->infos[i]; }
    long InfoCount() const { return m_buffers.load()->count; }
    long SampleSize() const { return m_buffers.load()->sampleSize; }

    // Each switch copies input channel c into output channel 1 - c.
    void CopyInputsSwapped(bool copy) { m_copySwapped.store(copy); }
    // At the given switch (1 for the first) the host does this.
    void ActAt(long switchNumber, SwitchAction action);
    // Lets a blocked switch return.
    void ReleaseBlockedSwitch() { SetEvent(m_release.Get()); }
    // A switch is blocked now.
    bool IsBlocked() const { return m_blocked.load(); }
    // The thread that released the driver in a switch, for the caller to
    // wait on and close; null before.
    HANDLE TakeReleasingThread() { return m_releasingThread.exchange(nullptr); }

    // Forgets the switches logged so far; only while no switch can come.
    void ResetLog()
    {
        m_started.store(0);
        m_completed.store(0);
    }
    long Switches() const { return m_completed.load(); }
    SwitchRecord Record(long i) const { return m_records[i]; }
    bool WaitForSwitches(long count, DWORD timeout) const;

    long MessageCount(long selector) const;
    // Every asioMessage selector so far, in the order they came.
    std::vector<long> Messages() const;
    long SampleRateChanges() const { return m_rateChanges.load(); }

private:
    // The records and callbacks of one createBuffers. A new request fills
    // the other set, so a switch of an old stream that still runs while the
    // driver ends it reads only what it was given.
    struct BufferSet
    {
        ASIOBufferInfo infos[kMaxChannels];
        long count;
        long bufferSize;
        long sampleSize;
        ASIOCallbacks callbacks;
    };

    static void BufferSwitch(long index, ASIOBool directProcess);
    static ASIOTime* BufferSwitchTimeInfo(ASIOTime* params, long index, ASIOBool directProcess);
    static long AsioMessage(long selector, long value, void* message, double* opt);
    static void SampleRateDidChange(ASIOSampleRate rate);

    void OnSwitch(long index, ASIOBool directProcess, const ASIOTime* params);
    static bool InputsSilent(const BufferSet& set, long index);
    static void CopySwapped(const BufferSet& set, long index);

    IASIO* m_driver = nullptr;
    std::atomic<bool> m_answersTimeInfo{false};
    BufferSet m_sets[2] = {};
    std::atomic<BufferSet*> m_buffers{&m_sets[0]};

    std::unique_ptr<SwitchRecord[]> m_records;
    std::atomic<long> m_started{0};
    std::atomic<long> m_completed{0};
    long m_messages[kMessageCapacity] = {};
    std::atomic<long> m_messageCount{0};
    std::atomic<long> m_rateChanges{0};

    std::atomic<bool> m_copySwapped{false};
    std::atomic<long> m_actionAt{0};
    std::atomic<SwitchAction> m_action{SwitchAction::None};
    std::atomic<bool> m_blocked{false};
    CHandle m_release;
    std::atomic<HANDLE> m_releasingThread{nullptr};
};

// Polls the condition until it holds or the time is up.
template <typename Condition>
bool WaitUntil(Condition condition, DWORD timeout)
{
    const ULONGLONG deadline = GetTickCount64() + timeout;
    while (!condition())
    {
        if (GetTickCount64() >= deadline)
            return false;
        Sleep(1);
    }
    return true;
}
