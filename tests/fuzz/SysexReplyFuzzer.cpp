// Durez7 messages as a device sends them: each is decoded on its own, and the
// whole input is also played to a device as its replies, one per command,
// while it is identified, asked for its version and updated.

#include "device/MidiTargetDevice.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/ScriptedPedalPorts.h"

#include <cstring>

namespace
{
    using Bytes = ScriptedPedalPorts::Bytes;

    /** The input as messages: each ends after an 0xF7, the last one wherever the input does. */
    std::vector<Bytes> splitMessages (const juce::uint8* data, size_t size)
    {
        std::vector<Bytes> messages (1);

        for (size_t i = 0; i < size; ++i)
        {
            messages.back().push_back (data[i]);

            if (data[i] == 0xF7 && i + 1 < size)
                messages.emplace_back();
        }

        return messages;
    }

    /** What a correct sender makes of the header and payload: 7-bit data bytes,
        no high-bits byte without data, no high bits for positions a short last
        group does not fill. Only such a message must come out of the encoder
        byte for byte; the receiver is lenient about the rest. */
    bool isWhatACorrectSenderSends (const Bytes& message, size_t headerLength)
    {
        if (message.size() < headerLength + 2 || message.front() != 0xF0 || message.back() != 0xF7)
            return false;

        for (size_t i = 1; i + 1 < message.size(); ++i)
            if (message[i] >= 0x80)
                return false;

        // The packed bytes without the checksum, in groups of a high-bits byte and up to seven.
        const auto packed = message.size() - headerLength - 2;
        const auto lastGroupSize = packed % 8;

        if (lastGroupSize == 1)
            return false;

        if (lastGroupSize > 1)
        {
            const auto highBits = message[headerLength + packed - lastGroupSize];
            const auto unusedBits = (juce::uint8) ((1 << (8 - lastGroupSize)) - 1);
            return (highBits & unusedBits) == 0;
        }

        return true;
    }

    /** Decodes one message and reads it every way a reader can; checks that it
        re-encodes to the bytes a correct sender would have sent. */
    void checkOneMessage (const Bytes& message)
    {
        tqm::Durez7RxSysexMsg received;

        try
        {
            received.AddData (message.data(), (unsigned long) message.size());
        }
        catch (const tqm::SysexException&)
        {
            return;
        }

        if (! received.IsTerminated())
            return;

        // An encoder is only ever given MIDI data bytes for a header.
        const auto headerLength = (size_t) received.GetHeaderLength();

        for (size_t i = 1; i < headerLength; ++i)
            if (message[i] >= 0x80)
                return;

        const auto header = received.GetHeader();
        const auto payloadLength = received.GetLength();
        const Bytes payload (received.GetData(), received.GetData() + payloadLength);

        tqm::Durez7TxSysexMsg encoded (header);
        encoded.AddData (payload.data(), (unsigned long) payload.size());
        encoded.Terminate();
        const Bytes reencoded (encoded.GetData(), encoded.GetData() + encoded.GetLength());

        // What the receiver consumed: the bytes up to the 0xF7 that ended the message.
        size_t end = headerLength;

        while (end < message.size() && message[end] != 0xF7)
            ++end;

        const Bytes consumed (message.begin(), message.begin() + (std::ptrdiff_t) juce::jmin (end + 1, message.size()));

        if (isWhatACorrectSenderSends (consumed, headerLength))
            FUZZ_CHECK (reencoded == consumed);

        // Whatever was received, its re-encoding decodes to the same message.
        tqm::Durez7RxSysexMsg again;
        again.AddData (reencoded.data(), (unsigned long) reencoded.size());
        FUZZ_CHECK (again.IsTerminated() && again.GetLength() == payloadLength);
        FUZZ_CHECK (payloadLength == 0 || std::memcmp (again.GetData(), payload.data(), payloadLength) == 0);
        FUZZ_CHECK (again.GetProcID() == header.ProcID && again.GetDeviceID() == header.DeviceID);

        // Strings read as the device reads its user name: a bounded, terminated
        // copy, and a text that is always valid.
        while (received.GetStringLen() > 0)
        {
            const auto length = received.GetStringLen();
            char text[8];
            std::memset (text, 'x', sizeof (text));
            received.ReadString (text, sizeof (text));
            FUZZ_CHECK (std::strlen (text) == juce::jmin ((size_t) length - 1, sizeof (text) - 1));
        }

        FUZZ_CHECK (isStrictText (received.ReadString()));

        for (int i = 0; i < 3; ++i)
        {
            received.ReadByte();
            received.ReadInt16();
            received.ReadInt32();
        }
    }

    /** The device's own reading of the replies, with one product of each model. */
    void playToDevice (int model, const std::vector<Bytes>& replies)
    {
        static const struct { int brand, family, product, updateProduct; } products[] = {
            { 1, 0x10, 0x20, 0x20 },    // a plain Marlo product
            { 1, 0x1A, 2, 0x42 },       // Dunlin: a second identity reply
            { 1, 0x1A, 1, 0x41 },       // Avocet: sub-sectors cleared first
            { 2, 0x5C, 4, 0x44 },       // Plover: drops off the bus in update mode
        };

        const auto& p = products[model];
        ProductInfo product;
        product.Name = "Pedal";
        product.Brand = p.brand;
        product.FamilyID = p.family;
        product.ProductID = p.product;
        product.UpdateProductID = p.updateProduct;

        size_t next = 0;
        ScriptedPedalPorts ports ([&] (const juce::uint8*, int) -> std::vector<Bytes>
        {
            if (next < replies.size())
                return { replies[next++] };

            return {};
        });

        // Nothing waits: the replies are there before a command looks for them.
        const MidiTimeouts noWaiting { 0, 0, 0, 0, 0, 0, 0 };
        MidiTargetDevice device (product, ports, noWaiting);

        if (! device.connect (0, 0))
            return;

        FUZZ_CHECK (isStrictText (device.getUserDeviceName()));
        FUZZ_CHECK (isStrictText (device.getCurrentVersion()));

        // One chunk of 16 bytes at address 0.
        static const juce::uint8 image[] = { 0x00, 0x5C, 0x00, 0x05, 0, 0, 0, 0, 0, 0, 0, 16,
                                             1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 };
        juce::MemoryInputStream stream (image, sizeof (image), false);

        try
        {
            device.updateFirmware (stream, nullptr, nullptr);
        }
        catch (const CommException&)      {}
        catch (const tqm::SysexException&) {}
        catch (const BinFileException&)   {}
    }
}

extern "C" int LLVMFuzzerTestOneInput (const juce::uint8* data, size_t size)
{
    if (size < 1)
        return 0;

    const auto replies = splitMessages (data + 1, size - 1);

    for (auto& message : replies)
        checkOneMessage (message);

    playToDevice (data[0] % 4, replies);
    return 0;
}
