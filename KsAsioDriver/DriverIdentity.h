#pragma once

#include <windows.h>

// The driver's class id. Hosts also ask for it as the interface id of IASIO.
// {7A41C2E8-5D93-4B6F-A1C7-3E08F25D9B64}
inline constexpr CLSID CLSID_SiskinAsio = {0x7a41c2e8, 0x5d93, 0x4b6f, {0xa1, 0xc7, 0x3e, 0x08, 0xf2, 0x5d, 0x9b, 0x64}};

// The file name the setup installs both copies under; registration insists on it.
inline constexpr char kDriverModuleName[] = "SiskinAsio.dll";

// What hosts list, and the name of the driver's key under SOFTWARE\ASIO.
inline constexpr char kDriverName[] = "Siskin ASIO";
inline constexpr char kAsioDriverKeyName[] = "Siskin ASIO driver";
inline constexpr wchar_t kDriverClassName[] = L"Siskin ASIO driver";
