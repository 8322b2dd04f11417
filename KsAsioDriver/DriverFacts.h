#pragma once

// The driver's names, class id and version numbers, written once. The resource
// script includes this file as well as the C++ code, so it holds macros only.

#define SISKIN_STRINGIZE_(x) #x
#define SISKIN_STRINGIZE(x) SISKIN_STRINGIZE_(x)

// What hosts list: the class key's default value and the ASIO Description.
#define SISKIN_DRIVER_NAME "Siskin ASIO"
// The driver's key under SOFTWARE\ASIO, its class name, and the folder of the
// per-host settings under the maker's key.
#define SISKIN_DRIVER_KEY_NAME "Siskin ASIO driver"
#define SISKIN_MAKER "Quillon"
// The file name the setup installs both copies under; registration insists on it.
#define SISKIN_MODULE_NAME "SiskinAsio.dll"
#define SISKIN_INTERNAL_NAME "SiskinAsio"

// Where ASIO hosts look for drivers, under HKEY_LOCAL_MACHINE, and the key of
// the per-host settings under HKEY_CURRENT_USER.
#define SISKIN_ASIO_DRIVERS_PATH "SOFTWARE\\ASIO"
#define SISKIN_SETTINGS_PATH "Software\\" SISKIN_MAKER "\\" SISKIN_DRIVER_KEY_NAME

// The class id as StringFromCLSID writes it; DriverIdentity.h reads it into a CLSID.
#define SISKIN_CLASS_ID_TEXT "{7A41C2E8-5D93-4B6F-A1C7-3E08F25D9B64}"

// The library's file version. Its major number is the version that
// getDriverVersion answers, and the control panel shows it as "<major>.0.0".
#define SISKIN_FILE_VERSION_MAJOR 2
#define SISKIN_FILE_VERSION_MINOR 1
#define SISKIN_FILE_VERSION_PATCH 0
#define SISKIN_FILE_VERSION_BUILD 0
#define SISKIN_FILE_VERSION_TEXT                                                                   \
    SISKIN_STRINGIZE(SISKIN_FILE_VERSION_MAJOR) "." SISKIN_STRINGIZE(SISKIN_FILE_VERSION_MINOR) "." \
    SISKIN_STRINGIZE(SISKIN_FILE_VERSION_PATCH) "." SISKIN_STRINGIZE(SISKIN_FILE_VERSION_BUILD)
#define SISKIN_BUILD_TEXT SISKIN_STRINGIZE(SISKIN_FILE_VERSION_MAJOR) ".0.0"

// The version of the product the driver ships with.
#define SISKIN_PRODUCT_VERSION_MAJOR 1
#define SISKIN_PRODUCT_VERSION_MINOR 0
#define SISKIN_PRODUCT_VERSION_PATCH 0
#define SISKIN_PRODUCT_VERSION_TEXT                                                                      \
    SISKIN_STRINGIZE(SISKIN_PRODUCT_VERSION_MAJOR) "." SISKIN_STRINGIZE(SISKIN_PRODUCT_VERSION_MINOR) "." \
    SISKIN_STRINGIZE(SISKIN_PRODUCT_VERSION_PATCH)
