#pragma once

#include <windows.h>

// Keeps this library in memory for a thread that runs its code: the library
// reports itself busy to DllCanUnloadNow and the loader holds one more
// reference, until the thread gives both back as its very last act. Taken by
// the thread that creates the other one, so there is no moment in which the
// new thread runs the library's code without a hold.
class CModuleHold
{
public:
    CModuleHold() = default;
    ~CModuleHold();

    CModuleHold(CModuleHold&& other) noexcept : m_module(other.m_module) { other.m_module = nullptr; }
    CModuleHold(const CModuleHold&) = delete;
    CModuleHold& operator=(const CModuleHold&) = delete;
    CModuleHold& operator=(CModuleHold&&) = delete;

    // False when the loader would not give a reference.
    bool Acquire();

    // Hands the hold to the calling thread and ends that thread: the
    // library's busy count first, then the loader reference together with
    // the thread's exit, so no instruction of the library runs after the
    // library may go. Never returns.
    [[noreturn]] void ReleaseAndExitThread(DWORD exitCode);

private:
    HMODULE m_module = nullptr;
};
