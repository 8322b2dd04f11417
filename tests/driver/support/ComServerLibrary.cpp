/*
 * Loads a driver DLL and looks up the two exports through which COM creates its objects and asks
 * whether it may unload; DriverFactory then asks DllGetClassObject for the driver's class factory.
 */
#include "driver/support/ComServerLibrary.h"

#include "DriverIdentity.h"
#include "driver/support/ModuleExport.h"

#include <gtest/gtest.h>

bool ComServerLibrary::Load(const std::filesystem::path& path)
{
    module = LoadLibraryW(path.c_str());
    EXPECT_NE(module, nullptr) << "cannot load " << path << ": error " << GetLastError();
    if (module == nullptr)
        return false;
    FindExport(module, "DllGetClassObject", DllGetClassObject);
    FindExport(module, "DllCanUnloadNow", DllCanUnloadNow);
    return HasComExports();
}

IClassFactory* ComServerLibrary::DriverFactory() const
{
    void* factory = nullptr;
    // Any answer but S_OK, including other success codes, gives null.
    if (DllGetClassObject(CLSID_SiskinAsio, IID_IClassFactory, &factory) != S_OK)
        return nullptr;
    return static_cast<IClassFactory*>(factory);
}
