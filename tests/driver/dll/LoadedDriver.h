#pragma once

#include "driver/support/ComServerLibrary.h"

// The built SiskinAsio.dll, loaded into the test program once, and its exports
// as a host, COM or the setup calls them.
struct LoadedDriver : ComServerLibrary
{
    HRESULT(STDAPICALLTYPE* DllRegisterServer)() = nullptr;
    HRESULT(STDAPICALLTYPE* DllUnregisterServer)() = nullptr;

    bool IsComplete() const
    {
        return HasComExports() && DllRegisterServer != nullptr && DllUnregisterServer != nullptr;
    }
};

// Fails the current test when the library or an export is missing.
const LoadedDriver& Driver();

// The driver's class factory, with the one reference DllGetClassObject gives.
IClassFactory* GetDriverFactory();
