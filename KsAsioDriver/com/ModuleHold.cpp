/*
 * Keeps the library loaded while one of its threads runs its code. Acquire takes a loader
 * reference to the module that holds this code and raises the running-thread count. The destructor
 * or ReleaseAndExitThread gives both back, the count first.
 */
#include "com/ModuleHold.h"

#include "com/ModuleState.h"

CModuleHold::~CModuleHold()
{
    if (m_module == nullptr)
        return;
    ModuleState::RemoveRunningThread();
    FreeLibrary(m_module);
}

bool CModuleHold::Acquire()
{
    if (m_module != nullptr)
        return true;
    // The library that holds this code, whatever file name it was loaded under.
    const auto address = reinterpret_cast<LPCWSTR>(reinterpret_cast<const void*>(&ModuleState::RunningThreads));
    // Looking the module up by address without the unchanged-refcount flag adds the loader
    // reference that FreeLibrary later drops.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, address, &m_module))
    {
        m_module = nullptr;
        return false;
    }
    ModuleState::AddRunningThread();
    return true;
}

void CModuleHold::ReleaseAndExitThread(DWORD exitCode)
{
    HMODULE module = m_module;
    m_module = nullptr;
    if (module == nullptr)
        ExitThread(exitCode);
    ModuleState::RemoveRunningThread();
    FreeLibraryAndExitThread(module, exitCode);
}
