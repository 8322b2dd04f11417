/*
 * Holds the out-of-line members of CRegistryKey. Each opener first closes whatever key was held,
 * then stores the new handle only when the registry reports success, so a failed call leaves the
 * object empty. Release hands the handle over without closing it, and the move operations rely on
 * that to pass ownership.
 */
#include "util/RegistryKey.h"

CRegistryKey& CRegistryKey::operator=(CRegistryKey&& other) noexcept
{
    if (this != &other)
    {
        // Closing first keeps the key held here from leaking when another one takes its place.
        Close();
        m_hKey = other.Release();
    }
    return *this;
}

LSTATUS CRegistryKey::Open(HKEY root, const char* path, REGSAM access)
{
    Close();
    HKEY key = nullptr;
    const LSTATUS status = RegOpenKeyExA(root, path, 0, access, &key);
    if (status == ERROR_SUCCESS)
        m_hKey = key;
    return status;
}

LSTATUS CRegistryKey::Create(HKEY parent, const char* name)
{
    Close();
    HKEY key = nullptr;
    const LSTATUS status = RegCreateKeyA(parent, name, &key);
    if (status == ERROR_SUCCESS)
        m_hKey = key;
    return status;
}

LSTATUS CRegistryKey::Create(HKEY root, const char* path, REGSAM access)
{
    Close();
    HKEY key = nullptr;
    const LSTATUS status =
        RegCreateKeyExA(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, &key, nullptr);
    if (status == ERROR_SUCCESS)
        m_hKey = key;
    return status;
}

HKEY CRegistryKey::Release()
{
    HKEY key = m_hKey;
    m_hKey = nullptr;
    return key;
}

void CRegistryKey::Close()
{
    if (m_hKey != nullptr)
    {
        RegCloseKey(m_hKey);
        m_hKey = nullptr;
    }
}
