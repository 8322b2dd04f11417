/*
 * Registers and unregisters the driver as an in-process COM server and as an ASIO driver in the
 * registry. RegisterDriver reads this module's path, lowercases it, and turns the class id into
 * ANSI text. It rewrites the CLSID entry under HKEY_CLASSES_ROOT unless that entry already names
 * this file, then always rebuilds the ASIO entry under HKEY_LOCAL_MACHINE. UnregisterDriver
 * deletes both trees where they exist. Results are the kRegistration codes, and every registry
 * failure maps to kRegistrationRegistryFailed.
 */
#include "com/DriverRegistration.h"

#include "DriverIdentity.h"
#include "util/RegistryKey.h"
#include "util/TaskMemString.h"

#include <shlwapi.h>

#include <cstring>
#include <string>

namespace
{
    // ReadModulePath treats a path of 360 characters or more as unreadable.
    constexpr DWORD kModulePathSize = 360;
    // This leaves room for the 38-character braced class id text and its terminator.
    constexpr int kClassIdTextSize = 100;

    constexpr char kClassesPath[] = "CLSID";
    constexpr char kServerKeyName[] = "InprocServer32";
    constexpr char kSoftwarePath[] = "SOFTWARE";
    constexpr char kAsioKeyName[] = "ASIO";

    std::string Join(const char* parentPath, const char* name)
    {
        return std::string(parentPath) + '\\' + name;
    }

    int ReadModulePath(HMODULE module, char (&path)[kModulePathSize])
    {
        const DWORD length = GetModuleFileNameA(module, path, kModulePathSize);
        // A path that fills the buffer was cut short and may lack its terminator.
        if (length == 0 || length >= kModulePathSize)
            return kRegistrationNoModulePath;
        return kRegistrationOk;
    }

    int ReadClassIdText(REFCLSID clsid, char (&text)[kClassIdTextSize])
    {
        CTaskMemString wide;
        // The id is turned into its braced wide text and then into the ANSI code page. A
        // conversion that fails, or does not fit the buffer, gives kRegistrationClassIdNotAnsi.
        if (FAILED(StringFromCLSID(clsid, wide.Receive())))
            return kRegistrationNoClassIdText;
        if (WideCharToMultiByte(CP_ACP, 0, wide.Get(), -1, text, kClassIdTextSize, nullptr, nullptr) == 0)
            return kRegistrationClassIdNotAnsi;
        return kRegistrationOk;
    }

    bool KeyExists(HKEY root, const std::string& path)
    {
        CRegistryKey key;
        return key.Open(root, path.c_str(), KEY_READ) == ERROR_SUCCESS;
    }

    // Only a terminated REG_SZ that fits the path buffer can name this library;
    // anything else is a different server and gets replaced.
    bool ServerPathIs(const std::string& classKeyPath, const char* path)
    {
        CRegistryKey key;
        if (key.Open(HKEY_CLASSES_ROOT, Join(classKeyPath.c_str(), kServerKeyName).c_str(), KEY_QUERY_VALUE)
            != ERROR_SUCCESS)
            return false;

        char stored[kModulePathSize];
        DWORD type = REG_NONE;
        // Size is in bytes. A stored value larger than the buffer makes the query fail, so this
        // returns false and the entry gets replaced.
        DWORD size = sizeof(stored);
        if (RegQueryValueExA(key.Get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(stored), &size)
            != ERROR_SUCCESS)
            return false;
        // The memchr looks for a terminator only within the bytes actually read, so strcmp never
        // runs past them.
        if (type != REG_SZ || std::memchr(stored, '\0', size) == nullptr)
            return false;

        // RegisterDriver passes a lowercased path, so lowercasing the stored value makes the match
        // ignore case.
        CharLowerA(stored);
        return std::strcmp(stored, path) == 0;
    }

    bool DeleteTree(HKEY root, const char* parentPath, const char* name)
    {
        CRegistryKey parent;
        if (parent.Open(root, parentPath, KEY_ALL_ACCESS) != ERROR_SUCCESS)
            return false;
        // SHDeleteKeyA removes the named key together with all of its subkeys.
        return SHDeleteKeyA(parent.Get(), name) == ERROR_SUCCESS;
    }

    // Hosts and COM read these with the ANSI or wide API alike, so the NUL is stored too.
    bool SetStringValue(HKEY root, const std::string& keyPath, const char* valueName, const char* text)
    {
        CRegistryKey key;
        if (key.Open(root, keyPath.c_str(), KEY_SET_VALUE) != ERROR_SUCCESS)
            return false;
        // The size counts the terminating NUL.
        const DWORD size = static_cast<DWORD>(std::strlen(text) + 1);
        return RegSetValueExA(key.Get(), valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), size)
            == ERROR_SUCCESS;
    }

    bool WriteClassEntry(const char* clsidText, const char* path)
    {
        const std::string classKeyPath = Join(kClassesPath, clsidText);
        const std::string serverKeyPath = Join(classKeyPath.c_str(), kServerKeyName);
        // The steps run in order and stop at the first failure, which can leave a partial class
        // entry: the key, its default name, InprocServer32, the server path, then the Apartment
        // threading model.
        return CreateRegistrySubkey(HKEY_CLASSES_ROOT, kClassesPath, clsidText) == 0
            && SetStringValue(HKEY_CLASSES_ROOT, classKeyPath, nullptr, kDriverName)
            && CreateRegistrySubkey(HKEY_CLASSES_ROOT, classKeyPath.c_str(), kServerKeyName) == 0
            && SetStringValue(HKEY_CLASSES_ROOT, serverKeyPath, nullptr, path)
            && SetStringValue(HKEY_CLASSES_ROOT, serverKeyPath, "ThreadingModel", "Apartment");
    }

    // The ASIO entry is always built afresh, so no stale values survive.
    bool WriteAsioEntry(const char* clsidText)
    {
        const std::string driverKeyPath = Join(kAsioDriversPath, kAsioDriverKeyName);
        // When the drivers key is missing, the ASIO key is created under SOFTWARE. When it exists,
        // any old driver key is deleted first.
        if (!KeyExists(HKEY_LOCAL_MACHINE, kAsioDriversPath))
        {
            if (CreateRegistrySubkey(HKEY_LOCAL_MACHINE, kSoftwarePath, kAsioKeyName) != 0)
                return false;
        }
        else if (KeyExists(HKEY_LOCAL_MACHINE, driverKeyPath)
                 && !DeleteTree(HKEY_LOCAL_MACHINE, kAsioDriversPath, kAsioDriverKeyName))
        {
            return false;
        }

        // This fails when the drivers key still cannot be opened for creating subkeys.
        return CreateRegistrySubkey(HKEY_LOCAL_MACHINE, kAsioDriversPath, kAsioDriverKeyName) == 0
            && SetStringValue(HKEY_LOCAL_MACHINE, driverKeyPath, "CLSID", clsidText)
            && SetStringValue(HKEY_LOCAL_MACHINE, driverKeyPath, "Description", kDriverName);
    }
}

// Returns 0 when the subkey already opens for reading or was just created, and -1 when the parent
// cannot be opened or the create fails.
int CreateRegistrySubkey(HKEY root, const char* parentPath, const char* name)
{
    CRegistryKey key;
    if (key.Open(root, Join(parentPath, name).c_str(), KEY_READ) == ERROR_SUCCESS)
        return 0;

    CRegistryKey parent;
    if (parent.Open(root, parentPath, KEY_CREATE_SUB_KEY) != ERROR_SUCCESS)
        return -1;
    if (key.Create(parent.Get(), name) != ERROR_SUCCESS)
        return -1;
    return 0;
}

int RegisterDriver(REFCLSID clsid, HMODULE module)
{
    char path[kModulePathSize];
    int result = ReadModulePath(module, path);
    if (result != kRegistrationOk)
        return result;
    CharLowerA(path);

    char clsidText[kClassIdTextSize];
    result = ReadClassIdText(clsid, clsidText);
    if (result != kRegistrationOk)
        return result;

    // A class entry that already names this file is left as it is.
    const std::string classKeyPath = Join(kClassesPath, clsidText);
    // For example, a class key whose stored server path lowercases to this module's path skips
    // straight to the ASIO entry. A missing key, or one naming another file, is deleted if present
    // and written fresh.
    const bool classKeyExists = KeyExists(HKEY_CLASSES_ROOT, classKeyPath);
    if (!classKeyExists || !ServerPathIs(classKeyPath, path))
    {
        if (classKeyExists && !DeleteTree(HKEY_CLASSES_ROOT, kClassesPath, clsidText))
            return kRegistrationRegistryFailed;
        if (!WriteClassEntry(clsidText, path))
            return kRegistrationRegistryFailed;
    }

    if (!WriteAsioEntry(clsidText))
        return kRegistrationRegistryFailed;
    return kRegistrationOk;
}

int UnregisterDriver(REFCLSID clsid, HMODULE module)
{
    char path[kModulePathSize];
    int result = ReadModulePath(module, path);
    if (result != kRegistrationOk)
        return result;

    char clsidText[kClassIdTextSize];
    result = ReadClassIdText(clsid, clsidText);
    if (result != kRegistrationOk)
        return result;

    // Each entry is deleted whatever server path it holds. Reading the module path only requires
    // that the path be readable.
    if (KeyExists(HKEY_CLASSES_ROOT, Join(kClassesPath, clsidText))
        && !DeleteTree(HKEY_CLASSES_ROOT, kClassesPath, clsidText))
        return kRegistrationRegistryFailed;

    // A missing ASIO driver key counts as already unregistered.
    if (KeyExists(HKEY_LOCAL_MACHINE, Join(kAsioDriversPath, kAsioDriverKeyName))
        && !DeleteTree(HKEY_LOCAL_MACHINE, kAsioDriversPath, kAsioDriverKeyName))
        return kRegistrationRegistryFailed;
    return kRegistrationOk;
}
