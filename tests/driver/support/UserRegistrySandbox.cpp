/*
 * Redirects this process's HKEY_CURRENT_USER to a fresh key beneath its real one for the sandbox's
 * lifetime.
 */
#include "driver/support/UserRegistrySandbox.h"

#include "driver/support/RegistryProbe.h"
#include "util/RegistryKey.h"

#include <gtest/gtest.h>

#include <atomic>

UserRegistrySandbox::UserRegistrySandbox()
{
    static std::atomic<int> counter{0};
    m_path = "Software\\SiskinAsioTests\\User-" + std::to_string(GetCurrentProcessId()) + "-" +
             std::to_string(++counter);
    DeleteTree(HKEY_CURRENT_USER, m_path);
    CreateKey(HKEY_CURRENT_USER, m_path);

    CRegistryKey key;
    EXPECT_EQ(key.Open(HKEY_CURRENT_USER, m_path.c_str(), KEY_ALL_ACCESS), ERROR_SUCCESS) << m_path;
    EXPECT_EQ(RegOverridePredefKey(HKEY_CURRENT_USER, key.Get()), ERROR_SUCCESS);
}

UserRegistrySandbox::~UserRegistrySandbox()
{
    // The override goes first; otherwise HKEY_CURRENT_USER would still be the sandbox key and
    // DeleteTree would look for m_path inside it.
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    DeleteTree(HKEY_CURRENT_USER, m_path);
}
