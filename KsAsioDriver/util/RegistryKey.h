#pragma once

#include <windows.h>

// Owns one open registry key and closes it however the scope is left.
class CRegistryKey
{
public:
    CRegistryKey() = default;
    ~CRegistryKey() { Close(); }

    CRegistryKey(CRegistryKey&& other) noexcept : m_hKey(other.Release()) {}
    CRegistryKey& operator=(CRegistryKey&& other) noexcept;
    CRegistryKey(const CRegistryKey&) = delete;
    CRegistryKey& operator=(const CRegistryKey&) = delete;

    // Both answer the registry's status; on failure the object holds no key.
    LSTATUS Open(HKEY root, const char* path, REGSAM access);
    LSTATUS Create(HKEY parent, const char* name);
    // Creates the missing keys of the path and opens the last with the access.
    LSTATUS Create(HKEY root, const char* path, REGSAM access);

    HKEY Get() const { return m_hKey; }

    HKEY Release();
    void Close();

private:
    HKEY m_hKey = nullptr;
};
