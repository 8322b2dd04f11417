#include "driver/panel/PanelTest.h"

#include "DriverIdentity.h"
#include "driver/support/RegistryProbe.h"

#include <set>

const wchar_t* const kLatencyTexts[6] = {L"5.6ms", L"10.0ms", L"18.7ms", L"36.1ms", L"70.9ms", L"140.6ms"};

namespace
{
    const std::string kSettingsKey = std::string(kSettingsBasePath) + "SiskinPanelTests.exe";

    // The first dialog of a process sets up what the window system keeps for
    // good (fonts, the common controls, the display connection), and the
    // first stream a panel stops and starts again sets up what the driver's
    // threads keep: one such round before any handle is counted.
    class PanelWarmUp : public ::testing::Environment
    {
    public:
        void SetUp() override
        {
            WarmUpWithOneStream(SimCompletion::Pending, 512, [](AsioTestHost& host) {
                host.WaitForSwitches(3, kGenerousWait);
                PanelScript script({[](const PanelDialog& dialog) { dialog.Click(IDCANCEL); }});
                script.Run(host.Driver());
                host.WaitForSwitches(6, kGenerousWait);
            });
        }
    };

    const auto* const s_panelWarmUp = ::testing::AddGlobalTestEnvironment(new PanelWarmUp);
}

void PanelTest::SetUp()
{
    HostTest::SetUp();
    AddDeviceFilter(kDevicePath);
}

void PanelTest::RunPanel(std::vector<PanelStep> steps)
{
    m_messagesBefore = host.Messages().size();
    PanelScript script(std::move(steps));
    EXPECT_EQ(script.Run(host.Driver()), ASE_SUCCESS);
    EXPECT_TRUE(script.DialogShown()) << "no dialog came up";
    EXPECT_TRUE(script.AllStepsDone()) << "the dialog closed after " << script.StepsDone() << " steps";
    EXPECT_FALSE(script.ClosedByScript()) << "the last step did not close the dialog";
    EXPECT_EQ(script.MostDialogsAtOnce(), 1u);
    EXPECT_TRUE(ThreadDialogs().empty()) << "a dialog outlived controlPanel";
}

std::optional<DWORD> PanelTest::StoredSetting(const char* name) const
{
    return ReadDword(HKEY_CURRENT_USER, kSettingsKey, name);
}

void PanelTest::StoreLatencyIndex(DWORD index) const
{
    CreateKey(HKEY_CURRENT_USER, kSettingsKey);
    WriteValue(HKEY_CURRENT_USER, kSettingsKey, "Latency", REG_DWORD, &index, sizeof(index));
}

long PanelTest::PreferredBufferSize()
{
    long minimum = 0, maximum = 0, preferred = 0, granularity = 0;
    EXPECT_EQ(host->getBufferSize(&minimum, &maximum, &preferred, &granularity), ASE_OK);
    return preferred;
}

long PanelTest::OutputLatency()
{
    long input = 0, output = 0;
    EXPECT_EQ(host->getLatencies(&input, &output), ASE_OK);
    EXPECT_EQ(input, output);
    return output;
}

void PanelTest::StartStreaming()
{
    // The test completes the packets: the device then needs no thread of
    // its own, whose start and end would leave the process's handle count
    // to chance.
    device->SetStreamCompletion(SimCompletion::Pending);
    CreateStreamingDriver(512);
    ASSERT_EQ(host->start(), ASE_OK);
    WaitForRunningPins();
    PumpUntilSwitches(6);
    // No switch comes now until the test completes more packets.
    host.ResetLog();
}

void PanelTest::ExpectStreamingStopped()
{
    EXPECT_EQ(host.Switches(), 0) << "the stream was started again";
    EXPECT_EQ(PinState(CaptureInstance()), KSSTATE_STOP);
    EXPECT_EQ(PinState(RenderInstance()), KSSTATE_STOP);
    EXPECT_EQ(device->RequestsInFlight(), 0u);
}

void PanelTest::ExpectStreamingGoesOn()
{
    // A new run: three primed switches, then one per completed pair, all
    // on one thread and counted from the start again.
    WaitForRunningPins();
    PumpUntilSwitches(6);
    std::set<DWORD> threads;
    for (long i = 0; i < 6; ++i)
    {
        threads.insert(host.Record(i).threadId);
        EXPECT_EQ(host.Record(i).position, static_cast<uint64_t>(512 * (i + 1))) << "switch " << i;
    }
    EXPECT_EQ(threads.size(), 1u) << "more than one streaming thread";
    ASSERT_EQ(host->stop(), ASE_OK);
    WaitForStoppedPins();
}

std::vector<long> PanelTest::MessagesSincePanel() const
{
    const std::vector<long> all = host.Messages();
    return std::vector<long>(all.begin() + std::min(m_messagesBefore, all.size()), all.end());
}
