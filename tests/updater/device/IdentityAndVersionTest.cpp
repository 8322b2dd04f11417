/*
 * Checks how a device connects to a simulated pedal: the exact identity request bytes, the device
 * and product ids used afterwards, the retry with the update product id when the pedal stays
 * silent, and how names and versions are read. Version tests also call formatVersion directly and
 * compareVersions on texts, including that one device answers the same whatever it compared
 * before. The last group checks which of a product's revisions getLatestNewerRevision picks.
 */
#include "updater/device/DeviceTestSupport.h"

using namespace devicetest;

namespace
{

class Identity : public PedalTest {};

// Identity and Dunlin second-message waits are cut to silenceMs for pedals that are meant not to
// answer.
MidiTimeouts silentIdentity()
{
    auto t = patientTimeouts();
    t.identityMs = silenceMs;
    t.dunlinSecondMessageMs = silenceMs;
    return t;
}

std::vector<int> productIdsOf (const std::vector<SimulatedPedal::Frame>& frames)
{
    std::vector<int> ids;

    for (auto& frame : frames)
        ids.push_back (frame.header.ProductID);

    return ids;
}

} // namespace

//==============================================================================
struct IdentityBytesCase
{
    const char* name;
    ProductSpec product;
    const char* wire;
};

void PrintTo (const IdentityBytesCase& c, std::ostream* os)    { *os << c.name; }

class IdentityRequestBytes : public PedalTest, public testing::WithParamInterface<IdentityBytesCase> {};

TEST_P (IdentityRequestBytes, AreExact)
{
    useProduct (GetParam().product);
    auto& pedal = addPedal();

    connectedDevice();

    const auto frames = pedal.getFrames();
    ASSERT_FALSE (frames.empty());
    // Only the first frame, the identity request the scan sends first, is compared byte for byte.
    EXPECT_EQ (GetParam().wire, hex (frames[0].wire));
}

INSTANTIATE_TEST_SUITE_P (Identity, IdentityRequestBytes, testing::Values (
    IdentityBytesCase { "ExtendedManufacturerId", { "Kestrel", 2, 0x20, 0x05, 0x05, { "Pedal" } },
                        "F0 00 3D 51 7F 20 05 01 00 7F 7F 7F 48 F7" },
    IdentityBytesCase { "OneByteManufacturerId", wren(),
                        "F0 7D 7F 10 20 01 00 7F 7F 7F 4C F7" }),
    [] (const testing::TestParamInfo<IdentityBytesCase>& info) { return std::string (info.param.name); });

TEST_F (Identity, LaterCommandsCarryTheDeviceIdOfTheReply)
{
    auto setup = pedalSetup();
    setup.deviceId = 0x05;
    auto& pedal = addPedal (setup);

    connectedDevice();

    // The identity request goes to device id 0x7F; the version request 0x08 uses the id 0x05 that
    // came back in the reply.
    const auto versionRequests = pedal.getFrames (0x08);
    ASSERT_EQ (1u, versionRequests.size());
    EXPECT_EQ (0x05, versionRequests[0].header.DeviceID);
    EXPECT_EQ (0x7F, pedal.getFrames (0x01)[0].header.DeviceID);
}

TEST_F (Identity, RetriesWithUpdateProductIdAndTakesTheUpdateFlag)
{
    auto setup = pedalSetup();
    setup.startsInUpdateMode = true;
    auto& pedal = addPedal (setup);

    auto device = connectedDevice (silentIdentity());

    // Silence to product id 0x20 brings a second request with 0x21, which the pedal in update mode
    // answers.
    EXPECT_EQ ((std::vector<int> { 0x20, 0x21 }), productIdsOf (pedal.getFrames (0x01)));
    EXPECT_TRUE (device->isInUpdateMode());
    // A device in update mode is not asked for its version, so its version text stays empty.
    EXPECT_TRUE (pedal.getFrames (0x08).empty());
    EXPECT_TRUE (device->getCurrentVersion().isEmpty());
    EXPECT_JSTR ("Wren \"Stage Left\" (waiting for update)", device->getDescription());
}

TEST_F (Identity, IsNotRetriedWhenTheUpdateProductIdIsTheSame)
{
    auto spec = wren();
    spec.updateProductId = spec.productId;
    useProduct (spec);
    auto& pedal = addPedal();
    pedal.script (0x01, 0, SimulatedPedal::noReply());

    // With both ids equal, silence leaves a single request, and connect fails with the ports
    // closed.
    EXPECT_FALSE (makeDevice (silentIdentity())->connect (0, 0));
    EXPECT_EQ (1u, pedal.getFrames (0x01).size());
    EXPECT_EQ (0, ports.getNumOpenPorts());
}

struct UnretriedFailure
{
    const char* name;
    SimulatedPedal::Fault fault;
};

void PrintTo (const UnretriedFailure& c, std::ostream* os)    { *os << c.name; }

class IdentityFailure : public PedalTest, public testing::WithParamInterface<UnretriedFailure> {};

// Only silence suggests a device in update mode; anything else is an answer.
TEST_P (IdentityFailure, OtherThanSilenceIsNotRetried)
{
    auto& pedal = addPedal();
    pedal.script (0x01, 0, GetParam().fault);

    // Each fault makes connect fail after a single identity request.
    EXPECT_FALSE (makeDevice()->connect (0, 0));
    EXPECT_EQ (1u, pedal.getFrames (0x01).size());
    EXPECT_EQ (0, ports.getNumOpenPorts());
}

INSTANTIATE_TEST_SUITE_P (Identity, IdentityFailure, testing::Values (
    UnretriedFailure { "ErrorReply", SimulatedPedal::errorReply (0) },
    UnretriedFailure { "BadChecksum", SimulatedPedal::badChecksum() },
    UnretriedFailure { "FrameEndingInsideItsHeader", SimulatedPedal::shortFrame() },
    UnretriedFailure { "WrongProc", SimulatedPedal::wrongProc() },
    UnretriedFailure { "ReplyOfThreeBytes", SimulatedPedal::truncatedReply (3) }),
    [] (const testing::TestParamInfo<UnretriedFailure>& info) { return std::string (info.param.name); });

TEST_F (Identity, ReplyOfFourBytesIsEnough)
{
    auto& pedal = addPedal();
    // Only the first identity reply is cut to four bytes; that is still enough to connect, and it
    // carries the device id 0x05 that the version request reuses.
    pedal.script (0x01, 1, SimulatedPedal::truncatedReply (4));

    auto device = connectedDevice();

    EXPECT_FALSE (device->isInUpdateMode());
    EXPECT_EQ (0x05, pedal.getFrames (0x08).at (0).header.DeviceID);
}

TEST_F (Identity, ReplyWithoutNameFieldsLeavesTheUserNameEmpty)
{
    auto setup = pedalSetup();
    setup.identityHasNames = false;
    addPedal (setup);

    auto device = connectedDevice();

    // Without name fields the description drops the quoted name.
    EXPECT_TRUE (device->getUserDeviceName().isEmpty());
    EXPECT_JSTR ("Wren (at version 1.5)", device->getDescription());
}

TEST_F (Identity, UserNameIsTrimmed)
{
    addPedal();

    auto device = connectedDevice();

    EXPECT_JSTR ("Stage Left", device->getUserDeviceName());
    EXPECT_JSTR ("Wren \"Stage Left\" (at version 1.5)", device->getDescription());
}

TEST_F (Identity, DunlinsSecondMessageIsDiscarded)
{
    useProduct (dunlin());
    auto& pedal = addPedal();
    // secondMessage makes the pedal send a further identity reply after the first.
    pedal.script (0x01, 0, SimulatedPedal::secondMessage (50));

    auto device = connectedDevice();

    // Had the second identity reply stayed, it would have answered the version request.
    EXPECT_JSTR ("1.5", device->getCurrentVersion());
    EXPECT_EQ (1u, pedal.getFrames (0x01).size());
}

TEST_F (Identity, DunlinWithoutSecondMessageIsAskedWithUpdateProductId)
{
    useProduct (dunlin());
    auto& pedal = addPedal();

    // With no second message the Dunlin counts as silent, so the request is repeated with update
    // product id 0x12, and connect still fails.
    EXPECT_FALSE (makeDevice (silentIdentity())->connect (0, 0));
    EXPECT_EQ ((std::vector<int> { 0x02, 0x12 }), productIdsOf (pedal.getFrames (0x01)));
}

//==============================================================================
struct VersionCase
{
    juce::uint8 a, b;
    const char* text;
};

void PrintTo (const VersionCase& c, std::ostream* os)    { *os << (int) c.a << ", " << (int) c.b << " -> " << c.text; }

class VersionReply : public PedalTest, public testing::WithParamInterface<VersionCase> {};

TEST_P (VersionReply, IsDecodedIntoTheVersionText)
{
    auto setup = pedalSetup();
    setup.versionA = GetParam().a;
    setup.versionB = GetParam().b;
    addPedal (setup);

    auto device = connectedDevice();

    EXPECT_JSTR (GetParam().text, device->getCurrentVersion());
    EXPECT_JSTR (juce::String ("Wren \"Stage Left\" (at version ") + GetParam().text + ")", device->getDescription());
}

// Reply bytes 1 and 0x50 give 1.5, 2 and 0x05 give 2.05, 0 and 0x35 give 3.5; majors above 9 give
// digits with no point, as A5 and 1F42.
INSTANTIATE_TEST_SUITE_P (Version, VersionReply, testing::Values (
    VersionCase { 1, 0x50, "1.5" },
    VersionCase { 2, 0x05, "2.05" },
    VersionCase { 3, 0x00, "3.0" },
    VersionCase { 0, 0x35, "3.5" },
    VersionCase { 0x0A, 0x05, "A5" },
    VersionCase { 9, 0x99, "9.99" },
    VersionCase { 0x1F, 0x42, "1F42" }));

TEST (Version, OneDigitMajorsShowTheMinorsTensOrBothDigits)
{
    // Worked: major 2 gives 2.05 for minor 5, 2.5 for minor 50 and 2.0 for minor 0; all 1000 pairs
    // are checked.
    for (int major = 0; major <= 9; ++major)
    {
        for (int minor = 0; minor <= 99; ++minor)
        {
            const auto expected = juce::String (major) + "."
                                + (minor % 10 == 0 ? juce::String (minor / 10) : juce::String (minor).paddedLeft ('0', 2));

            ASSERT_JSTR (expected, MidiTargetDevice::formatVersion ((juce::uint8) major, (juce::uint8) minor))
                << major << "." << minor;
        }
    }
}

//==============================================================================
struct ComparisonCase
{
    const char* a;
    const char* b;
    int result;
};

void PrintTo (const ComparisonCase& c, std::ostream* os)    { *os << "'" << c.a << "' vs '" << c.b << "'"; }

class VersionComparison : public testing::TestWithParam<ComparisonCase> {};

// The minor is compared as a number, so 1.10 is above 1.9 and 2.05 equals 2.5; an empty text is
// below any version and equal to another empty one.
TEST_P (VersionComparison, ComparesMajorThenMinor)
{
    MidiTargetDevice device (*std::unique_ptr<ProductInfo> (makeProduct (wren())));
    EXPECT_EQ (GetParam().result, device.compareVersions (GetParam().a, GetParam().b));
}

INSTANTIATE_TEST_SUITE_P (Version, VersionComparison, testing::Values (
    ComparisonCase { "1.10", "1.9", 1 },
    ComparisonCase { "1.9", "1.10", -1 },
    ComparisonCase { "2.0", "2.00", 0 },
    ComparisonCase { "1.2", "", 1 },
    ComparisonCase { "", "", 0 },
    ComparisonCase { "12", "1.9", 1 },      // no point: read again as hexadecimal 0x12
    ComparisonCase { "2.05", "2.5", 0 },
    ComparisonCase { "1.5", "2.0", -1 }));

TEST (Version, ComparisonsInAnyOrderGiveWhatEachGivesAlone)
{
    // The device keeps the numbers of the second text it compared last. Copies
    // of one text, equal texts of their own, texts of one length, and a text
    // changed or gone after it was compared must all compare as they are now.
    const juce::String shared ("1.10");
    const juce::StringArray texts { "1.2", shared, shared, juce::String ("1.10"), "2.00", "12", "", "2.0", "0x1F" };
    const auto product = std::unique_ptr<ProductInfo> (makeProduct (wren()));
    MidiTargetDevice device (*product);

    // alone holds, for each ordered pair, the answer of a fresh device that has compared nothing
    // before.
    std::vector<std::vector<int>> alone;

    for (auto& a : texts)
    {
        alone.emplace_back();

        for (auto& b : texts)
            alone.back().push_back (MidiTargetDevice (*product).compareVersions (a, b));
    }

    // Every second text after every other one.
    for (int x = 0; x < texts.size(); ++x)
        for (int y = 0; y < texts.size(); ++y)
            for (int a = 0; a < texts.size(); ++a)
                for (auto b : { x, y })
                    ASSERT_EQ (alone[(size_t) a][(size_t) b], device.compareVersions (texts[a], texts[b])) << a << ", " << b;

    // One String object is changed between calls, from 1.4 to 1.49 to 1.5, and each answer must
    // follow its current text.
    juce::String changing ("1.4");
    EXPECT_EQ (1, device.compareVersions ("1.5", changing));
    changing << "9";
    EXPECT_EQ (-1, device.compareVersions ("1.5", changing));
    changing = "1.5";
    EXPECT_EQ (0, device.compareVersions ("1.5", changing));

    // A temporary String is built for each call, and each must compare as it would on a fresh
    // device.
    for (auto* version : { "1.4", "1.6", "1.5", "1.7" })
        EXPECT_EQ (MidiTargetDevice (*product).compareVersions ("1.5", version),
                   device.compareVersions ("1.5", juce::String (version))) << version;
}

//==============================================================================
class LatestNewerRevision : public PedalTest
{
protected:
    std::unique_ptr<MidiTargetDevice> deviceAtVersion (juce::uint8 b)
    {
        // Revisions 1.2, 1.4, 1.3 and 1.4 are added in that order, so 1.4 sits at index 1 and
        // again at index 3.
        for (auto* version : { "1.2", "1.4", "1.3", "1.4" })
            addRevision (*product, version);

        auto setup = pedalSetup();
        // With the default major of 1, versionB 0x20 gives 1.2 and 0x40 gives 1.4.
        setup.versionB = b;
        addPedal (setup);
        return connectedDevice();
    }
};

TEST_F (LatestNewerRevision, IsTheFirstOfTheNewestVersions)
{
    auto device = deviceAtVersion (0x20);

    ASSERT_JSTR ("1.2", device->getCurrentVersion());
    // Of the two 1.4 revisions the first, index 1, is picked, not the later copy or 1.3.
    EXPECT_EQ (device->productInfo.Revisions[1], device->getLatestNewerRevision());
}

TEST_F (LatestNewerRevision, IsNullWhenTheDeviceHasTheNewest)
{
    auto device = deviceAtVersion (0x40);

    ASSERT_JSTR ("1.4", device->getCurrentVersion());
    // No revision is newer than 1.4, so none is returned.
    EXPECT_EQ (nullptr, device->getLatestNewerRevision());
}

TEST_F (LatestNewerRevision, IsNullWithoutRevisions)
{
    addPedal();
    EXPECT_EQ (nullptr, connectedDevice()->getLatestNewerRevision());
}
