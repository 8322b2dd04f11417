#include "ks/platform/KsPlatform.h"

#include <atomic>

namespace
{
    // Loaded once and kept for the life of the process; a failed look-up is
    // not remembered, so a library installed later is found on the next try.
    std::atomic<HMODULE> s_ksUser{nullptr};
    std::atomic<KsCreatePinFunction> s_ksCreatePin{nullptr};

    KsCreatePinFunction LoadSystemKsCreatePin()
    {
        if (KsCreatePinFunction function = s_ksCreatePin.load())
            return function;

        HMODULE module = s_ksUser.load();
        if (module == nullptr)
        {
            module = LoadLibraryW(L"ksuser.dll");
            if (module == nullptr)
                return nullptr;
            s_ksUser.store(module);
        }

        auto function = reinterpret_cast<KsCreatePinFunction>(
            reinterpret_cast<void*>(GetProcAddress(module, "KsCreatePin")));
        if (function != nullptr)
            s_ksCreatePin.store(function);
        return function;
    }

    const KsPlatform s_system = {
        &::SetupDiGetClassDevsW,
        &::SetupDiEnumDeviceInterfaces,
        &::SetupDiGetDeviceInterfaceDetailW,
        &::SetupDiGetDeviceInterfaceAlias,
        &::SetupDiDestroyDeviceInfoList,
        &::CreateFileW,
        &::DeviceIoControl,
        &::CancelIoEx,
        &::CloseHandle,
        &LoadSystemKsCreatePin,
    };

    // The streaming thread reads the table while the host's thread may be in
    // the layer too.
    std::atomic<const KsPlatform*> s_current{&s_system};
}

const KsPlatform& KsPlatform::Get()
{
    return *s_current.load();
}

const KsPlatform& KsPlatform::System()
{
    return s_system;
}

void KsPlatform::Replace(const KsPlatform* table)
{
    s_current.store(table != nullptr ? table : &s_system);
}
