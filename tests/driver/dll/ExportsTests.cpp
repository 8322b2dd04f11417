/*
 * Checks the built driver library from outside: its exports and their ordinals, the libraries it
 * imports, its version resource and manifest, and the published names and versions in its identity
 * header. The export, import and manifest tests use the library that Driver() loads once into this
 * process, while the version test reads the file on disk through BuiltDriverPath. NtHeaders and
 * ImportedLibraries walk the PE headers of the loaded image directly. VersionString reads one
 * entry from the U.S. English, Unicode string table that the version test also checks.
 */
#include "DriverIdentity.h"
#include "driver/dll/LoadedDriver.h"
#include "driver/support/TestPaths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
    // One expected export: the name a host or COM looks up, and the ordinal it must also be
    // reachable under.
    struct Export
    {
        WORD ordinal;
        const char* name;
    };

    const Export kExports[] = {
        {1, "DllCanUnloadNow"},
        {2, "DllGetClassObject"},
        {3, "DllMain"},
        {4, "DllRegisterServer"},
        {5, "DllUnregisterServer"},
    };

    // The DOS header at the module base holds, in e_lfanew, the offset of the NT headers; a module
    // handle is its load address, so the offset is added to it directly.
    const IMAGE_NT_HEADERS* NtHeaders(HMODULE module)
    {
        const auto* base = reinterpret_cast<const BYTE*>(module);
        const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
        return reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    }

    // Names of every library in the import table, in table order, read from the loaded image
    // rather than the file.
    std::vector<std::string> ImportedLibraries(HMODULE module)
    {
        const auto* base = reinterpret_cast<const BYTE*>(module);
        const IMAGE_DATA_DIRECTORY& directory
            = NtHeaders(module)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        std::vector<std::string> names;
        // The directory check comes first, so an image without imports returns an empty list and
        // entry is never read; otherwise the walk stops at the descriptor whose Name is zero,
        // which ends the table.
        for (auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
             directory.VirtualAddress != 0 && entry->Name != 0; ++entry)
            names.emplace_back(reinterpret_cast<const char*>(base + entry->Name));
        return names;
    }

    // Returns the string value under the given name, or an empty string when the query fails or
    // finds a zero-length value; the result is copied out of the info buffer.
    std::wstring VersionString(const std::vector<BYTE>& info, const wchar_t* name)
    {
        void* text = nullptr;
        UINT length = 0;
        // 040904b0 is language 0x0409 with code page 0x04b0 (1200), the same pair the version test
        // expects in the translation table.
        const std::wstring query = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
        if (!VerQueryValueW(info.data(), query.c_str(), &text, &length) || length == 0)
            return L"";
        return static_cast<const wchar_t*>(text);
    }
}

TEST(Exports, AreTheFiveEntryPointsUnderTheirOrdinals)
{
    ASSERT_TRUE(Driver().IsComplete());
    for (const Export& e : kExports)
    {
        // Each name must resolve, and resolving it by ordinal through MAKEINTRESOURCEA must give
        // the same address, e.g. DllGetClassObject under ordinal 2.
        const FARPROC byName = GetProcAddress(Driver().module, e.name);
        EXPECT_NE(byName, nullptr) << e.name;
        EXPECT_EQ(byName, GetProcAddress(Driver().module, MAKEINTRESOURCEA(e.ordinal))) << e.name;
    }
    // No export sits under ordinal 6, just past the last one listed.
    EXPECT_EQ(GetProcAddress(Driver().module, MAKEINTRESOURCEA(6)), nullptr);
}

TEST(Exports, LibraryNeedsNoCompilerRuntimeBesideIt)
{
    ASSERT_TRUE(Driver().IsComplete());
    // The list must not be empty, so an import walk that found nothing cannot pass the loop below
    // vacuously.
    const std::vector<std::string> libraries = ImportedLibraries(Driver().module);
    EXPECT_FALSE(libraries.empty());
    for (std::string library : libraries)
    {
        // The copy is lower-cased in place, so a name such as LIBSTDC++-6.DLL is caught too.
        CharLowerA(library.data());
        // libstdc++-6.dll, libgcc_s_*.dll, libwinpthread-1.dll and the like.
        EXPECT_NE(library.rfind("lib", 0), 0u) << library;
    }
}

TEST(Resources, VersionDescribesTheDriverLibrary)
{
    const std::wstring path = BuiltDriverPath().wstring();
    DWORD ignored = 0;
    // A size of zero means the file has no version resource, which the next assertion reports
    // before any query runs.
    std::vector<BYTE> info(GetFileVersionInfoSizeW(path.c_str(), &ignored));
    ASSERT_FALSE(info.empty());
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(info.size()), info.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    // The MS word holds the major version in its high half and the minor in its low half, so
    // 0x00020001 is 2.1, matching the file version text 2.1.0.0.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00020001u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00000000u);
    // 0x00010000 is product version 1.0, matching the text 1.0.0.
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00000000u);
    EXPECT_EQ(fixed->dwFileType, DWORD(VFT_DLL));

    WORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                               &length));
    // One translation entry takes two WORDs, so four bytes means exactly one language and code
    // page pair.
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(translation[0], 0x0409) << "U.S. English";
    EXPECT_EQ(translation[1], 1200) << "Unicode";

    // Putting L"" in front of the narrow macro joins the literals into a wide string, so it
    // compares with the wide value the resource returns.
    EXPECT_EQ(VersionString(info, L"FileVersion"), L"" SISKIN_FILE_VERSION_TEXT);
    EXPECT_EQ(VersionString(info, L"ProductVersion"), L"" SISKIN_PRODUCT_VERSION_TEXT);
    EXPECT_EQ(VersionString(info, L"OriginalFilename"), L"" SISKIN_MODULE_NAME);
    EXPECT_NE(VersionString(info, L"FileDescription").find(L"ASIO"), std::wstring::npos);
}

// Hosts, installed registrations and users' saved settings rely on these
// values; every other test takes them from the driver's own definitions.
TEST(Identity, PublishedNamesAndVersionsStayAsShipped)
{
    EXPECT_STREQ(SISKIN_CLASS_ID_TEXT, "{7A41C2E8-5D93-4B6F-A1C7-3E08F25D9B64}");
    // The same class id as the text above, field by field, so the text and the binary constant
    // cannot drift apart.
    const CLSID shipped = {0x7a41c2e8, 0x5d93, 0x4b6f, {0xa1, 0xc7, 0x3e, 0x08, 0xf2, 0x5d, 0x9b, 0x64}};
    EXPECT_TRUE(IsEqualCLSID(CLSID_SiskinAsio, shipped));
    EXPECT_STREQ(kDriverName, "Siskin ASIO");
    EXPECT_STREQ(kAsioDriverKeyName, "Siskin ASIO driver");
    EXPECT_STREQ(kDriverModuleName, "SiskinAsio.dll");
    EXPECT_STREQ(kAsioDriversPath, "SOFTWARE\\ASIO");
    EXPECT_STREQ(kSettingsBasePath, "Software\\Quillon\\Siskin ASIO driver\\");
    EXPECT_STREQ(SISKIN_FILE_VERSION_TEXT, "2.1.0.0");
    EXPECT_STREQ(SISKIN_PRODUCT_VERSION_TEXT, "1.0.0");
    EXPECT_EQ(kDriverVersion, 2);
    EXPECT_STREQ(kDriverBuildText, L"2.0.0");
}

TEST(Resources, ManifestAsksToRunAsTheInvokerWithoutUiAccess)
{
    ASSERT_TRUE(Driver().IsComplete());
    const HMODULE module = Driver().module;
    // Type 24 is the manifest resource type, and ID 2 is the manifest the loader applies to a DLL.
    const HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(2), MAKEINTRESOURCEW(24));
    ASSERT_NE(resource, nullptr) << "no library manifest";
    // The manifest resource is not null-terminated, so its text is built from the pointer and
    // SizeofResource.
    const auto* data = static_cast<const char*>(LockResource(LoadResource(module, resource)));
    const std::string manifest(data, SizeofResource(module, resource));
    EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos) << manifest;
    EXPECT_NE(manifest.find("uiAccess=\"false\""), std::string::npos) << manifest;

    // ID 1 is the manifest used for a program, which a DLL is not expected to carry.
    EXPECT_EQ(FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)), nullptr)
        << "a second, program-style manifest";
}
