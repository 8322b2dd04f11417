/*
 * Runs the latency dialog for the driver. Run registers the slider's class and shows the modal
 * dialog, passing the panel pointer that DialogProc stores in the window's user data at
 * WM_INITDIALOG. Every later message is routed through that pointer to HandleMessage. InitDialog
 * fills in the build and sample-rate texts and sets the slider from 0 to positions - 1 at the
 * driver's current index. Slider moves and other commands refresh the latency label, and OK saves
 * the slider's position for ChosenPosition.
 */
#include "panel/ControlPanel.h"

#include "DriverIdentity.h"
#include "asio/KsAsioDriver.h"
#include "panel/ControlPanelResources.h"

#include <commctrl.h>

#include <cwchar>

// Starts at the driver's current index, so a cancelled dialog reports the unchanged position.
ControlPanel::ControlPanel(KsAsioDriver* driver, int dialogId, int positions)
    : m_driver(driver), m_dialogId(dialogId), m_positions(positions),
      m_chosenPosition(static_cast<int>(driver->LatencyIndex()))
{
}

INT_PTR ControlPanel::Run(HINSTANCE module, HWND owner)
{
    // The slider's class lives in the common controls, which the host may
    // never have registered; without it the dialog cannot be created.
    INITCOMMONCONTROLSEX classes = {};
    classes.dwSize = sizeof(classes);
    classes.dwICC = ICC_BAR_CLASSES;
    InitCommonControlsEx(&classes);

    return DialogBoxParamW(module, MAKEINTRESOURCEW(m_dialogId), owner, &ControlPanel::DialogProc,
                           reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK ControlPanel::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // lParam is the panel pointer that Run passed to DialogBoxParamW.
    if (message == WM_INITDIALOG)
        SetWindowLongPtrW(window, DWLP_USER, lParam);
    // Messages that come before WM_INITDIALOG (WM_SETFONT) find no panel yet.
    auto* panel = reinterpret_cast<ControlPanel*>(GetWindowLongPtrW(window, DWLP_USER));
    if (panel == nullptr)
        return 0;
    return panel->HandleMessage(window, message, wParam, lParam);
}

LONG ControlPanel::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM /*lParam*/)
{
    switch (message)
    {
    case WM_INITDIALOG:
        InitDialog(window);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam))
        {
        case IDOK:
            // The position is read while the slider still exists; once Run returns, the control is
            // gone.
            m_chosenPosition = static_cast<int>(SendMessageW(m_slider, TBM_GETPOS, 0, 0));
            EndDialog(window, kOk);
            return TRUE;
        case IDCANCEL:
            EndDialog(window, kCancel);
            return TRUE;
        // Any other command also refreshes the label, which costs nothing if the slider did not
        // move.
        default:
            UpdateLatencyText();
            return FALSE;
        }
    case WM_HSCROLL:
        UpdateLatencyText();
        return FALSE;
    default:
        return FALSE;
    }
}

void ControlPanel::InitDialog(HWND window)
{
    m_sampleRateText = GetDlgItem(window, IDC_SAMPLE_RATE_TEXT);
    m_slider = GetDlgItem(window, IDC_LATENCY_SLIDER);
    m_latencyText = GetDlgItem(window, IDC_LATENCY_TEXT);

    SetDlgItemTextW(window, IDC_BUILD_TEXT, kDriverBuildText);

    ASIOSampleRate rate = 0.0;
    m_driver->getSampleRate(&rate);
    wchar_t rateText[16] = {};
    // The rate is truncated to an integer, so 44100.0 shows as 44100.
    std::swprintf(rateText, sizeof(rateText) / sizeof(rateText[0]), L"%d", static_cast<int>(rate));
    SetWindowTextW(m_sampleRateText, rateText);

    // For 8 positions the range is 0 to 7; TRUE redraws the control.
    SendMessageW(m_slider, TBM_SETRANGEMAX, TRUE, m_positions - 1);
    SendMessageW(m_slider, TBM_SETRANGEMIN, TRUE, 0);
    SendMessageW(m_slider, TBM_SETTICFREQ, 1, 0);
    SendMessageW(m_slider, TBM_SETPOS, TRUE, m_driver->LatencyIndex());

    UpdateLatencyText();
}

void ControlPanel::UpdateLatencyText()
{
    const long position = static_cast<long>(SendMessageW(m_slider, TBM_GETPOS, 0, 0));
    const long rate = m_driver->SampleRate();
    const long samples = CDriverSettings::LatencySamplesOf(position, rate);
    // Samples are multiplied by 1000 before dividing; for example, 256 samples at 48000 Hz gives
    // 5.333, shown as "5.3ms".
    const float milliseconds = static_cast<float>(samples * 1000) / static_cast<float>(rate);

    wchar_t text[20] = {};
    std::swprintf(text, sizeof(text) / sizeof(text[0]), L"%.1fms", static_cast<double>(milliseconds));
    SetWindowTextW(m_latencyText, text);
}
