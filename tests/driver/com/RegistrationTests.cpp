/*
 * Tests for RegisterDriver and UnregisterDriver, each run inside a RegistrySandbox and, unless it
 * passes another handle, registering CLSID_SiskinAsio for this test program's own module. Results
 * are read back through the RegistryProbe helpers. The class entry lives under HKEY_CLASSES_ROOT
 * and the ASIO entry under HKEY_LOCAL_MACHINE. Tests plant a Marker subkey or value beforehand, so
 * its survival shows whether registration kept an entry or rebuilt it. Two parameterized suites
 * cover what may already sit at the server path, and registries where some key cannot be created.
 * The remaining tests cover module handles whose path is unreadable or cut short, and
 * unregistration.
 */
#include "DriverIdentity.h"
#include "com/DriverRegistration.h"
#include "driver/support/RegistryProbe.h"
#include "driver/support/RegistrySandbox.h"
#include "driver/support/TestPaths.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
    // Registration runs here for the test program itself: any loaded module will do.
    HMODULE ThisProgram()
    {
        // A null module name gives the handle of the process's executable, so the path registered
        // is the test program's own.
        return GetModuleHandleW(nullptr);
    }

    std::string LowerCase(std::string text)
    {
        // The parameter is a copy, so the caller's string is untouched; std::string's data() is
        // writable and NUL-terminated, which lets CharLowerA convert in place.
        CharLowerA(text.data());
        return text;
    }

    std::string ThisProgramPath()
    {
        char path[MAX_PATH];
        const DWORD length = GetModuleFileNameA(ThisProgram(), path, MAX_PATH);
        // Building the string from the returned length keeps it exact; if the call fails it
        // returns 0 and the path is empty.
        return std::string(path, length);
    }

    int Register()
    {
        return RegisterDriver(CLSID_SiskinAsio, ThisProgram());
    }

    // Name of the subkey or value the tests plant, so a later check can tell whether registration
    // left an entry alone or rewrote it.
    const char kMarker[] = "Marker";
}

TEST(Registration, WritesTheClassAndAsioEntriesExactly)
{
    RegistrySandbox sandbox;
    ASSERT_EQ(Register(), kRegistrationOk);
    ExpectDriverRegistered(LowerCase(ThisProgramPath()));
}

TEST(Registration, AgainFromTheSamePathKeepsTheClassEntryAndRebuildsTheAsioEntry)
{
    RegistrySandbox sandbox;
    ASSERT_EQ(Register(), kRegistrationOk);
    // The subkey under the class key and the stale value in the ASIO key act as markers of what
    // the second registration keeps.
    CreateKey(HKEY_CLASSES_ROOT, std::string(kClassKeyPath) + "\\" + kMarker);
    WriteText(HKEY_LOCAL_MACHINE, kAsioDriverKeyPath, kMarker, "stale");

    ASSERT_EQ(Register(), kRegistrationOk);
    // The class marker survives: with the same path already registered, the class entry is not
    // deleted and rewritten.
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, std::string(kClassKeyPath) + "\\" + kMarker));
    // The stale value is gone, so the ASIO entry is rebuilt even when the class entry is kept.
    EXPECT_FALSE(ReadValue(HKEY_LOCAL_MACHINE, kAsioDriverKeyPath, kMarker).has_value());

    // The marker is removed first, so the final check sees only what registration itself wrote.
    DeleteTree(HKEY_CLASSES_ROOT, std::string(kClassKeyPath) + "\\" + kMarker);
    ExpectDriverRegistered(LowerCase(ThisProgramPath()));
}

TEST(Registration, LeavesOtherAsioDriversAlone)
{
    RegistrySandbox sandbox;
    CreateKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\ASIO\\Other driver");
    // A CLSID other than this driver's, under a sibling key of the driver's own ASIO entry.
    WriteText(HKEY_LOCAL_MACHINE, "SOFTWARE\\ASIO\\Other driver", "CLSID", "{00000000-0000-0000-0000-000000000001}");
    ASSERT_EQ(Register(), kRegistrationOk);
    ASSERT_EQ(UnregisterDriver(CLSID_SiskinAsio, ThisProgram()), kRegistrationOk);
    // Neither registration nor unregistration may touch another driver's key under SOFTWARE\ASIO.
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\ASIO\\Other driver"));
}

namespace
{
    // What an earlier registration, or another program, may have left as the server path.
    struct StoredServer
    {
        // Test name, also used as the parameter name in the test's full name.
        const char* name;
        // False means the server key is not created at all.
        bool hasServerKey;
        // Registry type written for the key's default value.
        DWORD type;
        std::string data;   // stored byte for byte, NUL included only where written here
        // Expected outcome: true if registration treats the stored path as this library and leaves
        // the class key, with its marker, in place.
        bool kept;
        // False writes data through WriteUnterminatedText, without a trailing NUL.
        bool terminated = true;
    };

    std::vector<StoredServer> StoredServers()
    {
        const std::string path = ThisProgramPath();
        std::string upper = path;
        CharUpperA(upper.data());
        // Only a REG_SZ holding this program's path with its terminator is kept, in any letter
        // case. A different path, an expandable or binary type, a missing NUL, 400 characters
        // (more than MAX_PATH) or no server key all lead to a rebuild.
        return {
            {"SamePathInOtherCase", true, REG_SZ, upper + '\0', true},
            {"SamePathLowerCase", true, REG_SZ, LowerCase(path) + '\0', true},
            {"OtherPath", true, REG_SZ, std::string("c:\\other\\siskinasio.dll") + '\0', false},
            {"SamePathAsExpandableString", true, REG_EXPAND_SZ, path + '\0', false},
            {"SamePathAsBinary", true, REG_BINARY, path + '\0', false},
            {"SamePathWithoutTerminator", true, REG_SZ, path, false, false},
            {"PathLongerThanTheBuffer", true, REG_SZ, std::string(400, 'x') + '\0', false},
            {"NoServerKey", false, REG_NONE, "", false},
        };
    }

    // Found by argument-dependent lookup, so failure messages print the case's name instead of its
    // raw bytes.
    void PrintTo(const StoredServer& stored, std::ostream* out)
    {
        *out << stored.name;
    }

    // An empty fixture that ties the TEST_P below to the StoredServer parameter.
    class StoredServerPath : public ::testing::TestWithParam<StoredServer>
    {
    };
}

TEST_P(StoredServerPath, CountsAsThisLibraryOnlyAsATerminatedStringOfTheSamePath)
{
    const StoredServer& stored = GetParam();
    RegistrySandbox sandbox;
    CreateKey(HKEY_CLASSES_ROOT, std::string(kClassKeyPath) + "\\" + kMarker);
    if (stored.hasServerKey)
    {
        CreateKey(HKEY_CLASSES_ROOT, kServerKeyPath);
        // Terminated data is written byte for byte with its size, so the NUL inside data is stored
        // too.
        if (stored.terminated)
            WriteValue(HKEY_CLASSES_ROOT, kServerKeyPath, nullptr, stored.type, stored.data.data(),
                       static_cast<DWORD>(stored.data.size()));
        else
            WriteUnterminatedText(HKEY_CLASSES_ROOT, kServerKeyPath, stored.data);
    }

    ASSERT_EQ(Register(), kRegistrationOk);

    // The marker's survival must match kept: a rebuild deletes the class key together with the
    // marker under it.
    EXPECT_EQ(KeyExists(HKEY_CLASSES_ROOT, std::string(kClassKeyPath) + "\\" + kMarker), stored.kept);
    // Only rebuilt entries are checked in full, because kept ones still carry the marker.
    if (!stored.kept)
        ExpectDriverRegistered(LowerCase(ThisProgramPath()));
}

// The empty prefix and the name generator give names such as
// StoredServerPath.CountsAsThisLibraryOnlyAsATerminatedStringOfTheSamePath/OtherPath.
INSTANTIATE_TEST_SUITE_P(, StoredServerPath, ::testing::ValuesIn(StoredServers()),
                         [](const auto& info) { return std::string(info.param.name); });

namespace
{
    // Machines on which some step of registration cannot be done.
    struct BrokenRegistry
    {
        const char* name;
        // Creates only some of the keys registration needs, on top of the sandbox's bare roots.
        void (*arrange)();
    };

    const BrokenRegistry kBrokenRegistries[] = {
        {"NoClassesKey", [] { CreateKey(HKEY_LOCAL_MACHINE, "SOFTWARE"); }},
        {"NoSoftwareKey", [] { CreateKey(HKEY_CLASSES_ROOT, "CLSID"); }},
        // Volatile keys take no lasting subkeys, so creating the entries below them fails.
        {"VolatileClassesKey",
         [] {
             CreateKey(HKEY_CLASSES_ROOT, "CLSID", true);
             CreateKey(HKEY_LOCAL_MACHINE, "SOFTWARE");
         }},
        {"VolatileAsioKey",
         [] {
             CreateKey(HKEY_CLASSES_ROOT, "CLSID");
             CreateKey(HKEY_LOCAL_MACHINE, "SOFTWARE");
             CreateKey(HKEY_LOCAL_MACHINE, kAsioDriversPath, true);
         }},
    };

    void PrintTo(const BrokenRegistry& broken, std::ostream* out)
    {
        *out << broken.name;
    }

    class BrokenRegistryFailsRegistration : public ::testing::TestWithParam<BrokenRegistry>
    {
    };
}

TEST_P(BrokenRegistryFailsRegistration, WithTheRegistryFailureCode)
{
    // Only what arrange creates is added to the Bare roots, and every case must yield the registry
    // failure code rather than success or another code.
    RegistrySandbox sandbox(RegistrySandbox::Roots::Bare);
    GetParam().arrange();
    EXPECT_EQ(Register(), kRegistrationRegistryFailed);
}

INSTANTIATE_TEST_SUITE_P(, BrokenRegistryFailsRegistration, ::testing::ValuesIn(kBrokenRegistries),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Registration, FailsWithoutAModulePath)
{
    RegistrySandbox sandbox;
    // A handle value for which the test expects the module path lookup to fail.
    const HMODULE notAModule = reinterpret_cast<HMODULE>(static_cast<INT_PTR>(0x10));
    EXPECT_EQ(RegisterDriver(CLSID_SiskinAsio, notAModule), kRegistrationNoModulePath);
    EXPECT_EQ(UnregisterDriver(CLSID_SiskinAsio, notAModule), kRegistrationNoModulePath);
    // A failed path lookup must write nothing.
    ExpectDriverNotRegistered();
}

TEST(Registration, FailsForAModulePathThatFillsTheWholeBuffer)
{
    // Folders deep enough that the library's full path needs more than 360 bytes.
    TempDirectory directory;
    std::filesystem::path relative;
    for (int i = 0; i < 8; ++i)
        relative /= std::wstring(50, L'a' + i);
    const std::filesystem::path copy = directory.CopyDriver(relative / L"SiskinAsio.dll");
    ASSERT_GT(copy.wstring().size(), 360u);

    const HMODULE module = LoadLibraryW((L"\\\\?\\" + copy.wstring()).c_str());
    ASSERT_NE(module, nullptr) << "error " << GetLastError();
    char cut[360];
    // When the path does not fit, GetModuleFileNameA truncates it and returns the buffer size, so
    // a result of 360 proves the path is longer than that.
    ASSERT_EQ(GetModuleFileNameA(module, cut, sizeof(cut)), sizeof(cut)) << "the path must fill the buffer";

    RegistrySandbox sandbox;
    // Registration must not register a truncated path; it reports that no module path is
    // available.
    EXPECT_EQ(RegisterDriver(CLSID_SiskinAsio, module), kRegistrationNoModulePath);
    ExpectDriverNotRegistered();
    // Balances the LoadLibraryW after the checks.
    FreeLibrary(module);
}

TEST(Unregistration, RemovesBothEntriesAndKeepsTheAsioKey)
{
    RegistrySandbox sandbox;
    ASSERT_EQ(Register(), kRegistrationOk);
    // A subkey registration never wrote, to show that unregistration removes the server key's
    // whole tree.
    CreateKey(HKEY_CLASSES_ROOT, std::string(kServerKeyPath) + "\\" + kMarker);

    EXPECT_EQ(UnregisterDriver(CLSID_SiskinAsio, ThisProgram()), kRegistrationOk);
    ExpectDriverNotRegistered();
    // Only the driver's own entry goes; the shared ASIO parent key stays.
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kAsioDriversPath));
}

TEST(Unregistration, OfNothingRegisteredSucceeds)
{
    // Both sandbox setups, so unregistering succeeds whether or not the parent keys were prepared.
    for (const auto roots : {RegistrySandbox::Roots::Furnished, RegistrySandbox::Roots::Bare})
    {
        RegistrySandbox sandbox(roots);
        EXPECT_EQ(UnregisterDriver(CLSID_SiskinAsio, ThisProgram()), kRegistrationOk);
    }
}
