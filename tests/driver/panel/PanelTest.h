#pragma once

// The fixture of the control panel tests: the host tests' fixture (a fresh
// simulated device, a private HKEY_CURRENT_USER, nothing left open after the
// test) with a host that opens the panel on its own thread and works the
// dialog through a script.

#include "driver/host/HostTest.h"
#include "driver/panel/PanelScript.h"

#include <optional>
#include <string>
#include <vector>

// The dialog's items.
constexpr int kSliderId = 1001;
constexpr int kBannerId = 1002;
constexpr int kLatencyTextId = 1003;
constexpr int kSampleRateTextId = 1005;
constexpr int kBuildTextId = 1023;

// The latency text of each slider position at 44100 Hz.
extern const wchar_t* const kLatencyTexts[6];

class PanelTest : public HostTest
{
protected:
    void SetUp() override;

    // Opens the panel from the host's thread and works it with the steps;
    // the dialog must show, take every step and be closed by the last one.
    void RunPanel(std::vector<PanelStep> steps);

    // The per-host settings as stored now.
    std::optional<DWORD> StoredSetting(const char* name) const;
    void StoreLatencyIndex(DWORD index) const;

    long PreferredBufferSize();
    long OutputLatency();

    // Creates buffers of 512 samples and streams six switches; the log of
    // switches then starts afresh.
    void StartStreaming();
    // No switch came since, both pins stopped and hold nothing.
    void ExpectStreamingStopped();
    // A new run streams, on one thread, with both pins running.
    void ExpectStreamingGoesOn();
    // Messages the host got since the panel was opened.
    std::vector<long> MessagesSincePanel() const;

private:
    size_t m_messagesBefore = 0;
};
