#pragma once

// The kernel-streaming records, codes and values the driver exchanges with
// audio devices. The device's kernel side reads these records in its own word
// size, so every size and offset is pinned below for both builds. Never mix
// this header with the platform's ks.h, ksmedia.h or mmreg.h: they declare the
// same names.

#include <windows.h>
#include <mmsystem.h>

#include <cstddef>

// I/O controls of a kernel-streaming handle (device type 0x2F, METHOD_NEITHER).
constexpr DWORD IOCTL_KS_PROPERTY = 0x2F0003;
constexpr DWORD IOCTL_KS_WRITE_STREAM = 0x2F8013;
constexpr DWORD IOCTL_KS_READ_STREAM = 0x2F4017;

// Property flags.
constexpr ULONG KSPROPERTY_TYPE_GET = 0x00000001;
constexpr ULONG KSPROPERTY_TYPE_SET = 0x00000002;

// Properties of KSPROPSETID_Pin, addressed with KSP_PIN on a filter handle.
enum : ULONG
{
    KSPROPERTY_PIN_CINSTANCES = 0,
    KSPROPERTY_PIN_CTYPES = 1,
    KSPROPERTY_PIN_DATAFLOW = 2,
    KSPROPERTY_PIN_DATARANGES = 3,
    KSPROPERTY_PIN_DATAINTERSECTION = 4,
    KSPROPERTY_PIN_INTERFACES = 5,
    KSPROPERTY_PIN_MEDIUMS = 6,
    KSPROPERTY_PIN_COMMUNICATION = 7,
    KSPROPERTY_PIN_GLOBALCINSTANCES = 8,
    KSPROPERTY_PIN_NECESSARYINSTANCES = 9,
    KSPROPERTY_PIN_PHYSICALCONNECTION = 10,
    KSPROPERTY_PIN_CATEGORY = 11,
    KSPROPERTY_PIN_NAME = 12
};

// Property of KSPROPSETID_Topology.
constexpr ULONG KSPROPERTY_TOPOLOGY_NODES = 1;

// Property of KSPROPSETID_Connection, sent on a pin handle.
constexpr ULONG KSPROPERTY_CONNECTION_STATE = 0;

// Identifiers within KSINTERFACESETID_Standard and KSMEDIUMSETID_Standard.
constexpr ULONG KSINTERFACE_STANDARD_STREAMING = 0;
constexpr ULONG KSINTERFACE_STANDARD_LOOPED_STREAMING = 1;
constexpr ULONG KSMEDIUM_TYPE_ANYINSTANCE = 0;

constexpr ULONG KSPRIORITY_NORMAL = 0x40000000;

typedef enum
{
    KSSTATE_STOP = 0,
    KSSTATE_ACQUIRE = 1,
    KSSTATE_PAUSE = 2,
    KSSTATE_RUN = 3
} KSSTATE;

typedef enum
{
    KSPIN_DATAFLOW_IN = 1,
    KSPIN_DATAFLOW_OUT = 2
} KSPIN_DATAFLOW;

typedef enum
{
    KSPIN_COMMUNICATION_NONE = 0,
    KSPIN_COMMUNICATION_SINK = 1,
    KSPIN_COMMUNICATION_SOURCE = 2,
    KSPIN_COMMUNICATION_BOTH = 3,
    KSPIN_COMMUNICATION_BRIDGE = 4
} KSPIN_COMMUNICATION;

// A property, interface or medium: a set and an id within it. The kernel
// aligns these to 8 bytes in both word sizes.
struct alignas(8) KSIDENTIFIER
{
    GUID Set;
    ULONG Id;
    ULONG Flags;
};
typedef KSIDENTIFIER KSPROPERTY;
typedef KSIDENTIFIER KSPIN_INTERFACE;
typedef KSIDENTIFIER KSPIN_MEDIUM;

// A pin property request on a filter: the property and the pin it is about.
struct KSP_PIN
{
    KSPROPERTY Property;
    ULONG PinId;
    ULONG Reserved;
};

// Header of a variable-length property reply; Count items follow it.
struct KSMULTIPLE_ITEM
{
    ULONG Size;
    ULONG Count;
};

struct KSPIN_CINSTANCES
{
    ULONG PossibleCount;
    ULONG CurrentCount;
};

struct KSPRIORITY
{
    ULONG PriorityClass;
    ULONG PrioritySubClass;
};

// The head of the block that creates a pin instance; its data format follows
// it directly.
struct KSPIN_CONNECT
{
    KSPIN_INTERFACE Interface;
    KSPIN_MEDIUM Medium;
    ULONG PinId;
    HANDLE PinToHandle;
    KSPRIORITY Priority;
};

// A data format, and a data range of the same shape; FormatSize counts the
// bytes of the whole format including what follows this header.
struct alignas(8) KSDATAFORMAT
{
    ULONG FormatSize;
    ULONG Flags;
    ULONG SampleSize;
    ULONG Reserved;
    GUID MajorFormat;
    GUID SubFormat;
    GUID Specifier;
};
typedef KSDATAFORMAT KSDATARANGE;

struct KSDATARANGE_AUDIO
{
    KSDATARANGE DataRange;
    ULONG MaximumChannels;
    ULONG MinimumBitsPerSample;
    ULONG MaximumBitsPerSample;
    ULONG MinimumSampleFrequency;
    ULONG MaximumSampleFrequency;
};

struct KSTIME
{
    LONGLONG Time;
    ULONG Numerator;
    ULONG Denominator;
};

// One packet of a read or write stream request.
struct KSSTREAM_HEADER
{
    ULONG Size;
    ULONG TypeSpecificFlags;
    KSTIME PresentationTime;
    LONGLONG Duration;
    ULONG FrameExtent;
    ULONG DataUsed;
    PVOID Data;
    ULONG OptionsFlags;
#ifdef _WIN64
    ULONG Reserved;
#endif
};

#ifndef WAVE_FORMAT_EXTENSIBLE
#define WAVE_FORMAT_EXTENSIBLE 0xFFFE
#endif

#ifndef _WAVEFORMATEXTENSIBLE_
#define _WAVEFORMATEXTENSIBLE_
#pragma pack(push, 1)
struct WAVEFORMATEXTENSIBLE
{
    WAVEFORMATEX Format;
    union
    {
        WORD wValidBitsPerSample;
        WORD wSamplesPerBlock;
        WORD wReserved;
    } Samples;
    DWORD dwChannelMask;
    GUID SubFormat;
};
#pragma pack(pop)
#endif

namespace KsLayout
{
    constexpr bool kIs64 = sizeof(void*) == 8;
}

static_assert(sizeof(KSIDENTIFIER) == 24 && alignof(KSIDENTIFIER) == 8, "KSIDENTIFIER");
static_assert(sizeof(KSP_PIN) == 32 && offsetof(KSP_PIN, PinId) == 24, "KSP_PIN");
static_assert(sizeof(KSMULTIPLE_ITEM) == 8, "KSMULTIPLE_ITEM");
static_assert(sizeof(KSPIN_CINSTANCES) == 8, "KSPIN_CINSTANCES");
static_assert(offsetof(KSPIN_CONNECT, Medium) == 24, "KSPIN_CONNECT.Medium");
static_assert(offsetof(KSPIN_CONNECT, PinId) == 48, "KSPIN_CONNECT.PinId");
static_assert(offsetof(KSPIN_CONNECT, PinToHandle) == (KsLayout::kIs64 ? 56 : 52), "KSPIN_CONNECT.PinToHandle");
static_assert(offsetof(KSPIN_CONNECT, Priority) == (KsLayout::kIs64 ? 64 : 56), "KSPIN_CONNECT.Priority");
static_assert(sizeof(KSPIN_CONNECT) == (KsLayout::kIs64 ? 72 : 64), "KSPIN_CONNECT");
static_assert(sizeof(KSDATAFORMAT) == 64 && offsetof(KSDATAFORMAT, MajorFormat) == 16, "KSDATAFORMAT");
static_assert(offsetof(KSDATAFORMAT, Specifier) == 48, "KSDATAFORMAT.Specifier");
static_assert(offsetof(KSDATARANGE_AUDIO, MaximumChannels) == 64, "KSDATARANGE_AUDIO.MaximumChannels");
static_assert(offsetof(KSDATARANGE_AUDIO, MaximumSampleFrequency) == 80, "KSDATARANGE_AUDIO.MaximumSampleFrequency");
static_assert(sizeof(KSDATARANGE_AUDIO) == 88, "KSDATARANGE_AUDIO");
static_assert(sizeof(KSTIME) == 16, "KSTIME");
static_assert(offsetof(KSSTREAM_HEADER, PresentationTime) == 8, "KSSTREAM_HEADER.PresentationTime");
static_assert(offsetof(KSSTREAM_HEADER, Duration) == 24, "KSSTREAM_HEADER.Duration");
static_assert(offsetof(KSSTREAM_HEADER, FrameExtent) == 32, "KSSTREAM_HEADER.FrameExtent");
static_assert(offsetof(KSSTREAM_HEADER, DataUsed) == 36, "KSSTREAM_HEADER.DataUsed");
static_assert(offsetof(KSSTREAM_HEADER, Data) == 40, "KSSTREAM_HEADER.Data");
static_assert(offsetof(KSSTREAM_HEADER, OptionsFlags) == (KsLayout::kIs64 ? 48 : 44), "KSSTREAM_HEADER.OptionsFlags");
static_assert(sizeof(KSSTREAM_HEADER) == (KsLayout::kIs64 ? 56 : 48), "KSSTREAM_HEADER");
static_assert(sizeof(KSSTATE) == 4 && sizeof(KSPIN_DATAFLOW) == 4 && sizeof(KSPIN_COMMUNICATION) == 4,
              "the kernel reads these enumerations as 32-bit values");
static_assert(sizeof(WAVEFORMATEX) == 18, "WAVEFORMATEX");
static_assert(sizeof(WAVEFORMATEXTENSIBLE) == 40 && offsetof(WAVEFORMATEXTENSIBLE, SubFormat) == 24,
              "WAVEFORMATEXTENSIBLE");
