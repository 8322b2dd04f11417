#include "driver/dll/LoadedDriver.h"

#include "DriverIdentity.h"
#include "driver/support/ModuleExport.h"
#include "driver/support/TestPaths.h"

#include <gtest/gtest.h>

namespace
{
    LoadedDriver Load()
    {
        LoadedDriver driver;
        driver.module = LoadLibraryW(BuiltDriverPath().c_str());
        EXPECT_NE(driver.module, nullptr) << "cannot load " << BuiltDriverPath() << ": error " << GetLastError();
        if (driver.module == nullptr)
            return driver;
        FindExport(driver.module, "DllGetClassObject", driver.DllGetClassObject);
        FindExport(driver.module, "DllCanUnloadNow", driver.DllCanUnloadNow);
        FindExport(driver.module, "DllRegisterServer", driver.DllRegisterServer);
        FindExport(driver.module, "DllUnregisterServer", driver.DllUnregisterServer);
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
