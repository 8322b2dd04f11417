#pragma once

#include "ks/platform/KsTypes.h"

#include <windows.h>
#include <setupapi.h>

// ksuser.dll's pin creation: 0 or a Win32 error code (some systems answer an
// HRESULT instead).
typedef DWORD(WINAPI* KsCreatePinFunction)(HANDLE filter, KSPIN_CONNECT* connect, ACCESS_MASK desiredAccess,
                                           HANDLE* pin);

// Every call of the kernel-streaming layer that reaches the audio device goes
// through this table, so that a simulated device can stand behind it where no
// real one exists. It is bound to the system's functions; nothing in the
// shipped driver replaces it.
//
// CancelIoEx is here too: a request that a simulated device holds is not known
// to the system, which would answer that there is nothing to cancel.
// GetOverlappedResult is not: it reads only the OVERLAPPED, which the
// simulated device completes as the system does.
struct KsPlatform
{
    decltype(&::SetupDiGetClassDevsW) GetClassDevs;
    decltype(&::SetupDiEnumDeviceInterfaces) EnumDeviceInterfaces;
    decltype(&::SetupDiGetDeviceInterfaceDetailW) GetDeviceInterfaceDetail;
    decltype(&::SetupDiGetDeviceInterfaceAlias) GetDeviceInterfaceAlias;
    decltype(&::SetupDiDestroyDeviceInfoList) DestroyDeviceInfoList;

    decltype(&::CreateFileW) CreateFileW;
    decltype(&::DeviceIoControl) DeviceIoControl;
    decltype(&::CancelIoEx) CancelIoEx;
    // Only for handles that CreateFile or KsCreatePin gave.
    decltype(&::CloseHandle) CloseHandle;

    // KsCreatePin, or null when ksuser.dll or the function is missing.
    KsCreatePinFunction (*LoadKsCreatePin)();

    // The table in use.
    static const KsPlatform& Get();
    // The table bound to the system.
    static const KsPlatform& System();
    // For test programs: puts a table in place of the system's, or the
    // system's back for null. The table must outlive its use.
    static void Replace(const KsPlatform* table);
};
