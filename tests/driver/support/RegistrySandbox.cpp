/*
 * Builds keys under HKEY_CURRENT_USER and redirects this process's HKEY_CLASSES_ROOT and
 * HKEY_LOCAL_MACHINE to them until the sandbox is destroyed.
 */
#include "driver/support/RegistrySandbox.h"

#include "driver/support/RegistryProbe.h"
#include "util/RegistryKey.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
    void Override(HKEY predefined, const std::string& path)
    {
        CRegistryKey key;
        ASSERT_EQ(key.Open(HKEY_CURRENT_USER, path.c_str(), KEY_ALL_ACCESS), ERROR_SUCCESS) << path;
        ASSERT_EQ(RegOverridePredefKey(predefined, key.Get()), ERROR_SUCCESS);
    }
}

RegistrySandbox::RegistrySandbox(Roots roots)
{
    static std::atomic<int> counter{0};
    // Process id plus a per-process counter keep sandboxes of parallel test processes and
    // successive tests apart, e.g. Sandbox-1234-3; DeleteTree then clears anything left under that
    // name.
    m_path = "Software\\SiskinAsioTests\\Sandbox-" + std::to_string(GetCurrentProcessId()) + "-"
        + std::to_string(++counter);
    DeleteTree(HKEY_CURRENT_USER, m_path);
    CreateKey(HKEY_CURRENT_USER, m_path + "\\Classes");
    CreateKey(HKEY_CURRENT_USER, m_path + "\\Machine");
    if (roots == Roots::Furnished)
    {
        CreateKey(HKEY_CURRENT_USER, m_path + "\\Classes\\CLSID");
        CreateKey(HKEY_CURRENT_USER, m_path + "\\Machine\\SOFTWARE");
    }
    Override(HKEY_CLASSES_ROOT, m_path + "\\Classes");
    Override(HKEY_LOCAL_MACHINE, m_path + "\\Machine");
}

RegistrySandbox::~RegistrySandbox()
{
    // The overrides are undone before the keys are deleted, so the predefined roots never point at
    // removed keys.
    RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
    RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
    DeleteTree(HKEY_CURRENT_USER, m_path);
}
