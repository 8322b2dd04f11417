#pragma once

#include "AsioInterface.h"
#include "asio/DriverSettings.h"
#include "com/Unknown.h"
#include "engine/TimerResolution.h"

#include <memory>

class CKsAudCapFilter;
class CKsAudRenFilter;
class CKsFilter;
class CStreamSession;
class CStreamThread;

// The ASIO driver object that hosts create through the class factory. It
// finds the device's capture and render filters, answers the host's
// questions, keeps the per-host settings and runs the streaming engine: a
// session from createBuffers to disposeBuffers and a streaming thread from
// start to stop. Every operation runs on a host thread; the buffer-switch
// callbacks run on the streaming thread.
class KsAsioDriver : public IASIO, public CUnknown
{
public:
    explicit KsAsioDriver(IUnknown* outer);
    ~KsAsioDriver() override;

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

    // What the control panel shows (host's thread).
    long LatencyIndex() const { return m_settings.LatencyIndex(); }
    long SampleRate() const { return m_settings.SampleRate(); }

    // Finds the device's filter of the type (CKsFilter::kRenderFilter or
    // kCaptureFilter) whose device path begins with the prefix, ignoring
    // case; the caller owns it.
    static CKsFilter* FindDeviceFilter(const char* pathPrefix, int filterType);

    bool LoadSettings() { return m_settings.Load(); }
    void SaveSettings() { m_settings.Save(); }

private:
    // Whether the streaming thread is meant to run now.
    bool IsRunning() const;
    // Stops streaming for as long as the panel is up; true when it ran.
    bool SuspendStreaming();
    // Starts streaming again after a panel that changed nothing.
    void ResumeStreaming() { start(); }
    // Takes a new latency index: the preferred buffer size follows it and
    // the settings are written, also when nothing changed. True when it
    // changed. Buffers that exist keep the size they were built with.
    bool ApplyLatencyIndex(long index);
    // Tells the host through asioMessage, when it gave one; 0 otherwise.
    long SendHostMessage(long selector);

    // createBuffers once the earlier session has ended and the count is one
    // the driver offers: builds and keeps the new one.
    ASIOError CreateSession(ASIOBufferInfo* bufferInfos, long numChannels, long bufferSize,
                            ASIOCallbacks* callbacks);

    void SetErrorText(const char* text);
    // Ends and forgets a thread that is held, waiting however long it takes.
    void EndStreamThread();
    // Ends the streaming thread and the session; false when a pin refused to stop.
    bool EndSession();
    bool IsStreamingThread() const;

    CTimerResolution m_timerResolution;
    CDriverSettings m_settings;
    std::unique_ptr<CKsAudRenFilter> m_pRenderFilter;
    std::unique_ptr<CKsAudCapFilter> m_pCaptureFilter;
    std::unique_ptr<CStreamSession> m_session;
    std::unique_ptr<CStreamThread> m_thread;
    // What getBufferSize offers; the session keeps the size it was built with.
    long m_preferredBufferSize;
    HWND m_hostWindow = nullptr;
    bool m_controlPanelOpen = false;
    char m_errorText[128] = {};
};

// The class factory's create function for the driver.
CUnknown* CreateDriverInstance(IUnknown* outer, HRESULT* result);
