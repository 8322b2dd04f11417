#pragma once

#include "AsioInterface.h"
#include "Unknown.h"

// The ASIO driver object that hosts create through the class factory.
// For now it answers the driver's identity and refuses every operation that
// needs the device (ASE_NotPresent); streaming comes with the device layer.
class KsAsioDriver : public IASIO, public CUnknown
{
public:
    explicit KsAsioDriver(IUnknown* outer);
    ~KsAsioDriver() override = default;

    KsAsioDriver(const KsAsioDriver&) = delete;
    KsAsioDriver& operator=(const KsAsioDriver&) = delete;

    // Hosts ask for the class id itself to get IASIO.
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // IASIO's IUnknown belongs to the owner, which may be an aggregating object.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    ASIOBool ASIO_METHOD init(void* sysHandle) override;
    void ASIO_METHOD getDriverName(char* name) override;
    long ASIO_METHOD getDriverVersion() override;
    void ASIO_METHOD getErrorMessage(char* string) override;
    ASIOError ASIO_METHOD start() override;
    ASIOError ASIO_METHOD stop() override;
    ASIOError ASIO_METHOD getChannels(long* numInputChannels, long* numOutputChannels) override;
    ASIOError ASIO_METHOD getLatencies(long* inputLatency, long* outputLatency) override;
    ASIOError ASIO_METHOD getBufferSize(long* minSize, long* maxSize, long* preferredSize,
                                        long* granularity) override;
    ASIOError ASIO_METHOD canSampleRate(ASIOSampleRate sampleRate) override;
    ASIOError ASIO_METHOD getSampleRate(ASIOSampleRate* sampleRate) override;
    ASIOError ASIO_METHOD setSampleRate(ASIOSampleRate sampleRate) override;
    ASIOError ASIO_METHOD getClockSources(ASIOClockSource* clocks, long* numSources) override;
    ASIOError ASIO_METHOD setClockSource(long reference) override;
    ASIOError ASIO_METHOD getSamplePosition(ASIOSamples* samplePosition, ASIOTimeStamp* timeStamp) override;
    ASIOError ASIO_METHOD getChannelInfo(ASIOChannelInfo* info) override;
    ASIOError ASIO_METHOD createBuffers(ASIOBufferInfo* bufferInfos, long numChannels, long bufferSize,
                                        ASIOCallbacks* callbacks) override;
    ASIOError ASIO_METHOD disposeBuffers() override;
    ASIOError ASIO_METHOD controlPanel() override;
    ASIOError ASIO_METHOD future(long selector, void* opt) override;
    ASIOError ASIO_METHOD outputReady() override;

private:
    void SetErrorText(const char* text);

    char m_errorText[128] = {};
};

// The class factory's create function for the driver.
CUnknown* CreateDriverInstance(IUnknown* outer, HRESULT* result);
