/*
 * Shared machinery for the host tests: a global environment that runs one full stream before any
 * test, and a fixture whose SetUp records the process's handles and creates the simulated device.
 * Its TearDown checks that the driver, the device and the handles were all released. Helpers find
 * the driver's open pins, drive a pending device one packet pair at a time, and check rendered
 * loopback bytes. The pin helpers read the device's instance list, so they only mean something
 * while the device exists, and PumpUntilSwitches counts pairs from the last WaitForRunningPins.
 */
#include "driver/host/HostTest.h"

#include "ks/KsGuids.h"

#include <algorithm>

const wchar_t kDevicePath[] =
    L"\\\\?\\usb#vid_2b7e&pid_0a41&mi_00#7&2f1c3b4&0&0000#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\global";

namespace
{
    // The first test pays for what wine and the libraries set up once per
    // process (the timer, the scheduler's library, thread pools): a whole
    // streaming run before any handle is counted.
    class WarmUp : public ::testing::Environment
    {
    public:
        // Runs once before the first test: one stream with immediate completions and 64-frame
        // buffers that waits for ten switches, and gtest owns the environment registered below.
        void SetUp() override
        {
            WarmUpWithOneStream(SimCompletion::Asap, 64,
                                [](AsioTestHost& host) { host.WaitForSwitches(10, kGenerousWait); });
        }
    };

    // The registration runs during static initialisation, so the environment is in place before
    // gtest runs any test.
    const auto* const s_warmUp = ::testing::AddGlobalTestEnvironment(new WarmUp);
}

void WarmUpWithOneStream(SimCompletion completion, long bufferSize, const std::function<void(AsioTestHost&)>& whileStreaming)
{
    // An incomplete simulation host, or a device that cannot be created, ends the warm-up without
    // any failure; HostTest::SetUp asserts both conditions for each test.
    if (!SimHost().IsComplete())
        return;
    // The sandbox lives until the function returns, so the warm-up's driver reads and writes the
    // same kind of private settings a test does.
    UserRegistrySandbox registry;
    SimulatedKsDevice* device = SimHost().CreateDevice();
    if (device == nullptr)
        return;
    SimHost().SetTimeouts(kGenerousWait, kGenerousWait);
    device->SetStreamCompletion(completion);
    {
        // The inner scope destroys the host, and the driver with it, before DestroyDevice removes
        // the device the driver's handles refer to.
        AsioTestHost host;
        AddUsbAudioFilter(*device, kDevicePath, SimKs::CapturePin(), SimKs::RenderPin());
        // Each step runs only if the previous one succeeded; a failure skips streaming, yet the
        // host is still destroyed and the device still removed.
        if (host.CreateDriver() && host->init(nullptr) == ASIOTrue &&
            host.CreateBuffers({{true, 0}, {false, 0}}, bufferSize) == ASE_OK && host->start() == ASE_OK)
        {
            whileStreaming(host);
            host->stop();
            host->disposeBuffers();
        }
    }
    SimHost().DestroyDevice();
}

void HostTest::SetUp()
{
    ASSERT_TRUE(SimHost().IsComplete());
    // Taken before the device is created, so anything the device or driver opens later counts as
    // new and must be gone by the end of TearDown.
    m_handlesBefore = ListProcessHandles();
    device = SimHost().CreateDevice();
    ASSERT_NE(device, nullptr) << "a device of an earlier test is still there";
    SimHost().SetTimeouts(kGenerousWait, kGenerousWait);
}

void HostTest::TearDown()
{
    // A switch held blocked is released before ReleaseDriver, so dropping the driver does not meet
    // a switch still waiting.
    if (host.IsBlocked())
        host.ReleaseBlockedSwitch();
    // A count of zero after the host's release shows no other reference to the driver was left
    // behind.
    EXPECT_EQ(host.ReleaseDriver(), 0u) << "the host held the only reference";
    // Checked after the release, when S_OK means the DLL reports nothing of the driver alive.
    EXPECT_EQ(SimHost().DllCanUnloadNow(), S_OK) << "something of the driver is still alive";
    if (device != nullptr)
    {
        // These run before DestroyDevice, while the device's counters still describe what the
        // driver left.
        EXPECT_EQ(device->OpenHandles(), 0u) << "a device handle was left open";
        EXPECT_EQ(device->RequestsInFlight(), 0u) << "a request was left with the device";
        for (const std::string& misuse : device->Misuse())
            ADD_FAILURE() << "device misuse: " << misuse;
        SimHost().DestroyDevice();
        device = nullptr;
    }
    // The system may take a moment to let go of what an ended thread held.
    std::vector<ULONG_PTR> now;
    // The lambda stores each fresh list in now, so the count and the message below use the last
    // list read; after 1000 ms the wait gives up and the EXPECT reports the new handles.
    WaitUntil([&] { return (now = ListProcessHandles()).size() <= m_handlesBefore.size(); }, 1000);
    EXPECT_EQ(now.size(), m_handlesBefore.size())
        << "handles of the process left open: " << DescribeNewHandles(m_handlesBefore, now);
}

void AddUsbAudioFilter(SimulatedKsDevice& device, const std::wstring& path, const SimKsPin& capture,
                       const SimKsPin& render)
{
    SimKs::AddUsbAudioFunction(device.Config(), path, capture, render);
}

void HostTest::AddDeviceFilter(const std::wstring& path, const SimKsPin& capture, const SimKsPin& render)
{
    AddUsbAudioFilter(*device, path, capture, render);
}

void HostTest::CreateDriver()
{
    ASSERT_TRUE(host.CreateDriver());
}

void HostTest::CreateStreamingDriver(long bufferSize, const HostCallbackStyle& style)
{
    // A test that added its own filter keeps it; otherwise the default path gets the default
    // capture and render pins.
    if (device->Config().interfaces.empty())
        AddDeviceFilter(kDevicePath);
    ASSERT_TRUE(host.CreateDriver());
    ASSERT_EQ(host->init(nullptr), ASIOTrue);
    ASSERT_EQ(host.CreateBuffers(AllChannels(), bufferSize, style), ASE_OK);
}

std::vector<ChannelRequest> HostTest::AllChannels()
{
    return {{true, 0}, {true, 1}, {false, 0}, {false, 1}};
}

// Returns the id of the first open instance of that pin id, or -1 when none is open; closed
// instances still in the list are skipped.
int HostTest::OpenInstance(ULONG pinId) const
{
    for (const SimKsPinInstance& instance : device->Instances())
    {
        if (instance.open && instance.pinId == pinId)
            return instance.id;
    }
    return -1;
}

int HostTest::CaptureInstance() const
{
    // Pin ids 0 and 1 follow the filter layout that AddUsbAudioFilter builds.
    return OpenInstance(0);
}

int HostTest::RenderInstance() const
{
    return OpenInstance(1);
}

HANDLE HostTest::CapturePin() const
{
    return device->PinHandle(CaptureInstance());
}

HANDLE HostTest::RenderPin() const
{
    return device->PinHandle(RenderInstance());
}

KSSTATE HostTest::PinState(int instance) const
{
    return device->Instance(instance).state;
}

void HostTest::ExpectNoBuffers()
{
    EXPECT_EQ(CapturePin(), nullptr) << "the capture pin was left open";
    EXPECT_EQ(RenderPin(), nullptr) << "the render pin was left open";
    // ASE_NotPresent from start shows that the disposed buffers took the callbacks with them.
    EXPECT_EQ(host->start(), ASE_NotPresent) << "callbacks were kept";
    // Channels 0 and 1 in both directions are the four channels AllChannels asks for.
    for (long channel = 0; channel < 2; ++channel)
    {
        for (ASIOBool input : {ASIOFalse, ASIOTrue})
        {
            ASIOChannelInfo info = {};
            info.channel = channel;
            info.isInput = input;
            ASSERT_EQ(host->getChannelInfo(&info), ASE_OK);
            EXPECT_EQ(info.isActive, ASIOFalse) << info.name << " is still active";
        }
    }
}

void HostTest::WaitForRunningPins()
{
    // Resetting here makes PumpUntilSwitches count pairs from this start of streaming; between
    // pumping calls the count is kept.
    m_pairsCompleted = 0;
    const int capture = CaptureInstance();
    const int render = RenderInstance();
    ASSERT_TRUE(WaitUntil([&] { return PinState(capture) == KSSTATE_RUN && PinState(render) == KSSTATE_RUN; },
                          kGenerousWait))
        << "the pins never ran";
}

void HostTest::PumpUntilSwitches(long switches)
{
    const HANDLE capture = CapturePin();
    const HANDLE render = RenderPin();
    const int captureInstance = CaptureInstance();
    const int renderInstance = RenderInstance();
    // Pairs needed are three fewer than switches: 10 switches need 7 completed pairs. With 3
    // switches or fewer, nothing is completed and only the switch count is waited for.
    const long pairsNeeded = switches - 3;
    const bool pumped = WaitUntil(
        [&] {
            if (m_pairsCompleted >= pairsNeeded)
                return true;
            // Only as many packets as both pins have queued can be completed in step, capped at
            // the pairs still missing. With 5 capture and 3 render packets queued and 2 pairs
            // missing, 2 are completed on each pin.
            const ULONG queued =
                std::min(device->Instance(captureInstance).queued, device->Instance(renderInstance).queued);
            if (queued == 0)
                return false;
            const ULONG count = std::min<ULONG>(queued, static_cast<ULONG>(pairsNeeded - m_pairsCompleted));
            EXPECT_EQ(device->CompleteStreamRequests(capture, count), count);
            EXPECT_EQ(device->CompleteStreamRequests(render, count), count);
            m_pairsCompleted += static_cast<long>(count);
            // The member keeps its value after return, so a later call with a higher target
            // completes only the difference.
            return m_pairsCompleted >= pairsNeeded;
        },
        kGenerousWait);
    ASSERT_TRUE(pumped) << "the driver stopped taking packets after " << m_pairsCompleted << " pairs";
    ASSERT_TRUE(host.WaitForSwitches(switches, kGenerousWait)) << "only " << host.Switches() << " switches";
}

void HostTest::WaitForStoppedPins()
{
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (const SimKsPinInstance& instance : device->Instances())
            {
                // Closed instances are ignored; each open one must be stopped and hold no queued
                // packet, and then the device must have no request in flight.
                if (instance.open && (instance.state != KSSTATE_STOP || instance.queued != 0))
                    return false;
            }
            return device->RequestsInFlight() == 0;
        },
        kGenerousWait))
        << "the pins were left streaming";
}

void ExpectSwappedLoopback(const std::vector<BYTE>& rendered, long bufferSize, long sampleSize,
                           const std::vector<long>& outputChannels, long minimumPackets)
{
    // Each frame holds two channels. With 3-byte samples and 512 frames, a frame is 6 bytes and a
    // packet 3072 bytes, so the first 9216 bytes must be zero.
    const size_t frame = 2 * static_cast<size_t>(sampleSize);
    const size_t packet = frame * bufferSize;
    ASSERT_EQ(rendered.size() % packet, 0u) << "a partial packet was rendered";
    const size_t packets = rendered.size() / packet;
    ASSERT_GE(packets, static_cast<size_t>(minimumPackets));

    for (size_t i = 0; i < 3 * packet; ++i)
        ASSERT_EQ(rendered[i], 0) << "the primed packets carry silence; byte " << i;

    for (size_t k = 3; k < packets; ++k)
    {
        const size_t captured = (k - 3) * packet;
        for (size_t f = 0; f < static_cast<size_t>(bufferSize); ++f)
        {
            for (long channel = 0; channel < 2; ++channel)
            {
                const bool written =
                    std::find(outputChannels.begin(), outputChannels.end(), channel) != outputChannels.end();
                for (long b = 0; b < sampleSize; ++b)
                {
                    // Render packet k carries capture packet k - 3 with its channels swapped. For
                    // k = 3, frame 0, channel 0, byte 0, at is 9216 and source is 3, the first
                    // byte of capture channel 1. Channels not named in outputChannels must stay
                    // silent.
                    const size_t at = k * packet + f * frame + channel * sampleSize + b;
                    const size_t source = captured + f * frame + (1 - channel) * sampleSize + b;
                    const BYTE expected = written ? SimulatedKsDevice::CapturePattern(source) : 0;
                    ASSERT_EQ(rendered[at], expected)
                        << "packet " << k << " frame " << f << " channel " << channel << " byte " << b;
                }
            }
        }
    }
}
