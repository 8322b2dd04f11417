#pragma once

#include <filesystem>

// The folder of the running test program; the built SiskinAsio.dll sits there too.
std::filesystem::path ProgramDirectory();
std::filesystem::path BuiltDriverPath();

// A fresh folder under the prefix's temp folder, removed with everything in it.
class TempDirectory
{
public:
    TempDirectory();
    ~TempDirectory();

    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

    // Copies the built driver into this folder under the given relative name.
    std::filesystem::path CopyDriver(const std::filesystem::path& relativeName) const;

private:
    std::filesystem::path m_path;
};
