/*
 * Helpers that read, create, write and delete registry keys and values for the driver tests, plus
 * checks that the driver's registration holds exactly the keys and values expected. Reads answer
 * an empty optional on any failure; writes and checks report through gtest, and an ASSERT inside a
 * helper ends only that helper, not the calling test. The checks read through whatever roots the
 * process currently sees, including roots a sandbox has redirected.
 */
#include "driver/support/RegistryProbe.h"

#include "DriverIdentity.h"
#include "util/RegistryKey.h"

#include <gtest/gtest.h>
#include <shlwapi.h>

#include <algorithm>
#include <cstring>

// Each path is joined from string literals at compile time, e.g. the server key is the class key
// followed by \InprocServer32.
const char kClassIdText[] = SISKIN_CLASS_ID_TEXT;
const char kClassKeyPath[] = "CLSID\\" SISKIN_CLASS_ID_TEXT;
const char kServerKeyPath[] = "CLSID\\" SISKIN_CLASS_ID_TEXT "\\InprocServer32";
const char kAsioDriverKeyPath[] = SISKIN_ASIO_DRIVERS_PATH "\\" SISKIN_DRIVER_KEY_NAME;

std::string RegistryValue::Text() const
{
    // Stops at the first NUL, or takes all the data when there is none: bytes a, b, 0, c give
    // "ab".
    const auto end = std::find(data.begin(), data.end(), BYTE(0));
    return std::string(data.begin(), end);
}

bool KeyExists(HKEY root, const std::string& path)
{
    CRegistryKey key;
    return key.Open(root, path.c_str(), KEY_READ) == ERROR_SUCCESS;
}

std::optional<RegistryValue> ReadValue(HKEY root, const std::string& path, const char* name)
{
    CRegistryKey key;
    if (key.Open(root, path.c_str(), KEY_QUERY_VALUE) != ERROR_SUCCESS)
        return std::nullopt;

    RegistryValue value;
    DWORD size = 0;
    // The first query passes no buffer and only learns type and size; the second fills a buffer of
    // that size, and the resize after it keeps just the bytes reported. A null name reads the
    // key's default value.
    if (RegQueryValueExA(key.Get(), name, nullptr, &value.type, nullptr, &size) != ERROR_SUCCESS)
        return std::nullopt;
    value.data.resize(size);
    if (RegQueryValueExA(key.Get(), name, nullptr, &value.type, value.data.data(), &size) != ERROR_SUCCESS)
        return std::nullopt;
    value.data.resize(size);
    return value;
}

std::optional<DWORD> ReadDword(HKEY root, const std::string& path, const char* name)
{
    const std::optional<RegistryValue> value = ReadValue(root, path, name);
    // Anything but a four-byte REG_DWORD, such as a REG_SZ "1", counts as absent.
    if (!value || value->type != REG_DWORD || value->data.size() != sizeof(DWORD))
        return std::nullopt;
    DWORD data = 0;
    std::memcpy(&data, value->data.data(), sizeof(data));
    return data;
}

std::optional<KeyCounts> CountKeyContents(HKEY root, const std::string& path)
{
    CRegistryKey key;
    if (key.Open(root, path.c_str(), KEY_READ) != ERROR_SUCCESS)
        return std::nullopt;
    KeyCounts counts;
    if (RegQueryInfoKeyA(key.Get(), nullptr, nullptr, nullptr, &counts.subkeys, nullptr, nullptr, &counts.values,
                         nullptr, nullptr, nullptr, nullptr)
        != ERROR_SUCCESS)
        return std::nullopt;
    return counts;
}

void CreateKey(HKEY root, const std::string& path, bool isVolatile)
{
    HKEY key = nullptr;
    const DWORD options = isVolatile ? REG_OPTION_VOLATILE : REG_OPTION_NON_VOLATILE;
    ASSERT_EQ(RegCreateKeyExA(root, path.c_str(), 0, nullptr, options, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS)
        << path;
    RegCloseKey(key);
}

void WriteValue(HKEY root, const std::string& path, const char* name, DWORD type, const void* data, DWORD size)
{
    CRegistryKey key;
    ASSERT_EQ(key.Open(root, path.c_str(), KEY_SET_VALUE), ERROR_SUCCESS) << path;
    ASSERT_EQ(RegSetValueExA(key.Get(), name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
}

void WriteText(HKEY root, const std::string& path, const char* name, const std::string& text)
{
    // The size counts the terminating NUL, so "abc" is stored as 4 bytes, the form ExpectText
    // demands.
    WriteValue(root, path, name, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1));
}

void WriteUnterminatedText(HKEY root, const std::string& path, const std::string& text)
{
    struct CountedString
    {
        USHORT length;
        USHORT maximumLength;
        wchar_t* buffer;
    };
    using SetValueKey = LONG(NTAPI*)(HANDLE, CountedString*, ULONG, ULONG, const void*, ULONG);
    const auto setValueKey = reinterpret_cast<SetValueKey>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtSetValueKey")));
    ASSERT_NE(setValueKey, nullptr);

    CRegistryKey key;
    ASSERT_EQ(key.Open(root, path.c_str(), KEY_SET_VALUE), ERROR_SUCCESS) << path;
    // Each char is widened by its value alone and the byte length counts no NUL, so "abc" becomes
    // 6 bytes; the empty counted name selects the key's default value, and a status of 0 is
    // success.
    const std::wstring wide(text.begin(), text.end());
    CountedString defaultValue = {0, 0, nullptr};
    ASSERT_EQ(setValueKey(key.Get(), &defaultValue, 0, REG_SZ, wide.data(),
                          static_cast<ULONG>(wide.size() * sizeof(wchar_t))),
              0);
}

void DeleteTree(HKEY root, const std::string& path)
{
    // A missing key counts as success, so a path can be cleared before it is created.
    const LSTATUS status = SHDeleteKeyA(root, path.c_str());
    ASSERT_TRUE(status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) << path << ": " << status;
}

namespace
{
    void ExpectText(HKEY root, const std::string& path, const char* name, const std::string& expected)
    {
        const auto value = ReadValue(root, path, name);
        ASSERT_TRUE(value.has_value()) << path << " value " << (name ? name : "(default)");
        // Comparing the size with the text plus one catches both a string stored without its NUL
        // and one with bytes after it.
        EXPECT_EQ(value->type, DWORD(REG_SZ)) << path;
        EXPECT_EQ(value->Text(), expected) << path;
        EXPECT_TRUE(value->EndsWithNul()) << path << ": stored without its NUL";
        EXPECT_EQ(value->data.size(), expected.size() + 1) << path;
    }

    void ExpectCounts(HKEY root, const std::string& path, DWORD subkeys, DWORD values)
    {
        const auto counts = CountKeyContents(root, path);
        ASSERT_TRUE(counts.has_value()) << path;
        EXPECT_EQ(counts->subkeys, subkeys) << path;
        EXPECT_EQ(counts->values, values) << path;
    }
}

void ExpectDriverRegistered(const std::string& lowerCaseServerPath)
{
    // The class key holds only its InprocServer32 subkey and default value, the server key only
    // its path and ThreadingModel, the ASIO key only CLSID and Description.
    ExpectCounts(HKEY_CLASSES_ROOT, kClassKeyPath, 1, 1);
    ExpectText(HKEY_CLASSES_ROOT, kClassKeyPath, nullptr, kDriverName);
    ExpectCounts(HKEY_CLASSES_ROOT, kServerKeyPath, 0, 2);
    ExpectText(HKEY_CLASSES_ROOT, kServerKeyPath, nullptr, lowerCaseServerPath);
    ExpectText(HKEY_CLASSES_ROOT, kServerKeyPath, "ThreadingModel", "Apartment");

    ExpectCounts(HKEY_LOCAL_MACHINE, kAsioDriverKeyPath, 0, 2);
    ExpectText(HKEY_LOCAL_MACHINE, kAsioDriverKeyPath, "CLSID", kClassIdText);
    ExpectText(HKEY_LOCAL_MACHINE, kAsioDriverKeyPath, "Description", kDriverName);
}

void ExpectDriverNotRegistered()
{
    // Only these two keys are checked for absence; the keys above them are not looked at.
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kClassKeyPath));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kAsioDriverKeyPath));
}
