// The control panel as a host's user meets it: what the dialog shows, what
// moving its slider shows, and what OK and Cancel do to the settings, the
// host and the stream.

#include "DriverIdentity.h"
#include "driver/panel/PanelTest.h"

#include <string>

namespace
{
    using ControlPanel = PanelTest;

    // Fixture for the opening test, run with each stored latency index; the Range below gives 0 to
    // 5, one per slider position.
    class OpeningWithStoredIndex : public PanelTest, public ::testing::WithParamInterface<int>
    {
    };
}

TEST_P(OpeningWithStoredIndex, ShowsTheBuildTheRateAndTheLatencyOfTheIndex)
{
    const int index = GetParam();
    // The index is written before the driver is created, and the slider and latency text are then
    // expected at it rather than at the index 3 that an empty settings key gives.
    StoreLatencyIndex(static_cast<DWORD>(index));
    CreateDriver();
    ASSERT_EQ(host->init(nullptr), ASIOTrue);
    RunPanel({[&](const PanelDialog& dialog) {
        EXPECT_EQ(dialog.Caption(), L" ");
        EXPECT_EQ(dialog.Text(kBuildTextId), kDriverBuildText);
        EXPECT_EQ(dialog.Text(kSampleRateTextId), L"44100");
        EXPECT_EQ(dialog.Text(kLatencyTextId), kLatencyTexts[index]);
        EXPECT_EQ(dialog.SliderMin(), 0);
        EXPECT_EQ(dialog.SliderMax(), 5);
        EXPECT_EQ(dialog.SliderTicks(), 6) << "a tick at every position";
        EXPECT_EQ(dialog.SliderPos(), index);
        // The panel is expected to stay above other windows.
        EXPECT_TRUE(GetWindowLongW(dialog.Window(), GWL_EXSTYLE) & WS_EX_TOPMOST);
        dialog.Click(IDCANCEL);
    }});
}

// The empty prefix names the instances by the suite alone; Range(0, 6) runs indices 0 to 5, the
// six slider positions.
INSTANTIATE_TEST_SUITE_P(, OpeningWithStoredIndex, ::testing::Range(0, 6));

TEST_F(ControlPanel, MovingTheSliderShowsTheLatencyOfEachPosition)
{
    CreateDriver();
    std::vector<PanelStep> steps;
    // The last position, 2, puts the slider back at a known place so the key steps below start
    // from it: VK_RIGHT then takes it to 3.
    for (int position : {0, 1, 2, 3, 4, 5, 2})
    {
        // Each move is its own step, so the script runs one per timer tick with the dialog's
        // messages handled in between.
        steps.push_back([position](const PanelDialog& dialog) {
            dialog.MoveSlider(position);
            EXPECT_EQ(dialog.Text(kLatencyTextId), kLatencyTexts[position]) << "position " << position;
        });
    }
    // The slider's own keys: it tells the dialog itself.
    steps.push_back([](const PanelDialog& dialog) {
        dialog.PressKeyOnSlider(VK_RIGHT);
        EXPECT_EQ(dialog.SliderPos(), 3);
        EXPECT_EQ(dialog.Text(kLatencyTextId), kLatencyTexts[3]);
    });
    steps.push_back([](const PanelDialog& dialog) {
        dialog.PressKeyOnSlider(VK_END);
        EXPECT_EQ(dialog.SliderPos(), 5) << "no position beyond the last";
        EXPECT_EQ(dialog.Text(kLatencyTextId), kLatencyTexts[5]);
        // The last step must close the dialog, or RunPanel reports that the script had to.
        dialog.Click(IDCANCEL);
    });
    RunPanel(steps);
}

TEST_F(ControlPanel, OkWithAChangeSavesItTellsTheHostAndLeavesStreamingStopped)
{
    // StartStreaming leaves buffers of 512 samples, stored index 3, with six switches done.
    StartStreaming();
    // Position 1 is 128 samples, since the preferred size is 64 shifted left by the index.
    RunPanel({[](const PanelDialog& dialog) { dialog.MoveSlider(1); },
              [](const PanelDialog& dialog) {
                  EXPECT_EQ(dialog.Text(kLatencyTextId), L"10.0ms");
                  dialog.Click(IDOK);
              }});

    EXPECT_EQ(StoredSetting("SampleRate"), std::optional<DWORD>(44100));
    EXPECT_EQ(StoredSetting("SampleWordSize"), std::optional<DWORD>(3));
    EXPECT_EQ(StoredSetting("Latency"), std::optional<DWORD>(1));
    EXPECT_EQ(PreferredBufferSize(), 128);
    EXPECT_EQ(OutputLatency(), 1591) << "the buffers of 512 samples still exist";
    // Exactly these two messages, in this order, since the panel opened.
    EXPECT_EQ(MessagesSincePanel(), (std::vector<long>{kAsioLatenciesChanged, kAsioResetRequest}));
    // OK with a change leaves the stream stopped; restarting is left to the host's reset.
    ExpectStreamingStopped();

    // The host resets the driver as asked and streams with the new size.
    ASSERT_EQ(host->disposeBuffers(), ASE_OK);
    // With the old buffers gone the latency follows the new preferred size of 128 samples, and
    // buffers built at that size keep it.
    EXPECT_EQ(OutputLatency(), 439);
    ASSERT_EQ(host.CreateBuffers(AllChannels(), PreferredBufferSize()), ASE_OK);
    EXPECT_EQ(OutputLatency(), 439);
    ASSERT_EQ(host->start(), ASE_OK);
    WaitForRunningPins();
    PumpUntilSwitches(6);
    ASSERT_EQ(host->stop(), ASE_OK);
    EXPECT_EQ(host.Record(0).position, 128u);
    // Six switches of 128 samples each: the first at position 128, the sixth at 768.
    EXPECT_EQ(host.Record(5).position, 6u * 128u);
}

TEST_F(ControlPanel, OkWithoutAChangeSavesTheSettingsAndStreamingGoesOn)
{
    StartStreaming();
    // A single step that presses OK at once, with the slider still where the stored index put it.
    RunPanel({[](const PanelDialog& dialog) { dialog.Click(IDOK); }});

    EXPECT_EQ(StoredSetting("SampleRate"), std::optional<DWORD>(44100));
    EXPECT_EQ(StoredSetting("SampleWordSize"), std::optional<DWORD>(3));
    // OK writes all three settings even without a change, with the index still 3.
    EXPECT_EQ(StoredSetting("Latency"), std::optional<DWORD>(3));
    EXPECT_EQ(PreferredBufferSize(), 512);
    // No message, so the host has nothing to reset; the stream is expected to run again without
    // the host calling start.
    EXPECT_TRUE(MessagesSincePanel().empty());
    ExpectStreamingGoesOn();
}

TEST_F(ControlPanel, MovingBackBeforeOkIsNoChange)
{
    StartStreaming();
    // Position 0 in one step, back to 3 in the next: only the slider's place when OK is pressed is
    // compared with the stored index.
    RunPanel({[](const PanelDialog& dialog) { dialog.MoveSlider(0); },
              [](const PanelDialog& dialog) {
                  dialog.MoveSlider(3);
                  dialog.Click(IDOK);
              }});
    EXPECT_EQ(StoredSetting("Latency"), std::optional<DWORD>(3));
    EXPECT_TRUE(MessagesSincePanel().empty());
    ExpectStreamingGoesOn();
}

namespace
{
    // One way of cancelling the dialog, with the name that labels its instance.
    struct CancelCase
    {
        const char* name;
        // A plain function pointer, to which each captureless lambda below converts.
        void (*cancel)(const PanelDialog& dialog);
    };

    const CancelCase kCancelCases[] = {
        {"CancelButton", [](const PanelDialog& dialog) { dialog.Click(IDCANCEL); }},
        {"CloseBox", [](const PanelDialog& dialog) { dialog.CloseBox(); }},
        {"Escape", [](const PanelDialog& dialog) { dialog.Escape(); }},
    };

    // gtest uses PrintTo to show the parameter in its output, so failures name the way of
    // cancelling instead of the struct's bytes.
    void PrintTo(const CancelCase& c, std::ostream* out)
    {
        *out << c.name;
    }

    class CancelledPanel : public PanelTest, public ::testing::WithParamInterface<CancelCase>
    {
    };
}

TEST_P(CancelledPanel, ChangesNothingAndStreamingGoesOn)
{
    const CancelCase& c = GetParam();
    StartStreaming();
    // Position 5 is the largest change, so a Cancel that applied it would show in the stored
    // index, the preferred size and the latency.
    RunPanel({[](const PanelDialog& dialog) { dialog.MoveSlider(5); },
              [&c](const PanelDialog& dialog) {
                  EXPECT_EQ(dialog.Text(kLatencyTextId), L"140.6ms");
                  c.cancel(dialog);
              }});

    // No Latency value at all: the settings key was never written, which also tells Cancel apart
    // from an OK that stored the old index.
    EXPECT_FALSE(StoredSetting("Latency").has_value()) << "Cancel wrote the settings";
    EXPECT_EQ(PreferredBufferSize(), 512);
    EXPECT_EQ(OutputLatency(), 1591);
    EXPECT_TRUE(MessagesSincePanel().empty());
    ExpectStreamingGoesOn();
}

// The lambda names the instances CancelButton, CloseBox and Escape.
INSTANTIATE_TEST_SUITE_P(, CancelledPanel, ::testing::ValuesIn(kCancelCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ControlPanel, SecondCallWhileOpenOpensNoSecondDialog)
{
    StartStreaming();
    // From inside the dialog's loop: the stream is expected stopped while the panel is open, and a
    // second controlPanel call succeeds with still one dialog and the stream still stopped.
    RunPanel({[&](const PanelDialog&) {
                  EXPECT_EQ(PinState(CaptureInstance()), KSSTATE_STOP) << "the stream runs beside the panel";
                  EXPECT_EQ(host->controlPanel(), ASE_SUCCESS);
                  EXPECT_EQ(ThreadDialogs().size(), 1u);
                  EXPECT_EQ(PinState(CaptureInstance()), KSSTATE_STOP) << "the second call restarted the stream";
              },
              [](const PanelDialog& dialog) {
                  // A tick later, in case the second call left a dialog for the script to find.
                  EXPECT_EQ(ThreadDialogs().size(), 1u);
                  dialog.Click(IDCANCEL);
              }});
    // The first panel decides: it changed nothing, so streaming goes on.
    ExpectStreamingGoesOn();
}

TEST_F(ControlPanel, ChangeBeforeTheHostHasBuffersIsSavedWithoutTellingIt)
{
    CreateDriver();
    // Initialized, but no buffers were created, so there is no stream and no buffer size for the
    // host to change.
    ASSERT_EQ(host->init(nullptr), ASIOTrue);
    RunPanel({[](const PanelDialog& dialog) {
        dialog.MoveSlider(2);
        dialog.Click(IDOK);
    }});
    EXPECT_EQ(StoredSetting("Latency"), std::optional<DWORD>(2));
    EXPECT_EQ(PreferredBufferSize(), 256);
    // 823 is the latency for the new preferred size of 256 samples while no buffers exist.
    EXPECT_EQ(OutputLatency(), 823);
    // host.Messages rather than MessagesSincePanel: the host got no message at all, before or
    // since the panel.
    EXPECT_TRUE(host.Messages().empty());
}

TEST_F(ControlPanel, DialogIsModalToTheHostsWindow)
{
    // The host's window, passed to init below as the window handle.
    const HWND hostWindow = CreateWindowExW(0, L"STATIC", L"Host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300,
                                            200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hostWindow, nullptr);
    CreateDriver();
    ASSERT_EQ(host->init(hostWindow), ASIOTrue);
    RunPanel({[&](const PanelDialog& dialog) {
        EXPECT_EQ(GetWindow(dialog.Window(), GW_OWNER), hostWindow);
        EXPECT_FALSE(IsWindowEnabled(hostWindow)) << "the host's window takes input beside the panel";
        dialog.Click(IDCANCEL);
    }});
    // Closing the modal dialog enables its owner again.
    EXPECT_TRUE(IsWindowEnabled(hostWindow));
    DestroyWindow(hostWindow);
}

// ---- A size chosen in the panel, and buffers that are already there ----

namespace
{
    class ChangedSizeWithOldBuffers : public PanelTest, public ::testing::WithParamInterface<int>
    {
    };
}

TEST_P(ChangedSizeWithOldBuffers, StartStreamsTheSizeTheBuffersWereBuiltWith)
{
    const int index = GetParam();
    // Pending completion: packets complete only when the test pumps them, as in StartStreaming.
    device->SetStreamCompletion(SimCompletion::Pending);
    CreateStreamingDriver(512);
    RunPanel({[index](const PanelDialog& dialog) {
        dialog.MoveSlider(index);
        dialog.Click(IDOK);
    }});
    // 64 shifted by the index: 64 for index 0 and 2048 for index 5, against buffers of 512.
    ASSERT_EQ(PreferredBufferSize(), 64L << index);

    // A host that starts again without building new buffers: every packet
    // and every switch still has the 512 samples its buffers hold.
    host.CopyInputsSwapped(true);
    ASSERT_EQ(host->start(), ASE_OK);
    WaitForRunningPins();
    // Three primed switches, then nine more, each from a completed pair of packets; those nine
    // render the packets checked below.
    PumpUntilSwitches(3 + 9);
    ASSERT_EQ(host->stop(), ASE_OK);
    WaitForStoppedPins();
    // Each switch advances by 512, the size of the buffers, not the 64 or 2048 the panel chose.
    for (long i = 0; i < 12; ++i)
        EXPECT_EQ(host.Record(i).position, static_cast<uint64_t>(512 * (i + 1))) << "switch " << i;
    const std::vector<BYTE> rendered = device->Instance(RenderInstance()).rendered;
    // Nine packets of 3072 bytes each: 512 samples of 3 bytes on two channels.
    EXPECT_EQ(rendered.size(), 9u * 3072u);
    ExpectSwappedLoopback(rendered, 512, 3, {0, 1}, 9);
}

// Smaller and larger than the buffers; larger would overrun them.
INSTANTIATE_TEST_SUITE_P(, ChangedSizeWithOldBuffers, ::testing::Values(0, 5));
