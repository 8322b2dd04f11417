#pragma once

// The ASIO driver interface as hosts see it: the records, codes and selectors
// the driver uses, and IASIO with its slots in the order hosts call them.
// Hosts are built by other compilers, so every size and offset below is part
// of the contract; the static_asserts at the end pin them for both word sizes.

#include <windows.h>
#include <unknwn.h>

#include <cstddef>

// 'long' is 32 bits on Windows in both word sizes, as every ASIO host expects.
typedef long ASIOBool;
typedef long ASIOError;
typedef long ASIOSampleType;
typedef double ASIOSampleRate;

enum : ASIOBool
{
    ASIOFalse = 0,
    ASIOTrue = 1
};

enum : ASIOError
{
    ASE_OK = 0,
    ASE_SUCCESS = 0x3f4847a0,
    ASE_NotPresent = -1000,
    ASE_InvalidParameter = -998,
    ASE_InvalidMode = -997,
    ASE_NoClock = -995,
    ASE_NoMemory = -994
};

enum : ASIOSampleType
{
    ASIOSTInt16LSB = 16,
    ASIOSTInt24LSB = 17
};

// A 64-bit count split into two 32-bit words, high word first.
struct ASIOSamples
{
    unsigned long hi;
    unsigned long lo;
};

// Nanoseconds, split like ASIOSamples.
struct ASIOTimeStamp
{
    unsigned long hi;
    unsigned long lo;
};

struct ASIOClockSource
{
    long index;
    long associatedChannel;
    long associatedGroup;
    ASIOBool isCurrentSource;
    char name[32];
};

struct ASIOChannelInfo
{
    long channel;
    ASIOBool isInput;
    ASIOBool isActive;
    long channelGroup;
    ASIOSampleType type;
    char name[32];
};

struct ASIOBufferInfo
{
    ASIOBool isInput;
    long channelNum;
    void* buffers[2];
};

// Flags of AsioTimeInfo::flags.
enum : unsigned long
{
    kSystemTimeValid = 1,
    kSamplePositionValid = 1 << 1,
    kSampleRateValid = 1 << 2,
    kSampleRateChanged = 1 << 4,
    kClockSourceChanged = 1 << 5
};

struct AsioTimeInfo
{
    double speed;
    ASIOTimeStamp systemTime;
    ASIOSamples samplePosition;
    ASIOSampleRate sampleRate;
    unsigned long flags;
    char reserved[12];
};

struct ASIOTimeCode
{
    double speed;
    ASIOSamples timeCodeSamples;
    unsigned long flags;
    char future[64];
};

struct ASIOTime
{
    long reserved[4];
    AsioTimeInfo timeInfo;
    ASIOTimeCode timeCode;
};

// Selectors of ASIOCallbacks::asioMessage.
enum : long
{
    kAsioResetRequest = 3,
    kAsioLatenciesChanged = 6,
    kAsioSupportsTimeInfo = 7
};

// Selectors of IASIO::future.
enum : long
{
    kAsioCanTimeInfo = 10
};

// The host's callbacks use the compiler's default (cdecl) convention.
struct ASIOCallbacks
{
    void (*bufferSwitch)(long doubleBufferIndex, ASIOBool directProcess);
    void (*sampleRateDidChange)(ASIOSampleRate sampleRate);
    long (*asioMessage)(long selector, long value, void* message, double* opt);
    ASIOTime* (*bufferSwitchTimeInfo)(ASIOTime* params, long doubleBufferIndex, ASIOBool directProcess);
};

// Hosts call the ASIO operations as plain member functions, which on 32-bit
// Windows means thiscall; IUnknown's three keep stdcall.
#if defined(__i386__) || defined(_M_IX86)
#define ASIO_METHOD __thiscall
#else
#define ASIO_METHOD
#endif

// No virtual destructor: slot 24 must not exist, hosts release through Release.
struct IASIO : public IUnknown
{
    virtual ASIOBool ASIO_METHOD init(void* sysHandle) = 0;
    virtual void ASIO_METHOD getDriverName(char* name) = 0;
    virtual long ASIO_METHOD getDriverVersion() = 0;
    virtual void ASIO_METHOD getErrorMessage(char* string) = 0;
    virtual ASIOError ASIO_METHOD start() = 0;
    virtual ASIOError ASIO_METHOD stop() = 0;
    virtual ASIOError ASIO_METHOD getChannels(long* numInputChannels, long* numOutputChannels) = 0;
    virtual ASIOError ASIO_METHOD getLatencies(long* inputLatency, long* outputLatency) = 0;
    virtual ASIOError ASIO_METHOD getBufferSize(long* minSize, long* maxSize, long* preferredSize, long* granularity) = 0;
    virtual ASIOError ASIO_METHOD canSampleRate(ASIOSampleRate sampleRate) = 0;
    virtual ASIOError ASIO_METHOD getSampleRate(ASIOSampleRate* sampleRate) = 0;
    virtual ASIOError ASIO_METHOD setSampleRate(ASIOSampleRate sampleRate) = 0;
    virtual ASIOError ASIO_METHOD getClockSources(ASIOClockSource* clocks, long* numSources) = 0;
    virtual ASIOError ASIO_METHOD setClockSource(long reference) = 0;
    virtual ASIOError ASIO_METHOD getSamplePosition(ASIOSamples* samplePosition, ASIOTimeStamp* timeStamp) = 0;
    virtual ASIOError ASIO_METHOD getChannelInfo(ASIOChannelInfo* info) = 0;
    virtual ASIOError ASIO_METHOD createBuffers(ASIOBufferInfo* bufferInfos, long numChannels, long bufferSize,
                                                ASIOCallbacks* callbacks) = 0;
    virtual ASIOError ASIO_METHOD disposeBuffers() = 0;
    virtual ASIOError ASIO_METHOD controlPanel() = 0;
    virtual ASIOError ASIO_METHOD future(long selector, void* opt) = 0;
    virtual ASIOError ASIO_METHOD outputReady() = 0;
};

// ---- Layout hosts rely on -------------------------------------------------

static_assert(sizeof(long) == 4, "ASIO's long is 32 bits");
static_assert(sizeof(double) == 8 && alignof(double) == 8, "ASIO's doubles are 8-aligned in records");

static_assert(sizeof(ASIOSamples) == 8, "ASIOSamples");
static_assert(offsetof(ASIOSamples, lo) == 4, "ASIOSamples.lo");
static_assert(sizeof(ASIOTimeStamp) == 8, "ASIOTimeStamp");
static_assert(offsetof(ASIOTimeStamp, lo) == 4, "ASIOTimeStamp.lo");

static_assert(sizeof(ASIOClockSource) == 48, "ASIOClockSource");
static_assert(offsetof(ASIOClockSource, associatedChannel) == 4, "ASIOClockSource.associatedChannel");
static_assert(offsetof(ASIOClockSource, associatedGroup) == 8, "ASIOClockSource.associatedGroup");
static_assert(offsetof(ASIOClockSource, isCurrentSource) == 12, "ASIOClockSource.isCurrentSource");
static_assert(offsetof(ASIOClockSource, name) == 16, "ASIOClockSource.name");

static_assert(sizeof(ASIOChannelInfo) == 52, "ASIOChannelInfo");
static_assert(offsetof(ASIOChannelInfo, isInput) == 4, "ASIOChannelInfo.isInput");
static_assert(offsetof(ASIOChannelInfo, isActive) == 8, "ASIOChannelInfo.isActive");
static_assert(offsetof(ASIOChannelInfo, channelGroup) == 12, "ASIOChannelInfo.channelGroup");
static_assert(offsetof(ASIOChannelInfo, type) == 16, "ASIOChannelInfo.type");
static_assert(offsetof(ASIOChannelInfo, name) == 20, "ASIOChannelInfo.name");

static_assert(offsetof(ASIOBufferInfo, channelNum) == 4, "ASIOBufferInfo.channelNum");
static_assert(offsetof(ASIOBufferInfo, buffers) == 8, "ASIOBufferInfo.buffers");
static_assert(sizeof(ASIOBufferInfo) == 8 + 2 * sizeof(void*), "ASIOBufferInfo: 16 or 24 bytes");

static_assert(sizeof(ASIOCallbacks) == 4 * sizeof(void*), "ASIOCallbacks: 16 or 32 bytes");
static_assert(offsetof(ASIOCallbacks, sampleRateDidChange) == 1 * sizeof(void*), "ASIOCallbacks.sampleRateDidChange");
static_assert(offsetof(ASIOCallbacks, asioMessage) == 2 * sizeof(void*), "ASIOCallbacks.asioMessage");
static_assert(offsetof(ASIOCallbacks, bufferSwitchTimeInfo) == 3 * sizeof(void*), "ASIOCallbacks.bufferSwitchTimeInfo");

static_assert(sizeof(AsioTimeInfo) == 48, "AsioTimeInfo");
static_assert(offsetof(AsioTimeInfo, systemTime) == 8, "AsioTimeInfo.systemTime");
static_assert(offsetof(AsioTimeInfo, samplePosition) == 16, "AsioTimeInfo.samplePosition");
static_assert(offsetof(AsioTimeInfo, sampleRate) == 24, "AsioTimeInfo.sampleRate");
static_assert(offsetof(AsioTimeInfo, flags) == 32, "AsioTimeInfo.flags");
static_assert(offsetof(AsioTimeInfo, reserved) == 36, "AsioTimeInfo.reserved");

static_assert(sizeof(ASIOTimeCode) == 88, "ASIOTimeCode");
static_assert(offsetof(ASIOTimeCode, timeCodeSamples) == 8, "ASIOTimeCode.timeCodeSamples");
static_assert(offsetof(ASIOTimeCode, flags) == 16, "ASIOTimeCode.flags");
static_assert(offsetof(ASIOTimeCode, future) == 20, "ASIOTimeCode.future");

static_assert(sizeof(ASIOTime) == 152, "ASIOTime");
static_assert(offsetof(ASIOTime, timeInfo) == 16, "ASIOTime.timeInfo");
static_assert(offsetof(ASIOTime, timeCode) == 64, "ASIOTime.timeCode");

// One vtable pointer and nothing else: the host's view of the object.
static_assert(sizeof(IASIO) == sizeof(void*), "IASIO holds only its vtable pointer");
