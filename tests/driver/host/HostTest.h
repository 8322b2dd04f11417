#pragma once

// The fixture of the host tests: a fresh simulated device inside the test-host
// DLL, the driver's settings in a private HKEY_CURRENT_USER, and a host. After
// every test the driver is gone, the library can unload, the device holds no
// handle and no request, saw nothing malformed, and the process holds no more
// handles than before.

#include "driver/host/AsioTestHost.h"
#include "driver/support/ProcessHandles.h"
#include "driver/support/UserRegistrySandbox.h"
#include "simulated-devices/ks-device/SimulatedKsDevice.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// The device's interface path as Windows names the interface of a USB audio
// function: the driver's prefix, then the instance and the class.
extern const wchar_t kDevicePath[];

// One USB audio filter with a capture pin (id 0) and a render pin (id 1),
// its interface in KSCATEGORY_AUDIO with capture and render aliases, as the
// device's audio function shows itself.
void AddUsbAudioFilter(SimulatedKsDevice& device, const std::wstring& path, const SimKsPin& capture,
                       const SimKsPin& render);

// Long enough never to be reached by a test that does not wait for it.
constexpr DWORD kGenerousWait = 10000;

// One whole streaming run, before any test counts handles, so that what wine
// and the libraries set up once per process is not taken for a leak.
void WarmUpWithOneStream(SimCompletion completion, long bufferSize,
                         const std::function<void(AsioTestHost&)>& whileStreaming);

class HostTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    void AddDeviceFilter(const std::wstring& path, const SimKsPin& capture = SimKs::CapturePin(),
                         const SimKsPin& render = SimKs::RenderPin());

    // Creates the driver and answers init; settings are read now.
    void CreateDriver();
    // Creates the driver, inits it and creates buffers for both inputs and
    // both outputs.
    void CreateStreamingDriver(long bufferSize = 512, const HostCallbackStyle& style = HostCallbackStyle());
    static std::vector<ChannelRequest> AllChannels();

    // The driver's open pins on the device (null when not open).
    HANDLE CapturePin() const;
    HANDLE RenderPin() const;
    int CaptureInstance() const;
    int RenderInstance() const;
    KSSTATE PinState(int instance) const;

    // Nothing of a refused or disposed request is left: no open pin, no
    // callbacks to start with, no active channel.
    void ExpectNoBuffers();

    // Waits until the streaming thread has primed the ring and both pins run.
    void WaitForRunningPins();
    // Completes packet pairs one by one on a Pending device until the host
    // has seen this many switches since start.
    void PumpUntilSwitches(long switches);
    // Waits until the device holds no request and both pins have stopped.
    void WaitForStoppedPins();

    long PairsCompleted() const { return m_pairsCompleted; }

    UserRegistrySandbox registry;
    SimulatedKsDevice* device = nullptr;
    AsioTestHost host;

private:
    int OpenInstance(ULONG pinId) const;

    std::vector<ULONG_PTR> m_handlesBefore;
    long m_pairsCompleted = 0;
};

// A driver that found the device.
class InitializedDriver : public HostTest
{
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        AddDeviceFilter(kDevicePath);
        CreateDriver();
        ASSERT_EQ(host->init(nullptr), ASIOTrue);
    }
};

// The bytes the device received after the three primed packets of silence,
// when the host copied input channel c to output channel 1 - c of every
// packet: frame f of render packet k + 3 carries capture packet k's frame f
// with its two channels swapped (only the output channels named).
void ExpectSwappedLoopback(const std::vector<BYTE>& rendered, long bufferSize, long sampleSize,
                           const std::vector<long>& outputChannels, long minimumPackets);
