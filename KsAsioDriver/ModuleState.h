#pragma once

#include <windows.h>

// What the library as a whole keeps: its instance handle, how many COM
// objects are alive and how often a host locked the server. The counts may
// change on any host thread, so they change only with interlocked operations.
namespace ModuleState
{
    void SetInstance(HINSTANCE instance);
    HINSTANCE Instance();

    void AddLiveObject();
    void RemoveLiveObject();
    LONG LiveObjects();

    void Lock();
    void Unlock();
    LONG ServerLocks();
}
