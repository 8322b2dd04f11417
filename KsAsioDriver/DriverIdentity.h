#pragma once

#include "DriverFacts.h"

#include <windows.h>

namespace DriverIdentityDetail
{
    constexpr unsigned HexDigit(char c)
    {
        return c >= '0' && c <= '9' ? unsigned(c - '0') : c >= 'A' && c <= 'F' ? unsigned(c - 'A' + 10) : unsigned(c - 'a' + 10);
    }

    // The value of 'digits' hexadecimal digits of 'text' from 'first' on.
    constexpr unsigned long Hex(const char* text, int first, int digits)
    {
        unsigned long value = 0;
        for (int i = 0; i < digits; ++i)
            value = value * 16 + HexDigit(text[first + i]);
        return value;
    }

    // Reads "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" at compile time.
    constexpr CLSID ClassIdFromText(const char* t)
    {
        return {Hex(t, 1, 8), static_cast<unsigned short>(Hex(t, 10, 4)), static_cast<unsigned short>(Hex(t, 15, 4)),
                {static_cast<unsigned char>(Hex(t, 20, 2)), static_cast<unsigned char>(Hex(t, 22, 2)),
                 static_cast<unsigned char>(Hex(t, 25, 2)), static_cast<unsigned char>(Hex(t, 27, 2)),
                 static_cast<unsigned char>(Hex(t, 29, 2)), static_cast<unsigned char>(Hex(t, 31, 2)),
                 static_cast<unsigned char>(Hex(t, 33, 2)), static_cast<unsigned char>(Hex(t, 35, 2))}};
    }
}

// The driver's class id. Hosts also ask for it as the interface id of IASIO.
inline constexpr CLSID CLSID_SiskinAsio = DriverIdentityDetail::ClassIdFromText(SISKIN_CLASS_ID_TEXT);

inline constexpr char kDriverModuleName[] = SISKIN_MODULE_NAME;

inline constexpr char kDriverName[] = SISKIN_DRIVER_NAME;
inline constexpr char kAsioDriverKeyName[] = SISKIN_DRIVER_KEY_NAME;
inline constexpr wchar_t kDriverClassName[] = L"" SISKIN_DRIVER_KEY_NAME;

inline constexpr char kAsioDriversPath[] = SISKIN_ASIO_DRIVERS_PATH;
// The per-host settings: this base followed by the host's file name.
inline constexpr char kSettingsBasePath[] = SISKIN_SETTINGS_PATH "\\";

// What getDriverVersion answers, and the control panel's build text.
inline constexpr long kDriverVersion = SISKIN_FILE_VERSION_MAJOR;
inline constexpr wchar_t kDriverBuildText[] = L"" SISKIN_BUILD_TEXT;
