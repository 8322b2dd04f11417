// The setup's road: regsvr32 in the wine prefix, writing the prefix's real
// registry, then a host creating the driver through COM.

#include "AsioInterface.h"
#include "DriverIdentity.h"
#include "driver/support/ProcessRunner.h"
#include "driver/support/RegistryProbe.h"
#include "driver/support/TestPaths.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
    // Lower-cases the path so it can be compared with the path the registration writes, which
    // these tests expect in lower case.
    std::string LowerCaseNarrow(const std::filesystem::path& path)
    {
        std::string text = path.string();
        CharLowerA(text.data());
        return text;
    }

    // Name of a sub-key or value the tests plant in order to see whether registration kept or
    // rebuilt a key.
    const char kMarker[] = "Marker";

    // regsvr32's exit code when the library loaded but its (un)registration export failed.
    const DWORD kServerCallFailed = 5;

    // Deletes the class key and the driver's ASIO key both before and after each test, so each
    // test starts without a registration and leaves none behind.
    class Regsvr32 : public ::testing::Test
    {
    protected:
        void SetUp() override { Clean(); }
        void TearDown() override { Clean(); }

        static void Clean()
        {
            DeleteTree(HKEY_CLASSES_ROOT, kClassKeyPath);
            DeleteTree(HKEY_LOCAL_MACHINE, kAsioDriverKeyPath);
        }

        const std::wstring m_driver = BuiltDriverPath().wstring();
    };
}

TEST_F(Regsvr32, RegistersBothEntriesWithTheLowerCasePath)
{
    ASSERT_EQ(RunRegsvr32(L"/s", m_driver), 0u);
    ExpectDriverRegistered(LowerCaseNarrow(BuiltDriverPath()));
}

// The marker sub-key under the class key must survive a second registration, while the stale value
// under the driver's ASIO key must be gone, which shows that key is rebuilt.
TEST_F(Regsvr32, AgainKeepsTheClassEntryAndRebuildsTheAsioEntry)
{
    ASSERT_EQ(RunRegsvr32(L"/s", m_driver), 0u);
    CreateKey(HKEY_CLASSES_ROOT, std::string(kClassKeyPath) + "\\" + kMarker);
    WriteText(HKEY_LOCAL_MACHINE, kAsioDriverKeyPath, kMarker, "stale");

    ASSERT_EQ(RunRegsvr32(L"/s", m_driver), 0u);
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, std::string(kClassKeyPath) + "\\" + kMarker));
    EXPECT_FALSE(ReadValue(HKEY_LOCAL_MACHINE, kAsioDriverKeyPath, kMarker).has_value());
}

// A class entry that names another server's path is replaced by one that names the built library.
TEST_F(Regsvr32, ReplacesTheClassEntryOfAnotherServer)
{
    CreateKey(HKEY_CLASSES_ROOT, std::string(kClassKeyPath) + "\\" + kMarker);
    CreateKey(HKEY_CLASSES_ROOT, kServerKeyPath);
    WriteText(HKEY_CLASSES_ROOT, kServerKeyPath, nullptr, "c:\\program files\\other\\siskinasio.dll");

    ASSERT_EQ(RunRegsvr32(L"/s", m_driver), 0u);
    ExpectDriverRegistered(LowerCaseNarrow(BuiltDriverPath()));
}

TEST_F(Regsvr32, UnregisterRemovesBothEntriesAndKeepsTheAsioKey)
{
    ASSERT_EQ(RunRegsvr32(L"/s", m_driver), 0u);
    ASSERT_EQ(RunRegsvr32(L"/u /s", m_driver), 0u);
    ExpectDriverNotRegistered();
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kAsioDriversPath));

    // A second unregistration with nothing left still exits with 0.
    EXPECT_EQ(RunRegsvr32(L"/u /s", m_driver), 0u) << "nothing left to unregister";
}

TEST_F(Regsvr32, RenamedCopyFailsBothWaysAndTouchesNothing)
{
    TempDirectory directory;
    const std::filesystem::path copy = directory.CopyDriver(L"OtherName.dll");
    // Registering under another file name fails in the server call and writes neither entry.
    EXPECT_EQ(RunRegsvr32(L"/s", copy.wstring()), kServerCallFailed);
    ExpectDriverNotRegistered();

    ASSERT_EQ(RunRegsvr32(L"/s", m_driver), 0u);
    // Unregistering through the renamed copy also fails and leaves the real registration in place.
    EXPECT_EQ(RunRegsvr32(L"/u /s", copy.wstring()), kServerCallFailed);
    ExpectDriverRegistered(LowerCaseNarrow(BuiltDriverPath()));
}

TEST_F(Regsvr32, RegistryThatRefusesTheAsioEntryFailsTheRegistration)
{
    // A volatile SOFTWARE\ASIO takes no lasting driver key below it.
    DeleteTree(HKEY_LOCAL_MACHINE, kAsioDriversPath);
    // The third argument makes SOFTWARE\ASIO volatile, so the driver key the registration tries to
    // create below it cannot be stored lastingly.
    CreateKey(HKEY_LOCAL_MACHINE, kAsioDriversPath, true);

    EXPECT_EQ(RunRegsvr32(L"/s", m_driver), kServerCallFailed);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kAsioDriverKeyPath));

    // Removes the volatile parent key as well, since Clean only deletes the driver's own key.
    DeleteTree(HKEY_LOCAL_MACHINE, kAsioDriversPath);
}

TEST_F(Regsvr32, RegisteredDriverIsCreatedThroughComAsIasio)
{
    ASSERT_EQ(RunRegsvr32(L"/s", m_driver), 0u);
    // COM must be initialised on this thread before CoCreateInstance; the apartment is left again
    // at the end of the test.
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));

    void* object = nullptr;
    // The class id is passed as the interface id too, which is how hosts ask the driver for IASIO.
    ASSERT_EQ(CoCreateInstance(CLSID_SiskinAsio, nullptr, CLSCTX_INPROC_SERVER, CLSID_SiskinAsio, &object), S_OK);
    auto* asio = static_cast<IASIO*>(object);
    // Zeroed, so the comparison sees a terminated string even if getDriverName writes nothing.
    char name[32] = {};
    asio->getDriverName(name);
    EXPECT_STREQ(name, kDriverName);
    EXPECT_EQ(asio->getDriverVersion(), kDriverVersion);
    // A count of zero shows this test held the only reference to the driver it created.
    EXPECT_EQ(asio->Release(), 0u);

    CoUninitialize();
}
