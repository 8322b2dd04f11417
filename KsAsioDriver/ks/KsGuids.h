#pragma once

// The kernel-streaming property sets, categories and formats the driver uses.
// They are defined here, in every object that uses them, so that the linker
// never takes a value from a system import library (mingw's carries a wrong
// KSPROPSETID_Topology).

#include <windows.h>

#include <cstring>

inline constexpr GUID KSPROPSETID_Pin = {0x8C134960, 0x51AD, 0x11CF, {0x87, 0x8A, 0x94, 0xF8, 0x01, 0xC1, 0x00, 0x00}};
inline constexpr GUID KSPROPSETID_Topology = {0x720D4AC0, 0x7533, 0x11D0, {0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00}};
inline constexpr GUID KSPROPSETID_Connection = {0x1D58C920, 0xAC9B, 0x11CF, {0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00}};

inline constexpr GUID KSINTERFACESETID_Standard = {0x1A8766A0, 0x62CE, 0x11CF, {0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00}};
inline constexpr GUID KSMEDIUMSETID_Standard = {0x4747B320, 0x62CE, 0x11CF, {0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00}};

inline constexpr GUID KSDATAFORMAT_TYPE_AUDIO = {0x73647561, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr GUID KSDATAFORMAT_SUBTYPE_PCM = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
inline constexpr GUID KSDATAFORMAT_SPECIFIER_WAVEFORMATEX = {0x05589F81, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};

// Device-interface categories of audio filters.
inline constexpr GUID KSCATEGORY_AUDIO = {0x6994AD04, 0x93EF, 0x11D0, {0xA3, 0xCC, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
inline constexpr GUID KSCATEGORY_RENDER = {0x65E8773E, 0x8F56, 0x11D0, {0xA3, 0xB9, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
inline constexpr GUID KSCATEGORY_CAPTURE = {0x65E8773D, 0x8F56, 0x11D0, {0xA3, 0xB9, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};

// Every wave format tag has a sub-format GUID of its own: the PCM one with the
// tag in the low 16 bits of its first field.
inline GUID WaveFormatSubType(WORD formatTag)
{
    GUID subType = KSDATAFORMAT_SUBTYPE_PCM;
    subType.Data1 = formatTag;
    return subType;
}

// True when the GUID is a wave sub-format: equal to that family in every byte
// but the two that hold the tag.
inline bool IsWaveFormatSubType(const GUID& subType)
{
    const auto* family = reinterpret_cast<const BYTE*>(&KSDATAFORMAT_SUBTYPE_PCM);
    const auto* candidate = reinterpret_cast<const BYTE*>(&subType);
    return std::memcmp(family + 2, candidate + 2, sizeof(GUID) - 2) == 0;
}

// The all-zero GUID is the wildcard of data ranges.
inline bool IsNullGuid(const GUID& guid)
{
    return IsEqualGUID(guid, GUID{}) != 0;
}
