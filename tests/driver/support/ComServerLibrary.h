#pragma once

#include <windows.h>
#include <unknwn.h>

#include <filesystem>

// A build of the driver DLL loaded into the test program, with the two
// exports of every in-process COM server, as COM calls them.
struct ComServerLibrary
{
    HMODULE module = nullptr;
    HRESULT(STDAPICALLTYPE* DllGetClassObject)(REFCLSID, REFIID, void**) = nullptr;
    HRESULT(STDAPICALLTYPE* DllCanUnloadNow)() = nullptr;

    // Loads the library and finds both exports; fails the current test when
    // the library or an export is missing, and then answers false.
    bool Load(const std::filesystem::path& path);
    bool HasComExports() const { return module != nullptr && DllGetClassObject != nullptr && DllCanUnloadNow != nullptr; }

    // The driver's class factory, with the one reference DllGetClassObject
    // gives, or null when it does not answer S_OK.
    IClassFactory* DriverFactory() const;
};
