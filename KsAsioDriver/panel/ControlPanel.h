#pragma once

#include <windows.h>

class KsAsioDriver;

// The driver's only user interface: a modal dialog on the host's thread that
// shows the build and the sample rate and offers the latency index as a
// slider, each position shown as the latency it gives. The panel changes
// nothing itself; controlPanel applies what the user chose on OK.
class ControlPanel
{
public:
    // What the dialog ended with; anything else means it never came up.
    static constexpr INT_PTR kOk = 1;
    static constexpr INT_PTR kCancel = 2;

    ControlPanel(KsAsioDriver* driver, int dialogId, int positions);
    virtual ~ControlPanel() = default;

    ControlPanel(const ControlPanel&) = delete;
    ControlPanel& operator=(const ControlPanel&) = delete;

    // Shows the dialog owned by the host's window until the user closes it.
    INT_PTR Run(HINSTANCE module, HWND owner);
    // The slider's position when OK was pressed.
    int ChosenPosition() const { return m_chosenPosition; }

    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    virtual LONG HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // Shows the latency of the slider's position, as getLatencies would
    // report it for that latency index.
    void UpdateLatencyText();

private:
    void InitDialog(HWND window);

    KsAsioDriver* m_driver;
    HWND m_sampleRateText = nullptr;
    HWND m_slider = nullptr;
    HWND m_latencyText = nullptr;
    int m_dialogId;
    int m_positions;
    int m_chosenPosition;
};
