#pragma once

// A host's user at the driver's control panel: the host calls controlPanel
// on its own thread, and while the modal dialog runs its message loop there,
// a timer on that thread finds the dialog and does one step of the script
// per tick, as a user would, until a step closes it.

#include "AsioInterface.h"

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

// The open dialog, as the script's steps see it.
class PanelDialog
{
public:
    explicit PanelDialog(HWND window) : m_window(window) {}

    HWND Window() const { return m_window; }
    HWND Item(int id) const { return GetDlgItem(m_window, id); }
    std::wstring Text(int id) const;
    std::wstring Caption() const;

    LRESULT SliderMin() const;
    LRESULT SliderMax() const;
    LRESULT SliderPos() const;
    LRESULT SliderTicks() const;
    // Puts the slider at the position and tells the dialog, as a drag does.
    void MoveSlider(int position) const;
    // Presses the arrow key on the slider: the slider tells the dialog itself.
    void PressKeyOnSlider(UINT key) const;

    // Clicks a push button (IDOK, IDCANCEL).
    void Click(int id) const;
    // Closes the dialog with its caption's close box.
    void CloseBox() const;
    // Presses Escape in the dialog.
    void Escape() const;

private:
    HWND m_window;
};

using PanelStep = std::function<void(const PanelDialog& dialog)>;

class PanelScript
{
public:
    // Steps run one per tick once the dialog shows; the last is meant to
    // close it. A dialog still open when the steps ran out is cancelled, and
    // so is any second dialog, so a failing test never hangs.
    explicit PanelScript(std::vector<PanelStep> steps);

    PanelScript(const PanelScript&) = delete;
    PanelScript& operator=(const PanelScript&) = delete;

    // Calls the driver's controlPanel on this thread with the script's
    // timer running, and answers what controlPanel answered.
    ASIOError Run(IASIO* driver);

    bool DialogShown() const { return m_dialog != nullptr; }
    size_t StepsDone() const { return m_stepsDone; }
    bool AllStepsDone() const { return m_stepsDone == m_steps.size(); }
    // The most dialogs of this thread that were open at one time.
    size_t MostDialogsAtOnce() const { return m_mostDialogs; }
    // The script had to close the dialog itself.
    bool ClosedByScript() const { return m_closedByScript; }

private:
    static void CALLBACK OnTimer(HWND window, UINT message, UINT_PTR id, DWORD time);
    void Tick();

    std::vector<PanelStep> m_steps;
    size_t m_stepsDone = 0;
    HWND m_dialog = nullptr;
    size_t m_mostDialogs = 0;
    bool m_inStep = false;
    bool m_closedByScript = false;
    int m_idleTicks = 0;
};

// The dialog windows (class "#32770") of the calling thread.
std::vector<HWND> ThreadDialogs();
