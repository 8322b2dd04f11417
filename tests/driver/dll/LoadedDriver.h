#pragma once

#include <windows.h>
#include <unknwn.h>

// The built SiskinAsio.dll, loaded into the test program once, and its exports
// as a host or COM calls them.
struct LoadedDriver
{
    HMODULE module = nullptr;
    HRESULT(STDAPICALLTYPE* DllGetClassObject)(REFCLSID, REFIID, void**) = nullptr;
    HRESULT(STDAPICALLTYPE* DllCanUnloadNow)() = nullptr;
    HRESULT(STDAPICALLTYPE* DllRegisterServer)() = nullptr;
    HRESULT(STDAPICALLTYPE* DllUnregisterServer)() = nullptr;

    bool IsComplete() const
    {
        return module != nullptr && DllGetClassObject != nullptr && DllCanUnloadNow != nullptr
            && DllRegisterServer != nullptr && DllUnregisterServer != nullptr;
    }
};

// Fails the current test when the library or an export is missing.
const LoadedDriver& Driver();

// The driver's class factory, with the one reference DllGetClassObject gives.
IClassFactory* GetDriverFactory();
