#pragma once

#include <juce_core/juce_core.h>
#include <cstdint>

/** Builds firmware image files for tests: the magic, then address/length chunks. */
class FirmwareImageBuilder
{
public:
    FirmwareImageBuilder()
    {
        addBytes ({ 0x00, 0x5C, 0x00, 0x05 });
    }

    /** A chunk whose data byte at address a is patternByte (a). */
    FirmwareImageBuilder& chunk (uint32_t address, uint32_t length)
    {
        header (address, length);
        for (uint32_t i = 0; i < length; ++i)
            image.writeByte ((char) patternByte (address + i));
        return *this;
    }

    /** A chunk header that claims more data than follows. */
    FirmwareImageBuilder& header (uint32_t address, uint32_t length)
    {
        image.writeIntBigEndian ((int) address);
        image.writeIntBigEndian ((int) length);
        return *this;
    }

    FirmwareImageBuilder& addBytes (std::initializer_list<uint8_t> bytes)
    {
        for (auto b : bytes)
            image.writeByte ((char) b);
        return *this;
    }

    juce::MemoryBlock build() const    { return image.getMemoryBlock(); }

    static uint8_t patternByte (uint32_t address)
    {
        return (uint8_t) ((address * 7u) ^ (address >> 8));
    }

private:
    juce::MemoryOutputStream image;
};
