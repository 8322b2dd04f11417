#include "LoadedDriver.h"

#include "DriverIdentity.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

namespace
{
    template <typename Function>
    void Find(HMODULE module, const char* name, Function& function)
    {
        function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
        EXPECT_NE(function, nullptr) << name << " is not exported";
    }

    LoadedDriver Load()
    {
        LoadedDriver driver;
        driver.module = LoadLibraryW(BuiltDriverPath().c_str());
        EXPECT_NE(driver.module, nullptr) << "cannot load " << BuiltDriverPath() << ": error " << GetLastError();
        if (driver.module == nullptr)
            return driver;
        Find(driver.module, "DllGetClassObject", driver.DllGetClassObject);
        Find(driver.module, "DllCanUnloadNow", driver.DllCanUnloadNow);
        Find(driver.module, "DllRegisterServer", driver.DllRegisterServer);
        Find(driver.module, "DllUnregisterServer", driver.DllUnregisterServer);
        return driver;
    }
}

const LoadedDriver& Driver()
{
    static const LoadedDriver driver = Load();
    return driver;
}

IClassFactory* GetDriverFactory()
{
    void* factory = nullptr;
    EXPECT_EQ(Driver().DllGetClassObject(CLSID_SiskinAsio, IID_IClassFactory, &factory), S_OK);
    return static_cast<IClassFactory*>(factory);
}
