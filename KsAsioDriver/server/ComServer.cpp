// The library's five exports: the in-process server contract that COM, ASIO
// hosts and the setup (through regsvr32) call.

#include "DriverIdentity.h"
#include "com/ClassFactory.h"
#include "com/DriverRegistration.h"
#include "com/FactoryTemplate.h"
#include "com/ModuleState.h"

#include <objbase.h>
#include <olectl.h>

#include <cstdio>
#include <new>

namespace
{
    void CallInitRoutines(BOOL loading)
    {
        for (int i = 0; i < ClassFactoryTemplateCount; ++i)
        {
            const CFactoryTemplate& entry = ClassFactoryTemplate[i];
            if (entry.m_lpfnInit != nullptr)
                entry.m_lpfnInit(loading, entry.m_ClsID);
        }
    }

    // Registration must name the file the setup installed, not a renamed copy.
    HMODULE DriverModule()
    {
        return GetModuleHandleA(kDriverModuleName);
    }
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/)
{
    switch (reason)
    {
    case DLL_PROCESS_ATTACH:
        DisableThreadLibraryCalls(instance);
        ModuleState::SetInstance(instance);
        CallInitRoutines(TRUE);
        break;
    case DLL_PROCESS_DETACH:
        CallInitRoutines(FALSE);
        break;
    default:
        break;
    }
    return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** object)
{
    if (object == nullptr)
        return E_POINTER;

    *object = nullptr;
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IClassFactory))
        return E_NOINTERFACE;

    for (int i = 0; i < ClassFactoryTemplateCount; ++i)
    {
        if (!ClassFactoryTemplate[i].IsClassID(clsid))
            continue;

        CClassFactory* factory = new (std::nothrow) CClassFactory(&ClassFactoryTemplate[i]);
        if (factory == nullptr)
            return E_OUTOFMEMORY;
        factory->AddRef();
        *object = static_cast<IClassFactory*>(factory);
        return S_OK;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow()
{
    // A streaming thread that outlived its driver still runs code of the library.
    const bool busy = ModuleState::ServerLocks() > 0 || ModuleState::LiveObjects() != 0 ||
                      ModuleState::RunningThreads() != 0;
    return busy ? S_FALSE : S_OK;
}

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer()
{
    HMODULE module = DriverModule();
    const int result = module != nullptr ? RegisterDriver(CLSID_SiskinAsio, module) : kRegistrationModuleNotLoaded;
    if (result == kRegistrationOk)
        return S_OK;

    char text[128];
    std::snprintf(text, sizeof(text), "Register Server failed with error code %d", result);
    MessageBoxA(nullptr, text, "Driver Registration Failed", MB_OK);
    return E_FAIL;
}

// The setup unregisters silently, so a failure is only answered, never shown.
extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer()
{
    HMODULE module = DriverModule();
    const int result = module != nullptr ? UnregisterDriver(CLSID_SiskinAsio, module) : kRegistrationModuleNotLoaded;
    return result == kRegistrationOk ? S_OK : E_FAIL;
}
