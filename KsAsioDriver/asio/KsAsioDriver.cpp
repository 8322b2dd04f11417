#include "asio/KsAsioDriver.h"

#include "DriverIdentity.h"
#include "com/ModuleState.h"
#include "engine/DriverTimeouts.h"
#include "engine/StreamSession.h"
#include "engine/StreamThread.h"
#include "ks/KsAudCapFilter.h"
#include "ks/KsAudRenFilter.h"
#include "ks/KsEnumFilters.h"
#include "ks/KsGuids.h"
#include "panel/ControlPanel.h"
#include "panel/ControlPanelResources.h"

#include <shlwapi.h>

#include <cstring>
#include <new>

namespace
{
    constexpr long kChannels = 2;
    // Inputs and outputs together: the most records a request can name.
    constexpr long kOfferedChannels = 2 * kChannels;
    constexpr long kMinimumBufferSize = 64;
    constexpr long kMaximumBufferSize = 2048;
    constexpr long kPowersOfTwo = -1;

    constexpr char kDevicePathPrefix[] = "\\\\?\\usb#vid_2B7E&pid_0A41&mi_00";
    static_assert(sizeof(kDevicePathPrefix) - 1 == 31, "the device path prefix has 31 characters");

    const char* const kInputNames[kChannels] = {"Siskin In Left", "Siskin In Right"};
    const char* const kOutputNames[kChannels] = {"Siskin Out Left", "Siskin Out Right"};
    constexpr char kClockName[] = "Internal";
    constexpr ASIOSampleRate kSampleRates[] = {44100.0};

}

CUnknown* CreateDriverInstance(IUnknown* outer, HRESULT* /*result*/)
{
    return new (std::nothrow) KsAsioDriver(outer);
}

KsAsioDriver::KsAsioDriver(IUnknown* outer)
    : CUnknown(L"KsAsioDriver", outer)
{
    LoadSettings();
    m_preferredBufferSize = CDriverSettings::BufferSizeOf(m_settings.LatencyIndex());
}

KsAsioDriver::~KsAsioDriver()
{
    if (IsStreamingThread())
    {
        // Released from a host callback: the thread cannot wait for itself.
        // It ends once the callback has returned and frees the session and
        // the filters its pins belong to.
        m_session->ForgetCallbacks();
        CStreamThread::Orphan(std::move(m_thread), std::move(m_session), std::move(m_pCaptureFilter),
                              std::move(m_pRenderFilter));
    }
    else
        EndSession();
    m_pRenderFilter.reset();
    m_pCaptureFilter.reset();
}

HRESULT STDMETHODCALLTYPE KsAsioDriver::NonDelegatingQueryInterface(REFIID iid, void** object)
{
    if (!IsEqualIID(iid, CLSID_SiskinAsio))
        return CUnknown::NonDelegatingQueryInterface(iid, object);
    if (object == nullptr)
        return E_POINTER;

    IASIO* asio = this;
    *object = asio;
    asio->AddRef();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE KsAsioDriver::QueryInterface(REFIID iid, void** object)
{
    return GetOwner()->QueryInterface(iid, object);
}

ULONG STDMETHODCALLTYPE KsAsioDriver::AddRef()
{
    return GetOwner()->AddRef();
}

ULONG STDMETHODCALLTYPE KsAsioDriver::Release()
{
    return GetOwner()->Release();
}

void KsAsioDriver::SetErrorText(const char* text)
{
    std::strncpy(m_errorText, text, sizeof(m_errorText) - 1);
    m_errorText[sizeof(m_errorText) - 1] = '\0';
}

// ---- Device ---------------------------------------------------------------

CKsFilter* KsAsioDriver::FindDeviceFilter(const char* pathPrefix, int filterType)
{
    wchar_t prefix[MAX_PATH] = {};
    if (MultiByteToWideChar(CP_THREAD_ACP, 0, pathPrefix, -1, prefix, MAX_PATH) == 0)
        return nullptr;
    const int length = static_cast<int>(std::strlen(pathPrefix));

    const GUID categories[] = {KSCATEGORY_AUDIO,
                               filterType == CKsFilter::kCaptureFilter ? KSCATEGORY_CAPTURE : KSCATEGORY_RENDER};
    CKsEnumFilters enumerator;
    // An empty list simply finds nothing.
    enumerator.EnumFilters(filterType, categories, 2);

    CKsList<CKsFilter>& filters = enumerator.Filters();
    for (CKsList<CKsFilter>::Node* node = filters.Head(); node != nullptr; node = node->next)
    {
        if (StrCmpNIW(node->item->GetName(), prefix, length) == 0)
        {
            CKsFilter* filter = node->item;
            filters.Remove(node);
            return filter;
        }
    }
    return nullptr;
}

ASIOBool ASIO_METHOD KsAsioDriver::init(void* sysHandle)
{
    m_errorText[0] = '\0';
    m_hostWindow = sysHandle == INVALID_HANDLE_VALUE ? nullptr : static_cast<HWND>(sysHandle);

    if (m_pCaptureFilter == nullptr)
    {
        m_pCaptureFilter.reset(
            static_cast<CKsAudCapFilter*>(FindDeviceFilter(kDevicePathPrefix, CKsFilter::kCaptureFilter)));
        if (m_pCaptureFilter == nullptr)
        {
            SetErrorText("Failed to open ASIO input device");
            return ASIOFalse;
        }
    }
    if (m_pRenderFilter == nullptr)
    {
        m_pRenderFilter.reset(
            static_cast<CKsAudRenFilter*>(FindDeviceFilter(kDevicePathPrefix, CKsFilter::kRenderFilter)));
        if (m_pRenderFilter == nullptr)
        {
            SetErrorText("Failed to open ASIO output device");
            m_pCaptureFilter.reset();
            return ASIOFalse;
        }
    }
    return ASIOTrue;
}

// ---- Identity and static answers -------------------------------------------

void ASIO_METHOD KsAsioDriver::getDriverName(char* name)
{
    std::strcpy(name, kDriverName);
}

long ASIO_METHOD KsAsioDriver::getDriverVersion()
{
    return kDriverVersion;
}

void ASIO_METHOD KsAsioDriver::getErrorMessage(char* string)
{
    std::strcpy(string, m_errorText);
}

ASIOError ASIO_METHOD KsAsioDriver::getChannels(long* numInputChannels, long* numOutputChannels)
{
    *numInputChannels = kChannels;
    *numOutputChannels = kChannels;
    return ASE_OK;
}

ASIOError ASIO_METHOD KsAsioDriver::getLatencies(long* inputLatency, long* outputLatency)
{
    // The streams lag by the buffers they were built with, whatever the
    // setting says; without buffers the setting's size is the one to come.
    const long latency = m_session != nullptr && m_session->HasCallbacks()
                             ? CDriverSettings::LatencySamplesFor(m_session->BufferSize(), m_settings.SampleRate())
                             : CDriverSettings::LatencySamplesOf(m_settings.LatencyIndex(), m_settings.SampleRate());
    *inputLatency = latency;
    *outputLatency = latency;
    return ASE_OK;
}

ASIOError ASIO_METHOD KsAsioDriver::getBufferSize(long* minSize, long* maxSize, long* preferredSize,
                                                  long* granularity)
{
    *minSize = kMinimumBufferSize;
    *maxSize = kMaximumBufferSize;
    *preferredSize = m_preferredBufferSize;
    *granularity = kPowersOfTwo;
    return ASE_OK;
}

ASIOError ASIO_METHOD KsAsioDriver::canSampleRate(ASIOSampleRate sampleRate)
{
    for (ASIOSampleRate rate : kSampleRates)
    {
        if (sampleRate == rate)
            return ASE_OK;
    }
    return ASE_NoClock;
}

ASIOError ASIO_METHOD KsAsioDriver::getSampleRate(ASIOSampleRate* sampleRate)
{
    *sampleRate = m_settings.SampleRate();
    return ASE_OK;
}

ASIOError ASIO_METHOD KsAsioDriver::setSampleRate(ASIOSampleRate sampleRate)
{
    if (canSampleRate(sampleRate) != ASE_OK)
        return ASE_NoClock;
    if (sampleRate != m_settings.SampleRate() && m_settings.SetSampleRate(static_cast<long>(sampleRate)) &&
        m_session != nullptr)
    {
        m_session->NoteTimeFlags(kSampleRateChanged);
        ASIOCallbacks* callbacks = m_session->Callbacks();
        if (callbacks != nullptr && callbacks->sampleRateDidChange != nullptr)
            callbacks->sampleRateDidChange(sampleRate);
    }
    SaveSettings();
    return ASE_OK;
}

ASIOError ASIO_METHOD KsAsioDriver::getClockSources(ASIOClockSource* clocks, long* numSources)
{
    if (clocks == nullptr || numSources == nullptr || *numSources < 1)
        return ASE_InvalidParameter;
    ASIOClockSource& clock = clocks[0];
    clock = ASIOClockSource{};
    clock.index = 0;
    clock.associatedChannel = -1;
    clock.associatedGroup = -1;
    clock.isCurrentSource = ASIOTrue;
    std::strcpy(clock.name, kClockName);
    *numSources = 1;
    return ASE_OK;
}

ASIOError ASIO_METHOD KsAsioDriver::setClockSource(long reference)
{
    if (reference != 0)
        return ASE_NotPresent;
    if (m_session != nullptr)
        m_session->NoteTimeFlags(kClockSourceChanged);
    return ASE_OK;
}

ASIOError ASIO_METHOD KsAsioDriver::getSamplePosition(ASIOSamples* samplePosition, ASIOTimeStamp* timeStamp)
{
    const CStreamPosition::Snapshot position =
        m_session != nullptr ? m_session->Position() : CStreamPosition::Snapshot{0, 0};
    *timeStamp = CStreamPosition::ToTimeStamp(position.nanoseconds);
    *samplePosition = CStreamPosition::ToSamples(position.samples);
    return ASE_OK;
}

ASIOError ASIO_METHOD KsAsioDriver::getChannelInfo(ASIOChannelInfo* info)
{
    if (info == nullptr || info->channel < 0 || info->channel >= kChannels)
        return ASE_InvalidParameter;

    const bool input = info->isInput != ASIOFalse;
    info->channelGroup = 0;
    info->isActive = ASIOFalse;
    info->type = m_settings.WordSize() == 3 ? ASIOSTInt24LSB : ASIOSTInt16LSB;
    std::memset(info->name, 0, sizeof(info->name));
    std::strcpy(info->name, input ? kInputNames[info->channel] : kOutputNames[info->channel]);
    if (m_session != nullptr && m_session->HasCallbacks() &&
        m_session->HostBuffers().IsActive(input, info->channel))
        info->isActive = ASIOTrue;
    return ASE_OK;
}

ASIOError ASIO_METHOD KsAsioDriver::future(long selector, void* /*opt*/)
{
    return selector == kAsioCanTimeInfo ? ASE_SUCCESS : ASE_NotPresent;
}

ASIOError ASIO_METHOD KsAsioDriver::outputReady()
{
    return ASE_NotPresent;
}

// ---- Buffers ----------------------------------------------------------------

ASIOError ASIO_METHOD KsAsioDriver::createBuffers(ASIOBufferInfo* bufferInfos, long numChannels, long bufferSize,
                                                  ASIOCallbacks* callbacks)
{
    // The streaming thread cannot wait for itself to end.
    if (IsStreamingThread())
        return ASE_InvalidMode;

    // A second createBuffers replaces the first one's buffers, pins and ring.
    EndSession();

    // The count is all the driver knows of the host's array: one that no
    // request can have says nothing of how many records are really there,
    // so not one of them is read or written.
    if (numChannels < 0 || numChannels > kOfferedChannels)
        return ASE_InvalidParameter;

    const ASIOError result = CreateSession(bufferInfos, numChannels, bufferSize, callbacks);
    // The host's records may still point into the session just ended.
    if (result != ASE_OK && bufferInfos != nullptr)
        CHostBuffers::ClearPointers(bufferInfos, numChannels);
    return result;
}

ASIOError KsAsioDriver::CreateSession(ASIOBufferInfo* bufferInfos, long numChannels, long bufferSize,
                                      ASIOCallbacks* callbacks)
{
    if (callbacks == nullptr || callbacks->bufferSwitch == nullptr || (numChannels > 0 && bufferInfos == nullptr))
        return ASE_InvalidParameter;
    if (bufferSize < kMinimumBufferSize || bufferSize > kMaximumBufferSize)
        return ASE_InvalidMode;
    m_preferredBufferSize = bufferSize;

    std::unique_ptr<CStreamSession> session(
        new (std::nothrow) CStreamSession(bufferSize, m_settings.WordSize(), m_settings.SampleRate()));
    if (session == nullptr)
        return ASE_NoMemory;
    const ASIOError created = session->CreateHostBuffers(bufferInfos, numChannels);
    if (created != ASE_OK)
        return created;

    session->SetCallbacks(callbacks);
    const char* failure = nullptr;
    if (!session->OpenStreaming(m_pCaptureFilter.get(), m_pRenderFilter.get(), &failure))
    {
        if (failure != nullptr)
            SetErrorText(failure);
        return ASE_NotPresent;
    }
    m_session = std::move(session);
    return ASE_OK;
}

ASIOError ASIO_METHOD KsAsioDriver::disposeBuffers()
{
    if (IsStreamingThread())
    {
        // From a host callback: the thread ends after the callback returns;
        // the next createBuffers or disposeBuffers, or the release, frees
        // what it used.
        m_session->ForgetCallbacks();
        m_thread->RequestStop();
        return ASE_OK;
    }
    return EndSession() ? ASE_OK : ASE_NotPresent;
}

bool KsAsioDriver::EndSession()
{
    if (m_session != nullptr)
        m_session->ForgetCallbacks();
    EndStreamThread();
    bool stopped = true;
    if (m_session != nullptr)
    {
        stopped = m_session->CloseStreaming();
        m_session.reset();
    }
    return stopped;
}

// ---- Streaming ----------------------------------------------------------------

bool KsAsioDriver::IsStreamingThread() const
{
    return m_thread != nullptr && m_thread->IsCurrent();
}

void KsAsioDriver::EndStreamThread()
{
    if (m_thread == nullptr)
        return;
    m_thread->RequestStop();
    m_thread->Join(INFINITE);
    m_thread.reset();
}

ASIOError ASIO_METHOD KsAsioDriver::start()
{
    if (m_session == nullptr || !m_session->HasCallbacks())
        return ASE_NotPresent;

    if (m_thread != nullptr)
    {
        if (m_thread->IsCurrent())
            return m_thread->IsRunning() ? ASE_OK : ASE_InvalidMode;
        // One thread per ring: a running one is left to run, one that is
        // ending (stopped, or given up on the device) is waited for.
        if (m_thread->IsRunning())
            return ASE_OK;
        EndStreamThread();
    }

    m_session->ResetForStart();
    std::unique_ptr<CStreamThread> thread(new (std::nothrow) CStreamThread(*m_session));
    if (thread == nullptr || !thread->Start())
    {
        SetErrorText("ASIO driver streaming thread could not be started");
        return ASE_NotPresent;
    }
    m_thread = std::move(thread);
    return ASE_OK;
}

ASIOError ASIO_METHOD KsAsioDriver::stop()
{
    if (m_thread == nullptr)
        return ASE_OK;
    m_thread->RequestStop();
    // From a host callback only the flag is cleared; the thread ends when
    // the callback has returned.
    if (m_thread->IsCurrent())
        return ASE_OK;
    // A thread that does not end in time is kept, and waited for again by
    // the next stop, start, createBuffers, disposeBuffers or the destructor.
    if (!m_thread->Join(DriverTimeouts::StopWait()))
        return ASE_InvalidMode;
    const bool pinRefused = m_thread->PinRefused();
    m_thread.reset();
    return pinRefused ? ASE_NotPresent : ASE_OK;
}

// ---- Control panel ------------------------------------------------------------

bool KsAsioDriver::IsRunning() const
{
    return m_thread != nullptr && m_thread->IsRunning();
}

bool KsAsioDriver::SuspendStreaming()
{
    const bool running = IsRunning();
    if (running)
        stop();
    return running;
}

bool KsAsioDriver::ApplyLatencyIndex(long index)
{
    const long previous = m_settings.LatencyIndex();
    if (!m_settings.SetLatencyIndex(index))
        return false;
    SaveSettings();
    if (index == previous)
        return false;
    m_preferredBufferSize = CDriverSettings::BufferSizeOf(index);
    return true;
}

long KsAsioDriver::SendHostMessage(long selector)
{
    ASIOCallbacks* callbacks = m_session != nullptr ? m_session->Callbacks() : nullptr;
    if (callbacks == nullptr || callbacks->asioMessage == nullptr)
        return 0;
    return callbacks->asioMessage(selector, 0, nullptr, nullptr);
}

ASIOError ASIO_METHOD KsAsioDriver::controlPanel()
{
    const bool wasRunning = SuspendStreaming();
    // A host that calls again from within the dialog's message loop gets no
    // second dialog; the first one decides about streaming when it closes.
    if (m_controlPanelOpen)
        return ASE_SUCCESS;

    m_controlPanelOpen = true;
    bool changed = false;
    {
        std::unique_ptr<ControlPanel> panel(
            new (std::nothrow) ControlPanel(this, IDD_CONTROL_PANEL, CDriverSettings::kLatencyIndexCount));
        // A dialog that never came up counts as Cancel.
        if (panel != nullptr && panel->Run(ModuleState::Instance(), m_hostWindow) == ControlPanel::kOk)
        {
            changed = ApplyLatencyIndex(panel->ChosenPosition());
            // The host is to build new buffers of the new preferred size;
            // until it does, the streams keep the size they were built with.
            if (changed)
            {
                SendHostMessage(kAsioLatenciesChanged);
                SendHostMessage(kAsioResetRequest);
            }
        }
    }
    m_controlPanelOpen = false;

    if (!changed && wasRunning)
        ResumeStreaming();
    return ASE_SUCCESS;
}
