/*
 * Finds the test program's folder and the driver built beside it, and gives tests a throwaway
 * folder to copy that driver into.
 */
#include "driver/support/TestPaths.h"

#include <windows.h>

#include <atomic>
#include <string>

std::filesystem::path ProgramDirectory()
{
    wchar_t path[MAX_PATH];
    // A null module asks for the running executable's path; length counts the characters copied,
    // and parent_path drops the file name.
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::filesystem::path(std::wstring(path, length)).parent_path();
}

std::filesystem::path BuiltDriverPath()
{
    return ProgramDirectory() / L"SiskinAsio.dll";
}

TempDirectory::TempDirectory()
{
    static std::atomic<int> counter{0};
    m_path = std::filesystem::temp_directory_path()
        / (L"siskin-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter));
    // Leftovers from an earlier process with the same id and counter are removed first; unlike the
    // destructor, these calls throw on failure.
    std::filesystem::remove_all(m_path);
    std::filesystem::create_directories(m_path);
}

TempDirectory::~TempDirectory()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::filesystem::path TempDirectory::CopyDriver(const std::filesystem::path& relativeName) const
{
    const std::filesystem::path target = m_path / relativeName;
    // Parent folders are created so names with subfolders work, and an earlier copy under the same
    // name is overwritten.
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::copy_file(BuiltDriverPath(), target, std::filesystem::copy_options::overwrite_existing);
    return target;
}
