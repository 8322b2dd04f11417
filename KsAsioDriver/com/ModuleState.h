#pragma once

#include <windows.h>

// What the library as a whole keeps: its instance handle, how many COM
// objects are alive, how often a host locked the server and how many of the
// library's own threads still run its code. The counts may change on any
// thread, so they change only with interlocked operations.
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

    void AddRunningThread();
    void RemoveRunningThread();
    LONG RunningThreads();
}
