#pragma once

#include "util/Library.h"

#include <windows.h>

// Joins the calling thread to the multimedia class scheduler's "Pro Audio"
// task at normal task priority for as long as it exists, where the system
// offers the scheduler; without it the thread goes on as it is.
class CProAudioTask
{
public:
    CProAudioTask();
    ~CProAudioTask();

    CProAudioTask(const CProAudioTask&) = delete;
    CProAudioTask& operator=(const CProAudioTask&) = delete;

private:
    typedef BOOL(WINAPI* RevertFunction)(HANDLE task);

    CLibrary m_avrt;
    RevertFunction m_revert = nullptr;
    HANDLE m_task = nullptr;
};
