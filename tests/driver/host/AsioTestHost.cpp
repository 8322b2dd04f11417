/*
 * Implements the simulated ASIO host the driver tests use: it loads the simulator build of the
 * driver once, creates the driver through its class factory and asks for buffers with callbacks of
 * a chosen style. The static callbacks forward to whichever host s_current names, because the
 * driver calls them without context. Each buffer switch reaches OnSwitch, which records what it
 * sees into storage allocated in the constructor, may copy inputs to outputs, and at a chosen
 * switch number performs one action on the driver. CreateBuffers fills the buffer set not
 * currently published and publishes it only after createBuffers returns.
 */
#include "driver/host/AsioTestHost.h"

#include "DriverIdentity.h"
#include "driver/support/ModuleExport.h"
#include "driver/support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace
{
    // The host whose callbacks the driver calls: ASIO callbacks carry no
    // context, so a host program has exactly one.
    std::atomic<AsioTestHost*> s_current{nullptr};

    // Monotonic nanoseconds used for the entry and exit times of a switch.
    long long SteadyNanoseconds()
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    // If the simulator library does not load, it is returned with null entry points, which
    // IsComplete reports.
    SimHostLibrary Load()
    {
        SimHostLibrary library;
        if (!library.Load(ProgramDirectory() / "SiskinAsioSim.dll"))
            return library;
        FindExport(library.module, "SimHostCreateDevice", library.CreateDevice);
        FindExport(library.module, "SimHostDestroyDevice", library.DestroyDevice);
        FindExport(library.module, "SimHostSetTimeouts", library.SetTimeouts);
        return library;
    }
}

const SimHostLibrary& SimHost()
{
    static const SimHostLibrary library = Load();
    return library;
}

// Records and the release event are created here, before any stream starts; the event is
// manual-reset and starts unsignalled, and the host makes itself the one that callbacks reach.
AsioTestHost::AsioTestHost()
    : m_records(new SwitchRecord[kRecordCapacity]()), m_release(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
    s_current.store(this);
}

AsioTestHost::~AsioTestHost()
{
    // A released-driver thread handle that the test never took is closed here, before the driver
    // and the current-host pointer are let go.
    if (HANDLE thread = TakeReleasingThread())
        CloseHandle(thread);
    ReleaseDriver();
    s_current.store(nullptr);
}

bool AsioTestHost::CreateDriver()
{
    // Returns false without creating anything when the simulator exposes no factory.
    IClassFactory* factory = SimHost().DriverFactory();
    if (factory == nullptr)
        return false;
    void* driver = nullptr;
    const HRESULT created = factory->CreateInstance(nullptr, CLSID_SiskinAsio, &driver);
    // The factory is released whether or not creation succeeded; the driver object holds its own
    // reference.
    factory->Release();
    if (created != S_OK || driver == nullptr)
        return false;
    m_driver = static_cast<IASIO*>(driver);
    return true;
}

// Safe to call twice: after the first call m_driver is null and 0 is returned.
ULONG AsioTestHost::ReleaseDriver()
{
    if (m_driver == nullptr)
        return 0;
    const ULONG left = m_driver->Release();
    m_driver = nullptr;
    return left;
}

ASIOError AsioTestHost::CreateBuffers(const std::vector<ChannelRequest>& channels, long bufferSize,
                                      const HostCallbackStyle& style)
{
    // Fills the set that is not published now; if m_buffers points at m_sets[0], m_sets[1] is
    // rebuilt, and a switch of the old stream still reads m_sets[0].
    BufferSet& set = m_buffers.load() == &m_sets[0] ? m_sets[1] : m_sets[0];
    set = BufferSet{};
    // Assumes 3-byte samples unless output channel 0 reports 16-bit little-endian, in which case
    // the size is 2.
    set.sampleSize = 3;
    ASIOChannelInfo info = {};
    info.channel = 0;
    info.isInput = ASIOFalse;
    if (m_driver->getChannelInfo(&info) == ASE_OK && info.type == ASIOSTInt16LSB)
        set.sampleSize = 2;
    // Requests beyond kMaxChannels are dropped, so 10 channels give a count of 8.
    set.count = std::min(static_cast<long>(channels.size()), kMaxChannels);
    for (long i = 0; i < set.count; ++i)
    {
        const ASIOBool input = channels[i].input ? ASIOTrue : ASIOFalse;
        set.infos[i] = ASIOBufferInfo{input, channels[i].channel, {nullptr, nullptr}};
    }
    set.bufferSize = bufferSize;
    set.callbacks.bufferSwitch = &BufferSwitch;
    set.callbacks.sampleRateDidChange = &SampleRateDidChange;
    // A style without asioMessage or bufferSwitchTimeInfo passes null for that callback.
    set.callbacks.asioMessage = style.asioMessage ? &AsioMessage : nullptr;
    set.callbacks.bufferSwitchTimeInfo = style.bufferSwitchTimeInfo ? &BufferSwitchTimeInfo : nullptr;
    m_answersTimeInfo.store(style.answersTimeInfo);

    const ASIOError result = m_driver->createBuffers(set.infos, set.count, bufferSize, &set.callbacks);
    // The driver has ended any earlier stream by now.
    m_buffers.store(&set);
    // The switch log restarts for the new stream after the new set is published.
    ResetLog();
    return result;
}

void AsioTestHost::ActAt(long switchNumber, SwitchAction action)
{
    // The event is reset first, so a Block action waits even if an earlier blocked switch was
    // released.
    ResetEvent(m_release.Get());
    m_action.store(action);
    // The action is stored before the switch number, so a switch that sees the new number also
    // sees the new action.
    m_actionAt.store(switchNumber);
}

bool AsioTestHost::WaitForSwitches(long count, DWORD timeout) const
{
    return WaitUntil([&] { return Switches() >= count; }, timeout);
}

long AsioTestHost::MessageCount(long selector) const
{
    long count = 0;
    // The count keeps rising past capacity, so only the first kMessageCapacity selectors are
    // stored and counted.
    const long stored = std::min(m_messageCount.load(), kMessageCapacity);
    for (long i = 0; i < stored; ++i)
    {
        if (m_messages[i] == selector)
            ++count;
    }
    return count;
}

std::vector<long> AsioTestHost::Messages() const
{
    const long stored = std::min(m_messageCount.load(), kMessageCapacity);
    return std::vector<long>(m_messages, m_messages + stored);
}

void AsioTestHost::BufferSwitch(long index, ASIOBool directProcess)
{
    if (AsioTestHost* host = s_current.load())
        host->OnSwitch(index, directProcess, nullptr);
}

ASIOTime* AsioTestHost::BufferSwitchTimeInfo(ASIOTime* params, long index, ASIOBool directProcess)
{
    if (AsioTestHost* host = s_current.load())
        host->OnSwitch(index, directProcess, params);
    // Always answers with no time record of its own.
    return nullptr;
}

long AsioTestHost::AsioMessage(long selector, long /*value*/, void* /*message*/, double* /*opt*/)
{
    AsioTestHost* host = s_current.load();
    if (host == nullptr)
        return 0;
    // fetch_add gives each concurrent message its own slot; those past the capacity are counted
    // but not stored.
    const long slot = host->m_messageCount.fetch_add(1);
    if (slot < kMessageCapacity)
        host->m_messages[slot] = selector;
    // Answers 1 only for kAsioSupportsTimeInfo and only when the style asked for it; every other
    // selector gets 0.
    return selector == kAsioSupportsTimeInfo && host->m_answersTimeInfo.load() ? 1 : 0;
}

void AsioTestHost::SampleRateDidChange(ASIOSampleRate /*rate*/)
{
    if (AsioTestHost* host = s_current.load())
        host->m_rateChanges.fetch_add(1);
}

void AsioTestHost::OnSwitch(long index, ASIOBool directProcess, const ASIOTime* params)
{
    const long long enteredAt = SteadyNanoseconds();
    // number is zero-based and counts switches that have started, including unfinished ones.
    const long number = m_started.fetch_add(1);
    SwitchRecord record = {};
    record.enteredAt = enteredAt;
    record.index = index;
    record.directProcess = directProcess;
    record.timeInfo = params != nullptr;
    record.threadId = GetCurrentThreadId();
    record.priority = GetThreadPriority(GetCurrentThread());
    // Reads the set published at this moment, which is the one the running stream was given.
    const BufferSet& set = *m_buffers.load();
    record.inputSilent = InputsSilent(set, index);

    ASIOSamples position = {};
    ASIOTimeStamp stamp = {};
    m_driver->getSamplePosition(&position, &stamp);
    // The hi and lo words are joined into one 64-bit value, high word first.
    record.position = (static_cast<uint64_t>(position.hi) << 32) | position.lo;
    record.timeStamp = (static_cast<uint64_t>(stamp.hi) << 32) | stamp.lo;
    if (params != nullptr)
    {
        const AsioTimeInfo& info = params->timeInfo;
        record.recordPosition = (static_cast<uint64_t>(info.samplePosition.hi) << 32) | info.samplePosition.lo;
        record.recordTime = (static_cast<uint64_t>(info.systemTime.hi) << 32) | info.systemTime.lo;
        record.recordFlags = info.flags;
        record.recordRate = info.sampleRate;
    }

    if (m_copySwapped.load())
        CopySwapped(set, index);

    // Switch numbers given to ActAt start at 1, so the first switch, number 0, matches an ActAt of
    // 1.
    if (m_actionAt.load() == number + 1)
    {
        switch (m_action.load())
        {
        case SwitchAction::Stop:
            record.actionResult = m_driver->stop();
            break;
        case SwitchAction::Dispose:
            record.actionResult = m_driver->disposeBuffers();
            break;
        case SwitchAction::Block:
            m_blocked.store(true);
            // Stays blocked until ReleaseBlockedSwitch signals the event; the event is
            // manual-reset, so it stays signalled until the next ActAt.
            WaitForSingleObject(m_release.Get(), INFINITE);
            m_blocked.store(false);
            break;
        case SwitchAction::Release:
            // A handle to this switch's own thread, so the test can wait for the thread that
            // dropped the driver to finish; TakeReleasingThread hands it over.
            m_releasingThread.store(OpenThread(SYNCHRONIZE, FALSE, GetCurrentThreadId()));
            // The reference count the driver answered is kept in the ASIOError field.
            record.actionResult = static_cast<ASIOError>(ReleaseDriver());
            record.canUnloadAfterAction = SimHost().DllCanUnloadNow();
            break;
        case SwitchAction::None:
            break;
        }
    }

    record.leftAt = SteadyNanoseconds();
    // Switches past kRecordCapacity still count but leave no record.
    if (number < kRecordCapacity)
        m_records[number] = record;
    // Incremented only after the record is written, so Switches counts finished switches and each
    // counted one has its record in place.
    m_completed.fetch_add(1);
}

bool AsioTestHost::InputsSilent(const BufferSet& set, long index)
{
    // Bytes in one half buffer, e.g. 256 frames of 3-byte samples make 768.
    const size_t half = static_cast<size_t>(set.bufferSize) * set.sampleSize;
    for (long i = 0; i < set.count; ++i)
    {
        // Only input buffers the driver filled in are checked; outputs and null buffers are
        // skipped.
        if (set.infos[i].isInput == ASIOFalse || set.infos[i].buffers[index] == nullptr)
            continue;
        const auto* bytes = static_cast<const BYTE*>(set.infos[i].buffers[index]);
        for (size_t b = 0; b < half; ++b)
        {
            if (bytes[b] != 0)
                return false;
        }
    }
    return true;
}

void AsioTestHost::CopySwapped(const BufferSet& set, long index)
{
    const size_t half = static_cast<size_t>(set.bufferSize) * set.sampleSize;
    for (long o = 0; o < set.count; ++o)
    {
        if (set.infos[o].isInput != ASIOFalse)
            continue;
        for (long i = 0; i < set.count; ++i)
        {
            // Output channel c receives the input whose channel number is 1 - c, e.g. output 0
            // gets input 1.
            if (set.infos[i].isInput != ASIOFalse && set.infos[i].channelNum == 1 - set.infos[o].channelNum)
                std::memcpy(set.infos[o].buffers[index], set.infos[i].buffers[index], half);
        }
    }
}
