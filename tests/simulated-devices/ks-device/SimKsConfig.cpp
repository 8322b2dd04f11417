/*
 * Builds simulated kernel-streaming configurations. Each builder fills a zeroed KS structure and
 * hands it back either as a value or as raw bytes, the form in which SimKsPin keeps data ranges
 * and replies. The pin builders combine the standard identifiers and AudioRange into a SimKsPin.
 * AddUsbAudioFunction appends a filter, then an interface that refers to that filter by index.
 */
#include "simulated-devices/ks-device/SimKsConfig.h"

#include <algorithm>
#include <cstring>

namespace SimKs
{
    KSIDENTIFIER Identifier(const GUID& set, ULONG id, ULONG flags)
    {
        // Zeroed so that any field not set below stays 0.
        KSIDENTIFIER identifier = {};
        identifier.Set = set;
        identifier.Id = id;
        identifier.Flags = flags;
        return identifier;
    }

    KSIDENTIFIER StandardStreaming()
    {
        return Identifier(KSINTERFACESETID_Standard, KSINTERFACE_STANDARD_STREAMING);
    }

    KSIDENTIFIER StandardMedium()
    {
        return Identifier(KSMEDIUMSETID_Standard, KSMEDIUM_TYPE_ANYINSTANCE);
    }

    std::vector<BYTE> Bytes(const void* data, size_t length)
    {
        const auto* bytes = static_cast<const BYTE*>(data);
        // Copies length bytes from data exactly as they are.
        return std::vector<BYTE>(bytes, bytes + length);
    }

    std::vector<BYTE> AudioRange(ULONG maxChannels, ULONG minBits, ULONG maxBits, ULONG minRate, ULONG maxRate,
                                 const GUID& subFormat, const GUID& majorFormat, const GUID& specifier)
    {
        KSDATARANGE_AUDIO range = {};
        // Set to the whole structure, so a reader taking FormatSize bytes also gets the audio
        // limits; PlainRange does the same for the bare KSDATARANGE.
        range.DataRange.FormatSize = sizeof(range);
        range.DataRange.MajorFormat = majorFormat;
        range.DataRange.SubFormat = subFormat;
        range.DataRange.Specifier = specifier;
        range.MaximumChannels = maxChannels;
        range.MinimumBitsPerSample = minBits;
        range.MaximumBitsPerSample = maxBits;
        range.MinimumSampleFrequency = minRate;
        range.MaximumSampleFrequency = maxRate;
        return Bytes(&range, sizeof(range));
    }

    std::vector<BYTE> PlainRange(const GUID& majorFormat, const GUID& subFormat, const GUID& specifier)
    {
        KSDATARANGE range = {};
        range.FormatSize = sizeof(range);
        range.MajorFormat = majorFormat;
        range.SubFormat = subFormat;
        range.Specifier = specifier;
        return Bytes(&range, sizeof(range));
    }

    SimKsPin AudioPin(KSPIN_COMMUNICATION communication, KSPIN_DATAFLOW dataFlow)
    {
        SimKsPin pin;
        pin.communication = communication;
        pin.dataFlow = dataFlow;
        pin.interfaces = {StandardStreaming()};
        pin.mediums = {StandardMedium()};
        pin.dataRanges = {AudioRange()};
        // The name follows the data flow: data in, as on RenderPin, gives Speakers, and data out
        // gives Line In.
        pin.name = dataFlow == KSPIN_DATAFLOW_IN ? L"Speakers" : L"Line In";
        return pin;
    }

    SimKsPin RenderPin()
    {
        return AudioPin(KSPIN_COMMUNICATION_SINK, KSPIN_DATAFLOW_IN);
    }

    SimKsPin CapturePin()
    {
        return AudioPin(KSPIN_COMMUNICATION_SINK, KSPIN_DATAFLOW_OUT);
    }

    std::vector<BYTE> MultipleItems(const std::vector<BYTE>& items, ULONG count)
    {
        // Size counts the header and the items; for example, two 4-byte items give 8 + 8 = 16.
        // Count is taken as given and not checked against the items.
        KSMULTIPLE_ITEM header = {static_cast<ULONG>(sizeof(KSMULTIPLE_ITEM) + items.size()), count};
        std::vector<BYTE> reply(sizeof(header) + items.size());
        std::memcpy(reply.data(), &header, sizeof(header));
        std::copy(items.begin(), items.end(), reply.begin() + sizeof(header));
        return reply;
    }

    void AddUsbAudioFunction(SimKsConfig& config, const std::wstring& path, const SimKsPin& capture,
                             const SimKsPin& render)
    {
        SimKsFilter filter;
        // Putting capture first makes it pin 0 and render pin 1.
        filter.pins = {capture, render};
        config.filters.push_back(filter);
        SimKsInterface deviceInterface;
        deviceInterface.category = KSCATEGORY_AUDIO;
        deviceInterface.path = path;
        deviceInterface.aliases = {{KSCATEGORY_CAPTURE, SPINT_ACTIVE}, {KSCATEGORY_RENDER, SPINT_ACTIVE}};
        // This is the index of the filter just pushed, so the push must come first.
        deviceInterface.filter = static_cast<int>(config.filters.size() - 1);
        config.interfaces.push_back(deviceInterface);
    }
}
