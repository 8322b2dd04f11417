#pragma once

#include <windows.h>

// Answers of RegisterDriver and UnregisterDriver: plain integers, not HRESULTs.
enum RegistrationResult : int
{
    kRegistrationOk = 0,
    kRegistrationModuleNotLoaded = -101,   // no module named SiskinAsio.dll in the process
    kRegistrationNoModulePath = -102,      // the module's path is empty or does not fit
    kRegistrationNoClassIdText = -103,     // StringFromCLSID failed
    kRegistrationClassIdNotAnsi = -104,    // the class id text has no ANSI form
    kRegistrationRegistryFailed = -105     // a key or value could not be opened, created, written or deleted
};

// Makes 'module' the in-process server of 'clsid' and lists it as an ASIO driver.
int RegisterDriver(REFCLSID clsid, HMODULE module);

// Removes both registrations; nothing registered is not a failure.
int UnregisterDriver(REFCLSID clsid, HMODULE module);

// Opens or creates root\parentPath\name: 0, or -1 when the key is not there afterwards.
int CreateRegistrySubkey(HKEY root, const char* parentPath, const char* name);
