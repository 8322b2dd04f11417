#pragma once

#include "support/FirmwareImageBuilder.h"
#include "updater/device/DeviceTestSupport.h"

namespace devicetest
{

/** What the flash should hold after writing the image: image bytes where
    chunks cover the address, 0xFF elsewhere. */
inline std::vector<juce::uint8> expectedFlash (const juce::MemoryBlock& image, juce::uint32 length)
{
    juce::MemoryInputStream stream (image, false);
    std::vector<juce::uint8> flash (length, 0xFF);
    stream.setPosition (4);

    while (stream.getNumBytesRemaining() > 8)
    {
        const auto address = (juce::uint32) stream.readIntBigEndian();
        const auto count = (juce::uint32) stream.readIntBigEndian();

        for (juce::uint32 i = 0; i < count; ++i)
        {
            const auto b = (juce::uint8) stream.readByte();

            if (address + i < length)
                flash[address + i] = b;
        }
    }

    return flash;
}

class FlashProgramming : public PedalTest
{
protected:
    /** Updates the device, giving the exception's class and text, or "ok". */
    std::string update (MidiTargetDevice& device, const juce::MemoryBlock& image)
    {
        juce::MemoryInputStream stream (image, false);

        try
        {
            device.updateFirmware (stream, &reporter, &reporter);
            return "ok";
        }
        catch (const CommHostException& e)      { return std::string ("host: ") + e.what(); }
        catch (const CommTargetException& e)    { return std::string ("target: ") + e.what(); }
        catch (const CommException& e)          { return std::string ("comm: ") + e.what(); }
        catch (const BinFileException& e)       { return std::string ("image: ") + e.what(); }
    }

    /** The procs sent to the pedal, as the port log has them, with the
        ports' opening and closing in between. */
    juce::StringArray trafficAfterTheScan (int scanEvents) const
    {
        auto log = ports.getEventLog();
        log.removeRange (0, scanEvents);
        log.removeString ("open in Pedal In");
        log.removeString ("close out Pedal Out");

        for (auto& event : log)
            event = event.replace ("send Pedal Out ", "").replace ("open out Pedal Out", "open").replace ("close in Pedal In", "close");

        return log;
    }

    void TearDown() override
    {
        EXPECT_EQ (0, ports.getNumOpenPorts()) << "an update left its ports open";
    }

    RecordingReporter reporter;
};

// A pattern image whose 64-byte blocks hold at least one byte other than 0xFF.
inline juce::MemoryBlock imageOf (const std::vector<std::pair<juce::uint32, juce::uint32>>& chunks)
{
    FirmwareImageBuilder builder;

    for (auto& [address, length] : chunks)
        builder.chunk (address, length);

    return builder.build();
}

inline const std::string updateFailed = "Update failed";

} // namespace devicetest
