/*
 * Keeps the library-wide instance handle and three counters in file-local variables, each counter
 * changed only by interlocked increment or decrement.
 */
#include "com/ModuleState.h"

namespace
{
    HINSTANCE g_instance = nullptr;
    volatile LONG g_liveObjects = 0;
    volatile LONG g_serverLocks = 0;
    volatile LONG g_runningThreads = 0;
}

namespace ModuleState
{
    void SetInstance(HINSTANCE instance) { g_instance = instance; }
    HINSTANCE Instance() { return g_instance; }

    void AddLiveObject() { InterlockedIncrement(&g_liveObjects); }
    void RemoveLiveObject() { InterlockedDecrement(&g_liveObjects); }
    // Compare-exchange of 0 with 0 reads the current value atomically and leaves it unchanged,
    // since a zero is replaced only by zero.
    LONG LiveObjects() { return InterlockedCompareExchange(&g_liveObjects, 0, 0); }

    void Lock() { InterlockedIncrement(&g_serverLocks); }
    void Unlock() { InterlockedDecrement(&g_serverLocks); }
    LONG ServerLocks() { return InterlockedCompareExchange(&g_serverLocks, 0, 0); }

    void AddRunningThread() { InterlockedIncrement(&g_runningThreads); }
    void RemoveRunningThread() { InterlockedDecrement(&g_runningThreads); }
    LONG RunningThreads() { return InterlockedCompareExchange(&g_runningThreads, 0, 0); }
}
