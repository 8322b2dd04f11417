// The per-host settings: read once when the driver is created, each value
// taken only when it is a 4-byte REG_DWORD inside its range, written by
// setSampleRate under the base key and the host's executable name.

#include "driver/host/HostTest.h"

#include "DriverIdentity.h"
#include "driver/support/RegistryProbe.h"

#include <string>

namespace
{
    // The settings key of this test executable itself.
    const std::string kSettingsKey = std::string(kSettingsBasePath) + "SiskinAsioTests.exe";

    struct StoredValue
    {
        const char* name;
        DWORD type;
        std::vector<BYTE> data;
    };

    // Stores the value's four bytes in host byte order, as REG_DWORD data.
    StoredValue Dword(const char* name, DWORD value)
    {
        const auto* bytes = reinterpret_cast<const BYTE*>(&value);
        return {name, REG_DWORD, std::vector<BYTE>(bytes, bytes + sizeof(value))};
    }

    struct SettingsCase
    {
        const char* name;
        std::vector<StoredValue> stored;
        long wordSize;      // what the driver then uses
        long latencyIndex;
    };

    // The defaults are word size 3 and latency index 3. Each value is judged alone: LatencySix
    // falls back to 3 while its word size 2 is taken, and WordSizeZero falls back while its
    // Latency 1 is taken. A type other than REG_DWORD, or data other than four bytes, is ignored.
    // Stored rates of 0 or 48000 leave the driver at 44100.
    const SettingsCase kSettingsCases[] = {
        {"Missing", {}, 3, 3},
        {"Valid24Bit", {Dword("SampleRate", 44100), Dword("SampleWordSize", 3), Dword("Latency", 3)}, 3, 3},
        {"Valid16BitLowLatency", {Dword("SampleRate", 44100), Dword("SampleWordSize", 2), Dword("Latency", 0)}, 2, 0},
        {"ValidHighStability", {Dword("Latency", 5)}, 3, 5},
        {"OnlyWordSize", {Dword("SampleWordSize", 2)}, 2, 3},
        {"LatencySix", {Dword("SampleWordSize", 2), Dword("Latency", 6)}, 2, 3},
        {"LatencyNegative", {Dword("Latency", 0xFFFFFFFF)}, 3, 3},
        {"LatencyHuge", {Dword("Latency", 40)}, 3, 3},
        {"WordSizeZero", {Dword("SampleWordSize", 0), Dword("Latency", 1)}, 3, 1},
        {"WordSizeOne", {Dword("SampleWordSize", 1)}, 3, 3},
        {"WordSizeFour", {Dword("SampleWordSize", 4)}, 3, 3},
        {"RateZero", {Dword("SampleRate", 0), Dword("Latency", 2)}, 3, 2},
        {"Rate48000", {Dword("SampleRate", 48000), Dword("SampleWordSize", 2)}, 2, 3},
        {"LatencyAsText", {{"Latency", REG_SZ, {'1', 0}}}, 3, 3},
        {"WordSizeAsBinary", {{"SampleWordSize", REG_BINARY, {2, 0, 0, 0}}}, 3, 3},
        {"LatencyShort", {{"Latency", REG_DWORD, {1, 0}}}, 3, 3},
        {"LatencyOneByte", {{"Latency", REG_BINARY, {1}}}, 3, 3},
        {"WordSizeAsQword", {{"SampleWordSize", REG_QWORD, {2, 0, 0, 0, 0, 0, 0, 0}}}, 3, 3},
        {"LatencyBigEndian", {{"Latency", REG_DWORD_BIG_ENDIAN, {0, 0, 0, 1}}}, 3, 3},
        {"LatencyLongerThanADword", {{"Latency", REG_DWORD, {1, 0, 0, 0, 0, 0, 0, 0}}}, 3, 3},
    };

    void PrintTo(const SettingsCase& c, std::ostream* out)
    {
        *out << c.name;
    }

    class Settings : public HostTest, public ::testing::WithParamInterface<SettingsCase>
    {
    protected:
        // Each case starts with the device filter registered, so init can succeed.
        void SetUp() override
        {
            HostTest::SetUp();
            AddDeviceFilter(kDevicePath);
        }

        std::optional<DWORD> StoredDword(const char* name)
        {
            return ReadDword(HKEY_CURRENT_USER, kSettingsKey, name);
        }
    };

    using SettingsKey = Settings;
}

TEST_P(Settings, StoredValuesOrDefaults)
{
    const SettingsCase& c = GetParam();
    // The key is created only when a case stores a value, so Missing runs with no key at all.
    if (!c.stored.empty())
        CreateKey(HKEY_CURRENT_USER, kSettingsKey);
    for (const StoredValue& value : c.stored)
        WriteValue(HKEY_CURRENT_USER, kSettingsKey, value.name, value.type, value.data.data(),
                   static_cast<DWORD>(value.data.size()));
    CreateDriver();
    ASSERT_EQ(host->init(nullptr), ASIOTrue);

    ASIOSampleRate rate = 0;
    ASSERT_EQ(host->getSampleRate(&rate), ASE_OK);
    EXPECT_EQ(rate, 44100.0);

    long minimum = 0, maximum = 0, preferred = 0, granularity = 0;
    ASSERT_EQ(host->getBufferSize(&minimum, &maximum, &preferred, &granularity), ASE_OK);
    // preferred is 64 << latencyIndex, so index 3 gives 512 and index 0 gives 64. The latency is
    // (192 << index) + 55, so index 3 gives 1591 and index 0 gives 247.
    EXPECT_EQ(preferred, 64L << c.latencyIndex);
    long input = 0, output = 0;
    ASSERT_EQ(host->getLatencies(&input, &output), ASE_OK);
    EXPECT_EQ(input, (192L << c.latencyIndex) + 55);
    EXPECT_EQ(output, input);

    ASIOChannelInfo info = {};
    // A zeroed record asks about output channel 0, and its sample type follows the word size.
    ASSERT_EQ(host->getChannelInfo(&info), ASE_OK);
    EXPECT_EQ(info.type, c.wordSize == 3 ? ASIOSTInt24LSB : ASIOSTInt16LSB);

    // The host's buffers and both pins follow the word size.
    ASSERT_EQ(host.CreateBuffers(AllChannels(), preferred), ASE_OK);
    EXPECT_EQ(static_cast<BYTE*>(host.Info(0).buffers[1]) - static_cast<BYTE*>(host.Info(0).buffers[0]),
              preferred * c.wordSize);
    for (const SimKsPinCreation& creation : device->PinCreations())
    {
        ASSERT_NE(creation.Wave(), nullptr);
        EXPECT_EQ(creation.Wave()->wBitsPerSample, 8 * c.wordSize);
        // Two channels per frame, so the block align is twice the word size.
        EXPECT_EQ(creation.Wave()->nBlockAlign, 2 * c.wordSize);
    }

    // What setSampleRate writes back is what the driver uses.
    ASSERT_EQ(host->setSampleRate(44100.0), ASE_OK);
    // setSampleRate writes the rate together with the word size and latency index in use, defaults
    // included.
    EXPECT_EQ(StoredDword("SampleRate"), std::optional<DWORD>(44100));
    EXPECT_EQ(StoredDword("SampleWordSize"), std::optional<DWORD>(c.wordSize));
    EXPECT_EQ(StoredDword("Latency"), std::optional<DWORD>(c.latencyIndex));
}

INSTANTIATE_TEST_SUITE_P(, Settings, ::testing::ValuesIn(kSettingsCases),
                         [](const auto& info) { return std::string(info.param.name); });

// With no key and no init, setSampleRate at the current rate writes exactly three values under
// this host's key and creates nothing else under the base path. It reports no rate change.
TEST_F(SettingsKey, SetSampleRateWritesUnderTheHostsFileNameOnly)
{
    CreateDriver();
    ASSERT_EQ(host->setSampleRate(44100.0), ASE_OK);
    EXPECT_EQ(host.SampleRateChanges(), 0) << "the rate did not change";

    const std::optional<KeyCounts> counts = CountKeyContents(HKEY_CURRENT_USER, kSettingsKey);
    ASSERT_TRUE(counts.has_value()) << "no settings under " << kSettingsKey;
    EXPECT_EQ(counts->values, 3u);
    EXPECT_EQ(counts->subkeys, 0u);
    const std::optional<KeyCounts> base = CountKeyContents(HKEY_CURRENT_USER, SISKIN_SETTINGS_PATH);
    ASSERT_TRUE(base.has_value());
    EXPECT_EQ(base->subkeys, 1u);
    EXPECT_EQ(base->values, 0u);
    EXPECT_EQ(StoredDword("SampleRate"), std::optional<DWORD>(44100));
    EXPECT_EQ(StoredDword("SampleWordSize"), std::optional<DWORD>(3));
    EXPECT_EQ(StoredDword("Latency"), std::optional<DWORD>(3));
}

// A low latency stored for another executable is ignored, so the preferred size stays at the
// default 512.
TEST_F(SettingsKey, AnotherHostsSettingsAreNotRead)
{
    const std::string other = std::string(kSettingsBasePath) + "OtherHost.exe";
    CreateKey(HKEY_CURRENT_USER, other);
    const DWORD lowLatency = 0;
    WriteValue(HKEY_CURRENT_USER, other, "Latency", REG_DWORD, &lowLatency, sizeof(lowLatency));
    CreateDriver();
    long minimum = 0, maximum = 0, preferred = 0, granularity = 0;
    ASSERT_EQ(host->getBufferSize(&minimum, &maximum, &preferred, &granularity), ASE_OK);
    EXPECT_EQ(preferred, 512);
}
