/*
 * Tests how TargetDevice::findDevices matches catalogue products to pairs of MIDI ports. For each
 * port record, the finder pairs the inputs and outputs whose names contain the record's name,
 * opens each pair and sends identity requests. For each pair that answers, it keeps a device
 * holding its own copy of the product. The simulated ports log every open, send and close, so
 * tests compare the pairs tried and the traffic sent, and check that all ports end closed. Further
 * tests cover cancelling the scanning thread, a finder built by makeFinder, and the system's own
 * ports.
 */
#include "updater/device/DeviceTestSupport.h"
#include "updater/catalogue/RecordFields.h"

#include "device/midi-ports/JuceMidiPortSystem.h"

using namespace devicetest;

namespace
{

/** Nothing answers in these tests, so every pair costs only this. */
MidiTimeouts hastyTimeouts()
{
    // The other patient time-outs stay. Only the identity wait is cut to 20 ms, since each
    // unanswered pair costs that long.
    auto t = patientTimeouts();
    t.identityMs = 20;
    return t;
}

// The matching pedal ports are not adjacent, and each list holds a name that does not match. This
// makes the pairing order and the filtering show in the log.
juce::StringArray twoPedalsAndOthersIn()     { return { "Pedal In 1", "Other In", "Pedal In 2" }; }
juce::StringArray twoPedalsAndOthersOut()    { return { "Pedal Out 1", "Pedal Out 2", "Other Out" }; }

struct PairingCase
{
    const char* name;
    const char* portName;
    int count;
    // Each pair is written "input > output", in the order the pairs were opened.
    std::vector<std::string> expectedPairs;
};

void PrintTo (const PairingCase& c, std::ostream* os)    { *os << c.name; }

class PortPairing : public testing::TestWithParam<PairingCase> {};

} // namespace

TEST_P (PortPairing, TriesThePairsInOrderAndGivesNullWhenNoneAnswers)
{
    const auto& c = GetParam();
    SimulatedMidiPorts ports (twoPedalsAndOthersIn(), twoPedalsAndOthersOut());
    auto spec = wren();
    spec.portNames = { c.portName };
    spec.count = c.count;
    auto catalogue = makeCatalogue ({ spec });

    // No pedal is added, so every pair stays silent, and the finder returns null rather than an
    // empty list.
    auto found = TargetDevice::findDevices (catalogue.get(), ports, hastyTimeouts());

    EXPECT_EQ (found, nullptr);
    EXPECT_EQ (c.expectedPairs, toStd (ports.getOpenedPairs()));
    EXPECT_EQ (0, ports.getNumOpenPorts());
}

// Count 1 tries all four matching pairs, with inputs in the outer loop. Count 2 takes only the
// second matching input with the second matching output, and count 3 finds no third, so nothing is
// opened. "pedal" matches no port, and "ther" matches inside "Other In" and "Other Out".
INSTANTIATE_TEST_SUITE_P (Finder, PortPairing, testing::Values (
    PairingCase { "CountOneTriesEveryMatchingPairInputsOutermost", "Pedal", 1,
                  { "Pedal In 1 > Pedal Out 1", "Pedal In 1 > Pedal Out 2",
                    "Pedal In 2 > Pedal Out 1", "Pedal In 2 > Pedal Out 2" } },
    PairingCase { "CountTwoTriesTheSecondInputWithTheSecondOutput", "Pedal", 2,
                  { "Pedal In 2 > Pedal Out 2" } },
    PairingCase { "CountBeyondTheMatchingPortsTriesNothing", "Pedal", 3, {} },
    PairingCase { "NamesMatchCaseSensitively", "pedal", 1, {} },
    PairingCase { "NameMatchesAnywhereInThePortName", "ther", 1, { "Other In > Other Out" } }),
    [] (const testing::TestParamInfo<PairingCase>& info) { return std::string (info.param.name); });

TEST (Finder, FindsAPedalOnlyOnItsOwnPortPair)
{
    SimulatedMidiPorts ports (twoPedalsAndOthersIn(), twoPedalsAndOthersOut());
    auto catalogue = makeCatalogue ({ wren() });
    // The pedal sits on the third pair in the scan order.
    ports.addPedal (PedalSetup::forProduct (*catalogue->Products[0]), "Pedal In 2", "Pedal Out 1");

    auto found = TargetDevice::findDevices (catalogue.get(), ports, hastyTimeouts());

    ASSERT_NE (found, nullptr);
    ASSERT_EQ (1, found->size());
    EXPECT_JSTR ("Wren \"Stage Left\" (at version 1.5)", found->getUnchecked (0)->getDescription());
    // All four pairs are opened even though the pedal answered on the third, so the scan does not
    // stop at the first answer.
    EXPECT_EQ (4, ports.getOpenedPairs().size());
    EXPECT_EQ (0, ports.getNumOpenPorts());
}

TEST (Finder, ProductsOnTheSamePortsEachTryThemWithTheirOwnHeader)
{
    SimulatedMidiPorts ports (juce::StringArray ("Pedal In"), juce::StringArray ("Pedal Out"));
    const ProductSpec kestrel { "Kestrel", 2, 0x30, 0x07, 0x17, { "Pedal" } };
    auto catalogue = makeCatalogue ({ wren(), dunlin(), kestrel });

    // Two pedals share the pair; the Dunlin has none and is not found.
    ports.addPedal (PedalSetup::forProduct (*catalogue->Products[2]), "Pedal In", "Pedal Out");
    ports.addPedal (PedalSetup::forProduct (*catalogue->Products[0]), "Pedal In", "Pedal Out");

    auto timeouts = hastyTimeouts();
    timeouts.identityMs = silenceMs;
    auto found = TargetDevice::findDevices (catalogue.get(), ports, timeouts);

    ASSERT_NE (found, nullptr);
    // Devices come back in catalogue order, not in the order the pedals were added.
    ASSERT_EQ (2, found->size());
    EXPECT_JSTR ("Wren", found->getUnchecked (0)->productInfo.Name);
    EXPECT_JSTR ("Kestrel", found->getUnchecked (1)->productInfo.Name);
    // One opening of the pair for each of the three products.
    EXPECT_EQ (3, ports.getOpenedPairs().size());
}

TEST (Finder, NoMatchingPortGivesNullWithoutOpeningAnything)
{
    SimulatedMidiPorts ports (twoPedalsAndOthersIn(), twoPedalsAndOthersOut());
    auto spec = wren();
    spec.portNames = { "Mixer" };
    auto catalogue = makeCatalogue ({ spec });

    EXPECT_EQ (TargetDevice::findDevices (catalogue.get(), ports, hastyTimeouts()), nullptr);
    // An empty log means nothing was opened or sent when no port name matched.
    EXPECT_TRUE (ports.getEventLog().isEmpty());
}

TEST (Finder, ProductOfAnUnknownBrandIsNotAddressed)
{
    SimulatedMidiPorts ports (juce::StringArray ("Pedal In"), juce::StringArray ("Pedal Out"));
    auto spec = wren();
    // A product of brand 0 is never addressed, so its ports are not even opened.
    spec.brand = 0;
    auto catalogue = makeCatalogue ({ spec });

    EXPECT_EQ (TargetDevice::findDevices (catalogue.get(), ports, hastyTimeouts()), nullptr);
    EXPECT_TRUE (ports.getEventLog().isEmpty());
}

TEST (Finder, StopsBetweenPairsOnceItsThreadIsAskedToExit)
{
    SimulatedMidiPorts ports (twoPedalsAndOthersIn(), twoPedalsAndOthersOut());
    auto catalogue = makeCatalogue ({ wren() });
    ports.addPedal (PedalSetup::forProduct (*catalogue->Products[0]), "Pedal In 1", "Pedal Out 1");

    struct ScanThread : juce::Thread
    {
        ScanThread (const UpdateTargetsInfo& c, MidiPortSystem& p) : juce::Thread ("Scan"), catalogue (c), ports (p) {}
        void run() override    { found = TargetDevice::findDevices (&catalogue, ports, hastyTimeouts()); }

        const UpdateTargetsInfo& catalogue;
        MidiPortSystem& ports;
        std::unique_ptr<TargetDevice::DeviceList> found;
    } scan (*catalogue, ports);

    // Cancel while the first pair is being tried: that pair still finishes.
    ports.setEventObserver ([&scan] (const juce::String& event)
    {
        // The exit request is made as the first input opens. The thread checks it only between
        // pairs, so the first pair finishes and its device is kept, while the other three pairs
        // are never opened.
        if (event.startsWith ("open in"))
            scan.signalThreadShouldExit();
    });

    scan.startThread();
    // Bounded so that a scan that ignores the request fails the test instead of hanging it.
    ASSERT_TRUE (scan.waitForThreadToExit (10000));

    EXPECT_EQ (juce::StringArray ("Pedal In 1 > Pedal Out 1"), ports.getOpenedPairs());
    ASSERT_NE (scan.found, nullptr);
    EXPECT_EQ (1, scan.found->size());
}

TEST (Finder, MadeFinderScansTheGivenPortsWithTheGivenTimeouts)
{
    SimulatedMidiPorts ports (juce::StringArray ("Pedal In"), juce::StringArray ("Pedal Out"));
    auto catalogue = makeCatalogue ({ wren() });
    ports.addPedal (PedalSetup::forProduct (*catalogue->Products[0]), "Pedal In", "Pedal Out");
    // The finder is bound to these ports and time-outs, so it is called with the catalogue alone.
    const TargetDevice::Finder finder = TargetDevice::makeFinder (ports, patientTimeouts());

    auto found = finder (catalogue.get());

    ASSERT_NE (found, nullptr);
    EXPECT_EQ (1, found->size());
}

TEST (Finder, DevicesKeepTheirOwnProductCopyAfterTheCatalogueIsGone)
{
    SimulatedMidiPorts ports (juce::StringArray ("Pedal In"), juce::StringArray ("Pedal Out"));
    auto catalogue = makeCatalogue ({ wren() });
    // Revision 1.6 is newer than the pedal's 1.5, so getLatestNewerRevision has one to return.
    addRevision (*const_cast<ProductInfo*> (catalogue->Products[0]), "1.6");
    ports.addPedal (PedalSetup::forProduct (*catalogue->Products[0]), "Pedal In", "Pedal Out");

    auto found = TargetDevice::findDevices (catalogue.get(), ports, patientTimeouts());
    // The catalogue is destroyed before the revision is read, so the device must hold its own
    // records rather than point into the catalogue.
    catalogue.reset();

    ASSERT_NE (found, nullptr);
    auto* revision = found->getUnchecked (0)->getLatestNewerRevision();
    ASSERT_NE (revision, nullptr);
    EXPECT_JSTR ("1.6", revision->Version);
}

//==============================================================================
// Port records whose empty name matches every port, and products with
// revisions: what each pair is sent, and what each device found holds.

namespace
{

// Gives each revision its own values in every field, so a copy that drops a field or shares a
// record shows up in the fieldsOf comparisons. Versions run from "1.0" to "1.(n-1)".
ProductInfo& productWithRevisions (UpdateTargetsInfo& catalogue, int index, int numRevisions)
{
    // The const is cast away so the test can add to the catalogue's record in place.
    auto& product = *const_cast<ProductInfo*> (catalogue.Products[index]);
    product.SpecialPreInstructions = product.Name + " first needs its cables unplugged.";

    for (int i = 0; i < numRevisions; ++i)
    {
        auto* revision = new RevisionInfo();
        revision->Version = "1." + juce::String (i);
        revision->ReleaseDate = "2012-05-0" + juce::String (i);
        revision->ImageUrl = "http://updates.example.test/" + product.Name + "-" + juce::String (i) + ".bin";
        revision->ReleaseNotesUrl = "http://updates.example.test/notes/" + juce::String (i) + ".html";
        revision->SpecialPostInstructions = "Restore preset " + juce::String (i) + ".";
        product.Revisions.add (revision);
    }

    return product;
}

/** Each frame the pedal heard, as its proc and product id in hex. */
std::vector<std::string> heard (const SimulatedPedal& pedal)
{
    std::vector<std::string> frames;

    for (auto& frame : pedal.getFrames())
        frames.push_back (hex ({ frame.header.ProcID, frame.header.ProductID }));

    return frames;
}

/** Every field and every record of the lists, in records of the copy's own. */
template <typename List>
void expectCopiedList (const List& original, const List& copy)
{
    ASSERT_EQ (original.size(), copy.size());

    for (int i = 0; i < original.size(); ++i)
    {
        // Distinct pointers with equal fields: the copy owns records of its own that hold the same
        // values.
        EXPECT_NE (original[i], copy[i]);
        EXPECT_EQ (fieldsOf (*original[i]), fieldsOf (*copy[i]));
    }
}

void expectWholeCopy (const ProductInfo& original, const ProductInfo& copy)
{
    EXPECT_EQ (fieldsOf (original), fieldsOf (copy));
    expectCopiedList (original.Revisions, copy.Revisions);
    expectCopiedList (original.Ports, copy.Ports);
}

} // namespace

TEST (Finder, EveryMatchingPortRecordAsksItsPairsAndEachAnswerGivesAWholeCopy)
{
    // A silent pedal of another family listens on the first output, so that
    // what is sent there is seen too; the Wren answers on the second.
    SimulatedMidiPorts ports (juce::StringArray ("Pedal In"), juce::StringArray ("Pedal Out 1", "Pedal Out 2"));
    // A brand-0 product with two empty-named records would match every port. The expected log
    // shows it is skipped entirely.
    auto ghost = wren();
    ghost.name = "Ghost";
    ghost.brand = 0;
    ghost.portNames = { "", "" };
    auto spec = wren();
    // The empty name and "Pedal" both match "Pedal In" with each output, so each record tries the
    // same two pairs.
    spec.portNames = { "", "Pedal" };
    auto catalogue = makeCatalogue ({ ghost, spec });
    productWithRevisions (*catalogue, 0, 3);
    const auto& product = productWithRevisions (*catalogue, 1, 5);

    auto listenerSetup = PedalSetup::forProduct (product);
    // Another family id keeps this pedal silent, but it records every frame sent on Pedal Out 1.
    listenerSetup.familyId = 0x77;
    auto& listener = ports.addPedal (listenerSetup, "Pedal In", "Pedal Out 1");
    auto& pedal = ports.addPedal (PedalSetup::forProduct (product), "Pedal In", "Pedal Out 2");

    auto timeouts = patientTimeouts();
    // The identity wait is set to silenceMs (150 ms), so each unanswered request on Pedal Out 1
    // costs that long.
    timeouts.identityMs = silenceMs;
    auto found = TargetDevice::findDevices (catalogue.get(), ports, timeouts);

    // The Ghost's brand has no manufacturer id: its pairs are not even opened.
    const std::vector<std::string> onePortRecord {
        "open in Pedal In", "open out Pedal Out 1", "send Pedal Out 1 01", "send Pedal Out 1 01",
        "close in Pedal In", "close out Pedal Out 1",
        "open in Pedal In", "open out Pedal Out 2", "send Pedal Out 2 01", "send Pedal Out 2 08",
        "close in Pedal In", "close out Pedal Out 2" };
    // Both port records produce the same traffic, so the expected log is the one-record sequence
    // twice.
    auto bothPortRecords = onePortRecord;
    bothPortRecords.insert (bothPortRecords.end(), onePortRecord.begin(), onePortRecord.end());
    EXPECT_EQ (bothPortRecords, toStd (ports.getEventLog()));

    // Identity with the product id, then with the update product id; version.
    EXPECT_EQ ((std::vector<std::string> { "01 20", "01 21", "01 20", "01 21" }), heard (listener));
    // The answering pedal hears the identity request with 0x20, then the version request 0x08,
    // once for each record.
    EXPECT_EQ ((std::vector<std::string> { "01 20", "08 20", "01 20", "08 20" }), heard (pedal));

    ASSERT_NE (found, nullptr);
    ASSERT_EQ (2, found->size());

    // Each record found the pedal, so there are two devices. Each holds a full copy of the
    // product, with all five revisions and both port records.
    for (auto* device : *found)
    {
        EXPECT_JSTR ("Wren \"Stage Left\" (at version 1.5)", device->getDescription());
        expectWholeCopy (product, device->productInfo);
    }

    // The two devices do not share revision records with each other either.
    EXPECT_NE (found->getUnchecked (0)->productInfo.Revisions[0], found->getUnchecked (1)->productInfo.Revisions[0]);
}

//==============================================================================
// The system's own ports: this machine may have none, so only what holds
// everywhere is tested.

TEST (SystemMidiPorts, FinderFindsNothingUnderANameNoPortHas)
{
    auto spec = wren();
    // No system port can contain this name, so the result does not depend on what the machine has.
    spec.portNames = { "no port is called this 7f3a9c" };
    auto catalogue = makeCatalogue ({ spec });

    // This form is given only the catalogue and scans the system's own ports.
    EXPECT_EQ (TargetDevice::findDevices (catalogue.get()), nullptr);
}

TEST (SystemMidiPorts, IndicesOutsideTheListsOpenNothing)
{
    JuceMidiPortSystem system;
    struct NoCallback : juce::MidiInputCallback
    {
        void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override {}
    } callback;

    // Indices just outside either end of each list, -1 and the list's size, must give null for
    // both inputs and outputs.
    EXPECT_EQ (system.openInput (-1, callback), nullptr);
    EXPECT_EQ (system.openInput (system.getInputNames().size(), callback), nullptr);
    EXPECT_EQ (system.openOutput (-1), nullptr);
    EXPECT_EQ (system.openOutput (system.getOutputNames().size()), nullptr);
}
