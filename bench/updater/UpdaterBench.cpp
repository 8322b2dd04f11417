// How close a firmware update comes to the time its MIDI link needs.
//
// A 1 MiB image (by default) goes through the real update worker and the real
// programming page into a simulated pedal whose replies are held back as long
// as a modelled link would take (see ModelledLink.h). The link is stop-and-wait:
// each command waits for its reply, so the update cannot be faster than the
// sum of its exchanges on the wire. The bench prints the measured time, that
// bound and their ratio for each link, and the median time the updater took
// between a reply and its next command (its own share of each exchange).
//
// The pedal shares the computer with the updater, where a real one has its
// own processor: it asks for a real-time priority (granted to root), and on a
// busy machine the ratio still shows some of the machine's load. The image is
// written whole, every block carries data, and the flash is checked after.
//
// The image is one chunk, or cut into chunks of the sizes --chunk names, each
// size a run of its own; the same data then cost the same exchanges, and only
// the reading of the image differs. Each run after the first is also given as
// a ratio to the first run on the same link.
//
// Usage: FernwiseUpdaterBench [--size BYTES] [--block BYTES] [--link din|usb|both]
//                             [--chunk BYTES[,BYTES...]]

#include "device/MidiTargetDevice.h"
#include "ModelledLink.h"
#include "simulated-devices/pedal/SimulatedMidiPorts.h"
#include "support/FirmwareImageBuilder.h"
#include "wizard/pages/ProgramDevicePage.h"
#include "workers/UpdateThread.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{

struct Options
{
    juce::uint32 imageSize = 1 << 20;
    int blockSize = 256;
    std::vector<juce::uint32> chunkSizes;   // none: one chunk
    std::vector<ModelledLink> links { { ModelledLink::Kind::din }, { ModelledLink::Kind::usbFullSpeed } };
};

bool parse (int argc, char** argv, Options& options)
{
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const juce::String name (argv[i]), value (argv[i + 1]);

        if (name == "--size")
            options.imageSize = (juce::uint32) value.getLargeIntValue();
        else if (name == "--block")
            options.blockSize = value.getIntValue();
        else if (name == "--link" && value == "din")
            options.links = { { ModelledLink::Kind::din } };
        else if (name == "--link" && value == "usb")
            options.links = { { ModelledLink::Kind::usbFullSpeed } };
        else if (name == "--chunk")
            for (auto& size : juce::StringArray::fromTokens (value, ",", {}))
                options.chunkSizes.push_back ((juce::uint32) size.getLargeIntValue());
        else if (! (name == "--link" && value == "both"))
            return false;
    }

    if (options.chunkSizes.empty())
        options.chunkSizes.push_back (options.imageSize);

    for (auto size : options.chunkSizes)
        if (size == 0)
            return false;

    return argc % 2 == 1 && options.imageSize > 0 && options.blockSize > 0 && options.blockSize < 65536;
}

std::unique_ptr<ProductInfo> benchProduct()
{
    auto product = std::make_unique<ProductInfo>();
    product->Name = "Wren";
    product->Brand = 1;
    product->FamilyID = 0x10;
    product->ProductID = 0x20;
    product->UpdateProductID = 0x21;

    auto* port = new PortInfo();
    port->Name = "Pedal";
    port->Count = 1;
    product->Ports.add (port);
    return product;
}

/** Sectors of 64 KiB from address 0 that hold the whole image. */
std::vector<PedalSetup::Sector> sectorsFor (juce::uint32 imageSize)
{
    constexpr juce::uint32 sectorSize = 0x10000;
    std::vector<PedalSetup::Sector> sectors;

    for (juce::uint32 start = 0; start < imageSize; start += sectorSize)
        sectors.push_back ({ start, sectorSize });

    return sectors;
}

struct Outcome
{
    bool ok = false;
    double measuredMs = 0, boundMs = 0;
    double medianTurnaroundMs = 0;   // the updater's own time per exchange
    juce::String failure;
};

double median (std::vector<double> values)
{
    if (values.empty())
        return 0;

    std::nth_element (values.begin(), values.begin() + (long) values.size() / 2, values.end());
    return values[values.size() / 2];
}

/** The image's data from address 0, cut into chunks of chunkSize bytes. */
juce::MemoryBlock imageInChunks (juce::uint32 imageSize, juce::uint32 chunkSize)
{
    FirmwareImageBuilder builder;

    for (juce::uint32 address = 0; address < imageSize; address += chunkSize)
        builder.chunk (address, juce::jmin (chunkSize, imageSize - address));

    return builder.build();
}

bool flashHoldsTheImage (const std::vector<juce::uint8>& flash, juce::uint32 imageSize)
{
    if (flash.size() != imageSize)
        return false;

    for (juce::uint32 address = 0; address < imageSize; ++address)
        if (flash[address] != FirmwareImageBuilder::patternByte (address))
            return false;

    return true;
}

Outcome updateOver (const ModelledLink& link, const Options& options, const juce::MemoryBlock& image)
{
    const auto product = benchProduct();
    SimulatedMidiPorts ports { juce::StringArray ("Pedal In"), juce::StringArray ("Pedal Out") };

    auto setup = PedalSetup::forProduct (*product);
    setup.maxBlockSize = options.blockSize;
    setup.sectors = sectorsFor (options.imageSize);
    setup.exchangeMs = [link] (size_t request, size_t reply) { return link.exchangeMs (request, reply); };
    auto& pedal = ports.addPedal (setup, "Pedal In", "Pedal Out");

    MidiTargetDevice device (*product, ports);
    Outcome outcome;

    if (! device.connect (0, 0))
    {
        outcome.failure = "the simulated pedal was not found";
        return outcome;
    }

    // As the wizard runs it: the worker reports to the page and ends its loop.
    ProgramDevicePage page;
    juce::MemoryInputStream stream (image, false);
    UpdateThread worker (device, stream, &page, &page, &page);

    const auto linkBefore = pedal.getModelledExchangeMs();
    const auto start = juce::Time::getMillisecondCounterHiRes();

    page.enterModalState (false);
    worker.startThread();
    page.runModalLoop();

    outcome.measuredMs = juce::Time::getMillisecondCounterHiRes() - start;
    worker.waitForThreadToExit (-1);
    outcome.boundMs = pedal.getModelledExchangeMs() - linkBefore;
    outcome.medianTurnaroundMs = median (pedal.getHostTurnaroundsMs());

    if (worker.result != UpdateThread::NoError)
    {
        outcome.failure = "the update failed: " + worker.errorMessage;
        return outcome;
    }

    if (! flashHoldsTheImage (pedal.readFlash (0, options.imageSize), options.imageSize))
    {
        outcome.failure = "the flash does not hold the image";
        return outcome;
    }

    outcome.ok = true;
    return outcome;
}

} // namespace

int main (int argc, char** argv)
{
    Options options;

    if (! parse (argc, argv, options))
    {
        std::fprintf (stderr, "usage: %s [--size BYTES] [--block BYTES] [--link din|usb|both] [--chunk BYTES[,BYTES...]]\n",
                      argv[0]);
        return 2;
    }

    setenv ("DISPLAY", "no-display", 1);   // the page is never put on a screen
    juce::ScopedJuceInitialiser_GUI juce;

    std::printf ("image %u bytes, blocks of %d bytes\n", (unsigned) options.imageSize, options.blockSize);
    std::printf ("%-22s %10s %12s %12s %8s %14s %9s\n", "link", "chunk", "measured s", "bound s", "ratio",
                 "turnaround us", "vs first");

    bool allOk = true;

    for (auto& link : options.links)
    {
        double firstMeasuredMs = 0;

        for (auto chunkSize : options.chunkSizes)
        {
            const auto image = imageInChunks (options.imageSize, chunkSize);
            const auto outcome = updateOver (link, options, image);

            if (! outcome.ok)
            {
                std::printf ("%-22s %10u failed: %s\n", link.name(), (unsigned) chunkSize, outcome.failure.toRawUTF8());
                allOk = false;
                continue;
            }

            if (firstMeasuredMs == 0)
                firstMeasuredMs = outcome.measuredMs;

            std::printf ("%-22s %10u %12.3f %12.3f %8.4f %14.0f %9.4f\n", link.name(), (unsigned) chunkSize,
                         outcome.measuredMs / 1000.0, outcome.boundMs / 1000.0, outcome.measuredMs / outcome.boundMs,
                         outcome.medianTurnaroundMs * 1000.0, outcome.measuredMs / firstMeasuredMs);
            std::fflush (stdout);
        }
    }

    return allOk ? 0 : 1;
}
