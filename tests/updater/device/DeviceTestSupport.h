#pragma once

#include "catalogue/UpdateTargetsInfo.h"
#include "device/MidiTargetDevice.h"
#include "simulated-devices/pedal/SimulatedMidiPorts.h"
#include "support/JuceGTest.h"
#include "support/RecordingReporter.h"

#include <initializer_list>
#include <memory>
#include <vector>

namespace devicetest
{

/** A catalogue product: who it is and which ports it is found on. */
struct ProductSpec
{
    const char* name;
    int brand;
    int familyId;
    int productId;
    int updateProductId;
    std::vector<std::string> portNames;
    int count = 1;
};

// The products the tests use; the three models with special steps among them.
inline ProductSpec wren()      { return { "Wren",   1, 0x10, 0x20, 0x21, { "Pedal" } }; }
inline ProductSpec dunlin()    { return { "Dunlin", 1, 0x1A, 0x02, 0x12, { "Pedal" } }; }
inline ProductSpec avocet()    { return { "Avocet", 1, 0x1A, 0x01, 0x11, { "Pedal" } }; }
inline ProductSpec plover()    { return { "Plover", 2, 0x5C, 0x04, 0x14, { "Pedal" } }; }

inline ProductInfo* makeProduct (const ProductSpec& spec)
{
    auto* product = new ProductInfo();
    product->Name = spec.name;
    product->Brand = spec.brand;
    product->FamilyID = spec.familyId;
    product->ProductID = spec.productId;
    product->UpdateProductID = spec.updateProductId;

    for (auto& name : spec.portNames)
    {
        auto* port = new PortInfo();
        port->Name = juce::String (name);
        port->Count = spec.count;
        product->Ports.add (port);
    }

    return product;
}

inline std::unique_ptr<UpdateTargetsInfo> makeCatalogue (std::initializer_list<ProductSpec> specs)
{
    auto catalogue = std::make_unique<UpdateTargetsInfo>();

    for (auto& spec : specs)
        catalogue->Products.add (makeProduct (spec));

    return catalogue;
}

inline void addRevision (ProductInfo& product, const juce::String& version)
{
    auto* revision = new RevisionInfo();
    revision->Version = version;
    product.Revisions.add (revision);
}

/** Generous for replies that come, short only where a test expects silence:
    an answered command never waits, and a loaded machine never misses one. */
inline MidiTimeouts patientTimeouts()
{
    MidiTimeouts t;
    t.identityMs = t.dunlinSecondMessageMs = t.versionMs = t.updateModeMs = 2000;
    t.beginProgrammingMs = t.flashLayoutMs = t.writeBlockMs = 2000;
    return t;
}

/** For commands that a test expects to go unanswered. */
constexpr int silenceMs = 150;

/** One product, and pedals on the port pair "Pedal In" and "Pedal Out". */
class PedalTest : public testing::Test
{
protected:
    void useProduct (const ProductSpec& spec)    { product.reset (makeProduct (spec)); }

    /** A pedal of the product, to be changed before it is added. */
    PedalSetup pedalSetup() const    { return PedalSetup::forProduct (*product); }

    SimulatedPedal& addPedal (const PedalSetup& setup)    { return ports.addPedal (setup, "Pedal In", "Pedal Out"); }
    SimulatedPedal& addPedal()                            { return addPedal (pedalSetup()); }

    std::unique_ptr<MidiTargetDevice> makeDevice (const MidiTimeouts& timeouts = patientTimeouts())
    {
        return std::make_unique<MidiTargetDevice> (*product, ports, timeouts);
    }

    /** A device as the finder leaves it after finding it on the pedal's ports. */
    std::unique_ptr<MidiTargetDevice> connectedDevice (const MidiTimeouts& timeouts = patientTimeouts())
    {
        auto device = makeDevice (timeouts);
        EXPECT_TRUE (device->connect (0, 0));
        return device;
    }

    SimulatedMidiPorts ports { juce::StringArray ("Pedal In"), juce::StringArray ("Pedal Out") };
    std::unique_ptr<ProductInfo> product { makeProduct (wren()) };
};

/** For tables of expected texts: JUCE's leak detector counts a StringArray
    that lives in static storage as leaked. */
inline std::vector<std::string> toStd (const juce::StringArray& strings)
{
    std::vector<std::string> result;

    for (auto& s : strings)
        result.push_back (s.toStdString());

    return result;
}

inline std::vector<juce::uint8> bytes (const juce::MemoryBlock& block)
{
    auto* data = static_cast<const juce::uint8*> (block.getData());
    return { data, data + block.getSize() };
}

inline std::string hex (const std::vector<juce::uint8>& data)
{
    juce::StringArray items;

    for (auto b : data)
        items.add (juce::String::toHexString ((int) b).paddedLeft ('0', 2).toUpperCase());

    return items.joinIntoString (" ").toStdString();
}

} // namespace devicetest
