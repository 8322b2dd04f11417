/*
 * Drives the driver's modal control panel from inside its own message loop. Run starts a thread
 * timer and calls controlPanel, and each WM_TIMER the dialog's loop dispatches reaches Tick
 * through OnTimer and the thread-local pointer to the running script. Tick adopts the first dialog
 * it finds and cancels any other. It waits for that dialog to show, then runs one step per tick,
 * and cancels the dialog itself if it stays hidden, or stays open after the last step, for too
 * long. PanelDialog wraps the window for the steps, sending the messages a user's input would.
 */
#include "driver/panel/PanelScript.h"

#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>

namespace
{
    // At 10 ms a tick, a dialog may stay hidden for about 5 seconds (500 ticks) and stay open
    // after the last step for about half a second (50 ticks).
    constexpr UINT kTickMs = 10;
    // How long a dialog may take to show, and to close after the last step,
    // before the script gives up on it.
    constexpr int kShowTicks = 500;
    constexpr int kCloseTicks = 50;

    // Thread-local because the timer callback is static and the timer fires only on the thread
    // that set it; it is null outside Run, so a stray tick does nothing.
    thread_local PanelScript* s_running = nullptr;

    BOOL CALLBACK CollectDialog(HWND window, LPARAM found)
    {
        wchar_t className[16] = {};
        GetClassNameW(window, className, 16);
        // #32770 is the window class of dialog boxes; the thread's other windows are skipped.
        if (wcscmp(className, L"#32770") == 0)
            reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
        return TRUE;
    }

    std::wstring WindowText(HWND window)
    {
        wchar_t text[256] = {};
        // Text beyond 255 characters is cut off.
        GetWindowTextW(window, text, 256);
        return text;
    }
}

std::vector<HWND> ThreadDialogs()
{
    std::vector<HWND> found;
    EnumThreadWindows(GetCurrentThreadId(), &CollectDialog, reinterpret_cast<LPARAM>(&found));
    return found;
}

std::wstring PanelDialog::Text(int id) const
{
    wchar_t text[256] = {};
    GetDlgItemTextW(m_window, id, text, 256);
    return text;
}

std::wstring PanelDialog::Caption() const
{
    return WindowText(m_window);
}

LRESULT PanelDialog::SliderMin() const
{
    return SendMessageW(Item(1001), TBM_GETRANGEMIN, 0, 0);
}

LRESULT PanelDialog::SliderMax() const
{
    return SendMessageW(Item(1001), TBM_GETRANGEMAX, 0, 0);
}

LRESULT PanelDialog::SliderPos() const
{
    return SendMessageW(Item(1001), TBM_GETPOS, 0, 0);
}

LRESULT PanelDialog::SliderTicks() const
{
    return SendMessageW(Item(1001), TBM_GETNUMTICS, 0, 0);
}

void PanelDialog::MoveSlider(int position) const
{
    const HWND slider = Item(1001);
    SendMessageW(slider, TBM_SETPOS, TRUE, position);
    // TBM_SETPOS does not notify the parent, so the dialog is sent the WM_HSCROLL that a finished
    // drag sends.
    SendMessageW(m_window, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, position), reinterpret_cast<LPARAM>(slider));
}

void PanelDialog::PressKeyOnSlider(UINT key) const
{
    const HWND slider = Item(1001);
    // Sent straight to the slider, which moves itself and notifies the dialog on its own.
    SendMessageW(slider, WM_KEYDOWN, key, 0);
    SendMessageW(slider, WM_KEYUP, key, 0);
}

void PanelDialog::Click(int id) const
{
    SendMessageW(Item(id), BM_CLICK, 0, 0);
}

void PanelDialog::CloseBox() const
{
    SendMessageW(m_window, WM_SYSCOMMAND, SC_CLOSE, 0);
}

void PanelDialog::Escape() const
{
    // Through the dialog's own message loop, which turns Escape into Cancel.
    const HWND target = GetFocus() != nullptr ? GetFocus() : m_window;
    // Posted, not sent, so the dialog's loop sees the key before it is dispatched.
    PostMessageW(target, WM_KEYDOWN, VK_ESCAPE, 0);
    PostMessageW(target, WM_KEYUP, VK_ESCAPE, 0);
}

PanelScript::PanelScript(std::vector<PanelStep> steps) : m_steps(std::move(steps))
{
}

ASIOError PanelScript::Run(IASIO* driver)
{
    s_running = this;
    // A null window ties the timer to this thread's queue, so whichever loop runs here dispatches
    // its ticks, during controlPanel the dialog's.
    const UINT_PTR timer = SetTimer(nullptr, 0, kTickMs, &PanelScript::OnTimer);
    EXPECT_NE(timer, 0u) << "no timer for the script";
    const ASIOError result = driver->controlPanel();
    KillTimer(nullptr, timer);
    s_running = nullptr;

    // A tick that was due when the dialog ended must not reach a later test.
    MSG message;
    while (PeekMessageW(&message, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE))
    {
    }
    return result;
}

void CALLBACK PanelScript::OnTimer(HWND, UINT, UINT_PTR, DWORD)
{
    if (s_running != nullptr)
        s_running->Tick();
}

void PanelScript::Tick()
{
    const std::vector<HWND> dialogs = ThreadDialogs();
    m_mostDialogs = std::max(m_mostDialogs, dialogs.size());
    if (m_dialog == nullptr && !dialogs.empty())
        m_dialog = dialogs.front();
    // A second dialog is cancelled at once, so that its loop ends.
    for (HWND dialog : dialogs)
    {
        if (dialog != m_dialog)
            EndDialog(dialog, IDCANCEL);
    }
    // m_inStep keeps a tick dispatched by a message loop inside a step from starting the next
    // step; once the script has ended the dialog, ticks only watch for further dialogs.
    if (m_inStep || m_dialog == nullptr || m_closedByScript)
        return;

    if (!IsWindowVisible(m_dialog))
    {
        // m_idleTicks counts hidden ticks before the first step and idle ticks after the last;
        // each step resets it.
        if (++m_idleTicks > kShowTicks)
        {
            ADD_FAILURE() << "the dialog was created but never shown";
            m_closedByScript = true;
            EndDialog(m_dialog, IDCANCEL);
        }
        return;
    }
    if (m_stepsDone < m_steps.size())
    {
        m_inStep = true;
        // The index advances before the step runs, so StepsDone counts a step that closes the
        // dialog.
        m_steps[m_stepsDone++](PanelDialog(m_dialog));
        m_inStep = false;
        m_idleTicks = 0;
        return;
    }
    // A dialog still open 50 ticks after the last step is cancelled and marked as closed by the
    // script.
    if (++m_idleTicks > kCloseTicks)
    {
        m_closedByScript = true;
        EndDialog(m_dialog, IDCANCEL);
    }
}
