// A firmware image written over a device's flash layout: the programming loop
// reads the image through the image reader, sector by sector, and every byte
// it sends must be a byte of the image at that address, in a block that starts
// inside a sector.
//
// Input: Int16 maximum block size, byte sector count n, n times Int32 sector
// start and Int32 sector length (the layout reply's fields), then the image file.

#include "device/MidiTargetDevice.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/ScriptedPedalPorts.h"

#include <map>

namespace
{
    using Bytes = ScriptedPedalPorts::Bytes;

    juce::uint32 readBigEndian32 (const juce::uint8* p)
    {
        return ((juce::uint32) p[0] << 24) | ((juce::uint32) p[1] << 16) | ((juce::uint32) p[2] << 8) | p[3];
    }

    struct Range
    {
        juce::uint64 first, end;   // end excluded

        bool contains (juce::uint64 address) const    { return address >= first && address < end; }
    };

    /** The image as the file format has it, read here on its own: every record
        whose data lie inside the file, in file order. */
    struct ImageModel
    {
        struct Chunk { Range range; const juce::uint8* data; };
        std::vector<Chunk> chunks;

        ImageModel (const juce::uint8* image, size_t size)
        {
            for (size_t position = 4; position + 8 < size;)
            {
                const auto address = readBigEndian32 (image + position);
                const auto length = readBigEndian32 (image + position + 4);
                const auto dataPosition = position + 8;

                if (length > size - dataPosition)
                    break;

                chunks.push_back ({ { address, (juce::uint64) address + length }, image + dataPosition });
                position = dataPosition + length;
            }
        }

        bool holds (juce::uint64 address, juce::uint8 value) const
        {
            for (auto& chunk : chunks)
                if (chunk.range.contains (address) && chunk.data[address - chunk.range.first] == value)
                    return true;

            return false;
        }
    };

    /** Answers like a pedal that is already in update mode and accepts every block. */
    class Pedal
    {
    public:
        explicit Pedal (Bytes layoutPayload)  : layout (std::move (layoutPayload)) {}

        std::vector<Bytes> answer (const juce::uint8* sent, int numBytes)
        {
            tqm::Durez7RxSysexMsg command;
            command.AddData (sent, (unsigned long) numBytes);
            FUZZ_CHECK (command.IsTerminated());

            switch (command.GetProcID())
            {
                case MidiTargetDevice::identityRequest:    return { reply (MidiTargetDevice::identityReply, { 0x7F, 0, 0, 1 }) };
                case MidiTargetDevice::flashLayoutRequest: return { reply (MidiTargetDevice::flashLayoutReply, layout) };

                case MidiTargetDevice::writeBlock:
                {
                    const auto address = command.ReadUint32();
                    const auto count = command.ReadUint16();
                    FUZZ_CHECK (command.GetLength() == 6u + count);
                    writes.push_back ({ address, Bytes (command.GetData() + 6, command.GetData() + 6 + count) });
                    return { reply (MidiTargetDevice::acknowledge, {}) };
                }

                default:
                    return { reply (MidiTargetDevice::acknowledge, {}) };
            }
        }

        struct Write { juce::uint32 address; Bytes data; };
        std::vector<Write> writes;

    private:
        static Bytes reply (juce::uint8 proc, const Bytes& payload)
        {
            tqm::Durez7TxSysexMsg message (0x7D, false, 0x7F, 0x10, 0x20, proc);
            message.AddData (payload.data(), (unsigned long) payload.size());
            message.Terminate();
            return Bytes (message.GetData(), message.GetData() + message.GetLength());
        }

        const Bytes layout;
    };
}

extern "C" int LLVMFuzzerTestOneInput (const juce::uint8* data, size_t size)
{
    if (size < 3 || size < 3 + 8 * (size_t) data[2])
        return 0;

    const auto numSectors = data[2];
    const auto* image = data + 3 + 8 * numSectors;
    const auto imageSize = size - 3 - 8 * (size_t) numSectors;

    std::vector<Range> sectors;

    for (int i = 0; i < numSectors; ++i)
    {
        const auto* field = data + 3 + 8 * i;
        const juce::uint64 start = readBigEndian32 (field);
        sectors.push_back ({ start, start + readBigEndian32 (field + 4) });
    }

    Bytes layout { 0x00, data[0], data[1], numSectors };
    layout.insert (layout.end(), data + 3, image);
    Pedal pedal (layout);

    ScriptedPedalPorts ports ([&pedal] (const juce::uint8* sent, int numBytes) { return pedal.answer (sent, numBytes); });

    ProductInfo product;
    product.Name = "Pedal";
    product.Brand = 1;
    product.FamilyID = 0x10;
    product.ProductID = product.UpdateProductID = 0x20;

    const MidiTimeouts noWaiting { 0, 0, 0, 0, 0, 0, 0 };
    MidiTargetDevice device (product, ports, noWaiting);
    FUZZ_CHECK (device.connect (0, 0) && device.isInUpdateMode());

    juce::MemoryInputStream stream (image, imageSize, false);
    bool completed = false;

    try
    {
        device.updateFirmware (stream, nullptr, nullptr);
        completed = true;
    }
    catch (const CommException&)    {}
    catch (const BinFileException&) {}

    const ImageModel model (image, imageSize);
    const auto inSomeSector = [&sectors] (juce::uint64 address)
    {
        return std::any_of (sectors.begin(), sectors.end(), [address] (const Range& s) { return s.contains (address); });
    };

    std::map<juce::uint64, juce::uint8> written;

    for (auto& write : pedal.writes)
    {
        // A block starts inside a sector; it is not cut at the sector's end,
        // only where the image's data stop.
        FUZZ_CHECK (! write.data.empty() && inSomeSector (write.address));
        FUZZ_CHECK ((juce::uint64) write.address + write.data.size() <= 0x100000000ull);

        for (size_t i = 0; i < write.data.size(); ++i)
        {
            const auto address = (juce::uint64) write.address + i;
            FUZZ_CHECK (model.holds (address, write.data[i]));
            written[address] = write.data[i];
        }
    }

    // A finished update wrote every byte of the image that falls into a sector,
    // but for the erased ones (0xFF) it may leave out.
    if (completed)
        for (auto& chunk : model.chunks)
            for (auto address = chunk.range.first; address < chunk.range.end; ++address)
                if (inSomeSector (address) && chunk.data[address - chunk.range.first] != 0xFF)
                    FUZZ_CHECK (written.count (address) == 1);

    return 0;
}
