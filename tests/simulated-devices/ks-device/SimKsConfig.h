#pragma once

// What a simulated kernel-streaming device offers: its device interfaces,
// the filters behind them and their pins, and how each may fail.

#include "ks/KsGuids.h"
#include "ks/platform/KsTypes.h"

#include <windows.h>
#include <setupapi.h>
#include <winternl.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#ifndef STATUS_SUCCESS
#define STATUS_SUCCESS ((NTSTATUS)0x00000000L)
#endif
#ifndef STATUS_BUFFER_OVERFLOW
#define STATUS_BUFFER_OVERFLOW ((NTSTATUS)0x80000005L)
#endif
#ifndef STATUS_UNSUCCESSFUL
#define STATUS_UNSUCCESSFUL ((NTSTATUS)0xC0000001L)
#endif
#ifndef STATUS_INVALID_PARAMETER
#define STATUS_INVALID_PARAMETER ((NTSTATUS)0xC000000DL)
#endif
#ifndef STATUS_INVALID_DEVICE_REQUEST
#define STATUS_INVALID_DEVICE_REQUEST ((NTSTATUS)0xC0000010L)
#endif
#ifndef STATUS_BUFFER_TOO_SMALL
#define STATUS_BUFFER_TOO_SMALL ((NTSTATUS)0xC0000023L)
#endif
#ifndef STATUS_CANCELLED
#define STATUS_CANCELLED ((NTSTATUS)0xC0000120L)
#endif
#ifndef STATUS_NOT_FOUND
#define STATUS_NOT_FOUND ((NTSTATUS)0xC0000225L)
#endif
#ifndef STATUS_NO_MATCH
#define STATUS_NO_MATCH ((NTSTATUS)0xC0000272L)
#endif
#ifndef STATUS_INVALID_DEVICE_STATE
#define STATUS_INVALID_DEVICE_STATE ((NTSTATUS)0xC0000184L)
#endif
#ifndef STATUS_INSUFFICIENT_RESOURCES
#define STATUS_INSUFFICIENT_RESOURCES ((NTSTATUS)0xC000009AL)
#endif

// How the device completes a request.
enum class SimCompletion
{
    Immediate,  // at once, inside DeviceIoControl
    Fail,       // at once, with a failure
    Pending,    // later, when the test says so (or a state change or cancel ends it)
    Clocked,    // later, one stream packet per packet duration of the pin's format
    Asap        // later, from the device's own thread, as fast as it can
};

struct SimKsAlias
{
    GUID category;
    DWORD flags = SPINT_ACTIVE;
};

struct SimKsInterface
{
    GUID category;                   // the class it is enumerated in
    std::wstring path;               // what CreateFileW opens
    std::vector<SimKsAlias> aliases; // the same interface in other categories
    int filter = 0;                  // index into the device's filters; -1: nothing opens at this path
    bool detailFails = false;        // SetupDiGetDeviceInterfaceDetailW fails for it
};

struct SimKsPin
{
    KSPIN_COMMUNICATION communication = KSPIN_COMMUNICATION_SINK;
    KSPIN_DATAFLOW dataFlow = KSPIN_DATAFLOW_IN;
    std::vector<KSIDENTIFIER> interfaces;
    std::vector<KSIDENTIFIER> mediums;
    std::vector<std::vector<BYTE>> dataRanges;  // each a whole range, FormatSize bytes
    KSPIN_CINSTANCES instances = {1, 0};        // CurrentCount is answered from the open instances
    KSPIN_CINSTANCES globalInstances = {1, 0};
    GUID category = {};
    std::wstring name = L"Pin";

    std::map<ULONG, NTSTATUS> failingProperties;   // KSPROPERTY_PIN_* of this pin that fail
    std::map<ULONG, std::vector<BYTE>> replies;    // KSPROPERTY_PIN_* answered with these bytes instead
    DWORD createResult = ERROR_SUCCESS;            // what KsCreatePin answers (a Win32 error or an HRESULT)
    bool acceptAnyFormat = false;                  // KsCreatePin skips the data range check
};

struct SimKsFilter
{
    std::vector<SimKsPin> pins;
    std::vector<GUID> nodes;
    DWORD openError = ERROR_SUCCESS;                 // CreateFileW fails with this
    NTSTATUS pinCountStatus = STATUS_SUCCESS;        // KSPROPERTY_PIN_CTYPES fails with this
    std::optional<std::vector<BYTE>> pinCountReply;  // KSPROPERTY_PIN_CTYPES answered with these bytes
    std::optional<std::vector<BYTE>> nodesReply;     // KSPROPERTY_TOPOLOGY_NODES answered with these bytes
};

struct SimKsConfig
{
    std::vector<SimKsInterface> interfaces;
    std::vector<SimKsFilter> filters;
    // How a property size query (no output buffer) is answered.
    NTSTATUS sizeQueryStatus = STATUS_BUFFER_OVERFLOW;
    DWORD classDevsError = ERROR_SUCCESS;  // SetupDiGetClassDevsW fails with this
    bool ksUserAvailable = true;           // the layer finds KsCreatePin
};

// Building blocks for configurations.
namespace SimKs
{
    KSIDENTIFIER StandardStreaming();
    KSIDENTIFIER StandardMedium();
    KSIDENTIFIER Identifier(const GUID& set, ULONG id, ULONG flags = 0);

    // A KSDATARANGE_AUDIO with the given limits.
    std::vector<BYTE> AudioRange(ULONG maxChannels = 2, ULONG minBits = 16, ULONG maxBits = 24,
                                 ULONG minRate = 44100, ULONG maxRate = 48000,
                                 const GUID& subFormat = KSDATAFORMAT_SUBTYPE_PCM,
                                 const GUID& majorFormat = KSDATAFORMAT_TYPE_AUDIO,
                                 const GUID& specifier = KSDATAFORMAT_SPECIFIER_WAVEFORMATEX);
    // A plain KSDATARANGE, with no audio limits.
    std::vector<BYTE> PlainRange(const GUID& majorFormat, const GUID& subFormat, const GUID& specifier);

    // A pin that the audio layer takes: standard streaming and medium, one
    // 2-channel 16..24-bit 44.1..48 kHz PCM range.
    SimKsPin AudioPin(KSPIN_COMMUNICATION communication, KSPIN_DATAFLOW dataFlow);
    SimKsPin RenderPin();   // sink, data flowing in
    SimKsPin CapturePin();  // sink, data flowing out

    // A KSMULTIPLE_ITEM reply: header (with the count given, or the real one)
    // followed by the item bytes.
    // One USB audio filter with a capture pin (id 0) and a render pin (id
    // 1), its interface in KSCATEGORY_AUDIO with capture and render aliases,
    // as the pedal's audio function shows itself.
    void AddUsbAudioFunction(SimKsConfig& config, const std::wstring& path, const SimKsPin& capture,
                             const SimKsPin& render);

    std::vector<BYTE> MultipleItems(const std::vector<BYTE>& items, ULONG count);
    std::vector<BYTE> Bytes(const void* data, size_t length);
}
