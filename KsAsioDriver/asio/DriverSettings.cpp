/*
 * Keeps the driver's sample rate, word size and latency index per host. They live in a key under
 * HKEY_CURRENT_USER whose path is the settings base followed by the host's executable file name.
 * Load and the two setters keep only values their validity checks accept. Save writes the three
 * back as DWORDs.
 */
#include "asio/DriverSettings.h"

#include "DriverIdentity.h"
#include "util/Library.h"
#include "util/RegistryKey.h"

#include <cstring>

namespace
{
    typedef DWORD(WINAPI* GetProcessImageFileNameAFunction)(HANDLE process, LPSTR name, DWORD size);

    // Appends the host's executable file name (after the last backslash of its
    // image name), cut to what fits; nothing when it cannot be found.
    void AppendHostName(char* key, size_t size)
    {
        // Psapi is loaded at run time. If the export is missing, the key gets no host name.
        CLibrary psapi(L"Psapi.dll");
        auto getImageName = psapi.Find<GetProcessImageFileNameAFunction>("GetProcessImageFileNameA");
        if (getImageName == nullptr)
            return;

        char image[MAX_PATH] = {};
        const DWORD length = getImageName(GetCurrentProcess(), image, sizeof(image));
        // A length that fills the buffer is taken as truncated.
        if (length == 0 || length >= sizeof(image))
            return;
        const char* lastBackslash = std::strrchr(image, '\\');
        if (lastBackslash == nullptr)
            return;

        const size_t used = std::strlen(key);
        // Appends at most the room left after the base, minus one byte for the terminator: for a
        // 100-byte key holding 40 characters, up to 59.
        std::strncat(key, lastBackslash + 1, size - used - 1);
    }

    // The value when it is a 4-byte REG_DWORD that the check accepts.
    bool ReadDword(HKEY key, const char* name, bool (*isValid)(long), long* value)
    {
        DWORD type = REG_NONE;
        DWORD data = 0;
        DWORD size = sizeof(data);
        if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) != ERROR_SUCCESS)
            return false;
        // Any other type, or any size but 4 bytes, leaves the caller's default in place.
        if (type != REG_DWORD || size != sizeof(data) || !isValid(static_cast<long>(data)))
            return false;
        *value = static_cast<long>(data);
        return true;
    }

    bool WriteDword(HKEY key, const char* name, long value)
    {
        const DWORD data = static_cast<DWORD>(value);
        return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof(data)) ==
               ERROR_SUCCESS;
    }
}

CDriverSettings::CDriverSettings()
{
    std::strncpy(m_keyPath, kSettingsBasePath, sizeof(m_keyPath) - 1);
    AppendHostName(m_keyPath, sizeof(m_keyPath));
}

bool CDriverSettings::Load()
{
    CRegistryKey key;
    if (key.Open(HKEY_CURRENT_USER, m_keyPath, KEY_QUERY_VALUE) != ERROR_SUCCESS)
        return false;

    // Defaults go in first, so a missing or rejected value falls back field by field while the
    // result still reports false.
    m_sampleRate = kSampleRate;
    m_wordSize = kDefaultWordSize;
    m_latencyIndex = kDefaultLatencyIndex;
    const bool rateRead = ReadDword(key.Get(), "SampleRate", &IsValidSampleRate, &m_sampleRate);
    const bool wordSizeRead = ReadDword(key.Get(), "SampleWordSize", &IsValidWordSize, &m_wordSize);
    const bool latencyRead = ReadDword(key.Get(), "Latency", &IsValidLatencyIndex, &m_latencyIndex);
    return rateRead && wordSizeRead && latencyRead;
}

void CDriverSettings::Save() const
{
    CRegistryKey key;
    if (key.Create(HKEY_CURRENT_USER, m_keyPath, KEY_WRITE) != ERROR_SUCCESS)
        return;
    // Writes stop at the first failure, leaving any later values as they were in the registry.
    if (!WriteDword(key.Get(), "SampleRate", m_sampleRate))
        return;
    if (!WriteDword(key.Get(), "SampleWordSize", m_wordSize))
        return;
    WriteDword(key.Get(), "Latency", m_latencyIndex);
}

bool CDriverSettings::SetSampleRate(long rate)
{
    if (!IsValidSampleRate(rate))
        return false;
    m_sampleRate = rate;
    return true;
}

bool CDriverSettings::SetLatencyIndex(long index)
{
    if (!IsValidLatencyIndex(index))
        return false;
    m_latencyIndex = index;
    return true;
}
