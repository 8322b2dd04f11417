/*
 * Checks that the declared kernel-streaming GUIDs match their published text, and that wave-format
 * subtypes are built from a format tag and recognised again. It also checks that the KsPlatform
 * seam returns the system table except while a SimulatedKsDevice is alive. The seam tests call
 * that system table directly with a handle, a path and a class that no device answers to, so each
 * call must fail or come up empty the way the operating system reports it.
 */
#include "driver/ks/KsTestSupport.h"
#include "ks/KsGuids.h"
#include "ks/platform/KsPlatform.h"

#include <gtest/gtest.h>

namespace
{
    struct NamedGuid
    {
        const char* name;
        const GUID* value;
        const char* published;
    };

    // Each row pairs a declared GUID with its published text. The name is streamed into the
    // failure message, so a mismatch points at its row.
    const NamedGuid kGuids[] = {
        {"KSPROPSETID_Pin", &KSPROPSETID_Pin, "{8C134960-51AD-11CF-878A-94F801C10000}"},
        {"KSPROPSETID_Topology", &KSPROPSETID_Topology, "{720D4AC0-7533-11D0-A5D6-28DB04C10000}"},
        {"KSPROPSETID_Connection", &KSPROPSETID_Connection, "{1D58C920-AC9B-11CF-A5D6-28DB04C10000}"},
        {"KSINTERFACESETID_Standard", &KSINTERFACESETID_Standard, "{1A8766A0-62CE-11CF-A5D6-28DB04C10000}"},
        {"KSMEDIUMSETID_Standard", &KSMEDIUMSETID_Standard, "{4747B320-62CE-11CF-A5D6-28DB04C10000}"},
        {"KSDATAFORMAT_TYPE_AUDIO", &KSDATAFORMAT_TYPE_AUDIO, "{73647561-0000-0010-8000-00AA00389B71}"},
        {"KSDATAFORMAT_SUBTYPE_PCM", &KSDATAFORMAT_SUBTYPE_PCM, "{00000001-0000-0010-8000-00AA00389B71}"},
        {"KSDATAFORMAT_SPECIFIER_WAVEFORMATEX", &KSDATAFORMAT_SPECIFIER_WAVEFORMATEX,
         "{05589F81-C356-11CE-BF01-00AA0055595A}"},
        {"KSCATEGORY_AUDIO", &KSCATEGORY_AUDIO, "{6994AD04-93EF-11D0-A3CC-00A0C9223196}"},
        {"KSCATEGORY_RENDER", &KSCATEGORY_RENDER, "{65E8773E-8F56-11D0-A3B9-00A0C9223196}"},
        {"KSCATEGORY_CAPTURE", &KSCATEGORY_CAPTURE, "{65E8773D-8F56-11D0-A3B9-00A0C9223196}"},
    };
}

TEST(KsDeclarations, GuidsHaveTheirPublishedValues)
{
    for (const NamedGuid& guid : kGuids)
        EXPECT_EQ(GuidText(*guid.value), guid.published) << guid.name;
}

TEST(KsDeclarations, WaveSubFormatsDifferFromPcmOnlyInTheTag)
{
    // WaveFormatSubType places the tag in the first field of the PCM pattern. So tag
    // WAVE_FORMAT_PCM gives exactly KSDATAFORMAT_SUBTYPE_PCM, and tag 3 gives the text below.
    // IsWaveFormatSubType must reject GUIDs that share only the tail.
    EXPECT_TRUE(IsEqualGUID(WaveFormatSubType(WAVE_FORMAT_PCM), KSDATAFORMAT_SUBTYPE_PCM));
    EXPECT_EQ(GuidText(WaveFormatSubType(3)), "{00000003-0000-0010-8000-00AA00389B71}");
    // The largest 16-bit tag still counts as a wave subtype.
    EXPECT_TRUE(IsWaveFormatSubType(WaveFormatSubType(0xFFFF)));
    EXPECT_FALSE(IsWaveFormatSubType(KSDATAFORMAT_TYPE_AUDIO));  // same tail, upper half of Data1 set
    EXPECT_FALSE(IsWaveFormatSubType(KSDATAFORMAT_SPECIFIER_WAVEFORMATEX));
    EXPECT_FALSE(IsWaveFormatSubType(GUID{}));
}

TEST(KsPlatformSeam, IsBoundToTheSystemUnlessATestReplacesIt)
{
    // Constructing a SimulatedKsDevice replaces what Get returns, and leaving its scope restores
    // System. The ASSERT stops the test at once if the seam is not on the system table to begin
    // with.
    ASSERT_EQ(&KsPlatform::Get(), &KsPlatform::System());
    {
        SimulatedKsDevice device;
        EXPECT_NE(&KsPlatform::Get(), &KsPlatform::System());
    }
    EXPECT_EQ(&KsPlatform::Get(), &KsPlatform::System());

    // The system's table reaches the system: it knows no such handle, and no
    // kernel-streaming device is present under wine.
    const KsPlatform& system = KsPlatform::System();
    KSPROPERTY property = {KSPROPSETID_Pin, KSPROPERTY_PIN_CTYPES, KSPROPERTY_TYPE_GET};
    DWORD bytes = 0;
    OVERLAPPED overlapped = {};
    // A GET on an invalid handle must fail and leave ERROR_INVALID_HANDLE as the last error, which
    // shows the request reached the operating system and not a simulation.
    EXPECT_FALSE(system.DeviceIoControl(INVALID_HANDLE_VALUE, IOCTL_KS_PROPERTY, &property, sizeof(property),
                                        nullptr, 0, &bytes, &overlapped));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(system.CreateFileW(L"\\\\?\\no#such#filter", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_OVERLAPPED, nullptr),
              INVALID_HANDLE_VALUE);

    // The information set is created even when no device matches. Index 0 then enumerates nothing,
    // and the set must still be destroyed.
    HDEVINFO set = system.GetClassDevs(&KSCATEGORY_AUDIO, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    ASSERT_NE(set, INVALID_HANDLE_VALUE);
    SP_DEVICE_INTERFACE_DATA data = {};
    data.cbSize = sizeof(data);
    EXPECT_FALSE(system.EnumDeviceInterfaces(set, nullptr, &KSCATEGORY_AUDIO, 0, &data));
    EXPECT_TRUE(system.DestroyDeviceInfoList(set));

    // A real event handle shows that the system table's CloseHandle closes operating-system
    // handles.
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    EXPECT_TRUE(system.CloseHandle(event));
}

TEST(KsPlatformSeam, SystemLoaderFindsKsCreatePinOnceAndKeepsIt)
{
    // Two calls must return the same pointer, and it must equal GetProcAddress on the loaded
    // ksuser.dll. So the loader resolves the export once and keeps it.
    KsCreatePinFunction first = KsPlatform::System().LoadKsCreatePin();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(KsPlatform::System().LoadKsCreatePin(), first);
    HMODULE module = GetModuleHandleW(L"ksuser.dll");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(reinterpret_cast<void*>(first), reinterpret_cast<void*>(GetProcAddress(module, "KsCreatePin")));
}
