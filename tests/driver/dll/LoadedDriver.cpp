/*
 * Loads the built driver library once for all the tests in the process and looks up its register
 * and unregister exports; if loading fails those exports stay null and IsComplete is false.
 */
#include "driver/dll/LoadedDriver.h"

#include "driver/support/ModuleExport.h"
#include "driver/support/TestPaths.h"

#include <gtest/gtest.h>

namespace
{
    LoadedDriver Load()
    {
        LoadedDriver driver;
        if (!driver.Load(BuiltDriverPath()))
            return driver;
        FindExport(driver.module, "DllRegisterServer", driver.DllRegisterServer);
        FindExport(driver.module, "DllUnregisterServer", driver.DllUnregisterServer);
        return driver;
    }
}

const LoadedDriver& Driver()
{
    // A function-local static, so the library is loaded on the first call only and stays loaded
    // for the rest of the run.
    static const LoadedDriver driver = Load();
    return driver;
}

IClassFactory* GetDriverFactory()
{
    IClassFactory* factory = Driver().DriverFactory();
    // The expectation fails the current test without ending it, and the null factory is still
    // returned for the caller to check.
    EXPECT_NE(factory, nullptr) << "DllGetClassObject gave no factory";
    return factory;
}
