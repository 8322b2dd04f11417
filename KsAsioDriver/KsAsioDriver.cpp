/*
 * Implements the driver object that the class factory creates for hosts. IASIO's QueryInterface,
 * AddRef and Release all forward to the owner from GetOwner, so an aggregating object keeps a
 * single reference count. NonDelegatingQueryInterface hands out the IASIO view when asked for the
 * class id. init always fails after storing a message that getErrorMessage copies out, and the
 * device operations answer ASE_NotPresent.
 */
#include "KsAsioDriver.h"

#include "DriverIdentity.h"

#include <cstring>
#include <new>

namespace
{
    constexpr long kDriverVersion = 2;
}

CUnknown* CreateDriverInstance(IUnknown* outer, HRESULT* /*result*/)
{
    // The nothrow form yields null instead of throwing when allocation fails, and the result
    // argument is left untouched.
    return new (std::nothrow) KsAsioDriver(outer);
}

KsAsioDriver::KsAsioDriver(IUnknown* outer)
    : CUnknown(L"KsAsioDriver", outer)
{
}

HRESULT STDMETHODCALLTYPE KsAsioDriver::NonDelegatingQueryInterface(REFIID iid, void** object)
{
    if (!IsEqualIID(iid, CLSID_SiskinAsio))
        return CUnknown::NonDelegatingQueryInterface(iid, object);
    if (object == nullptr)
        return E_POINTER;

    // The conversion selects the IASIO base, whose vtable hosts call through. Handing out this as
    // the other base would give them its slots instead.
    IASIO* asio = this;
    *object = asio;
    // AddRef through IASIO reaches the owner, so the reference lands on the same count that a
    // later Release drops.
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
    // strncpy leaves the last byte alone when text is long, so the next line terminates it. At
    // most 127 characters are kept.
    std::strncpy(m_errorText, text, sizeof(m_errorText) - 1);
    m_errorText[sizeof(m_errorText) - 1] = '\0';
}

ASIOBool ASIO_METHOD KsAsioDriver::init(void* /*sysHandle*/)
{
    // No device can be found yet.
    SetErrorText("Failed to open ASIO input device");
    return ASIOFalse;
}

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

ASIOError ASIO_METHOD KsAsioDriver::start() { return ASE_NotPresent; }
ASIOError ASIO_METHOD KsAsioDriver::stop() { return ASE_NotPresent; }
ASIOError ASIO_METHOD KsAsioDriver::getChannels(long*, long*) { return ASE_NotPresent; }
ASIOError ASIO_METHOD KsAsioDriver::getLatencies(long*, long*) { return ASE_NotPresent; }
ASIOError ASIO_METHOD KsAsioDriver::getBufferSize(long*, long*, long*, long*) { return ASE_NotPresent; }
ASIOError ASIO_METHOD KsAsioDriver::canSampleRate(ASIOSampleRate) { return ASE_NotPresent; }
ASIOError ASIO_METHOD KsAsioDriver::getSampleRate(ASIOSampleRate*) { return ASE_NotPresent; }
ASIOError ASIO_METHOD KsAsioDriver::setSampleRate(ASIOSampleRate) { return ASE_NotPresent; }
ASIOError ASIO_METHOD KsAsioDriver::getClockSources(ASIOClockSource*, long*) { return ASE_NotPresent; }
ASIOError ASIO_METHOD KsAsioDriver::setClockSource(long) { return ASE_NotPresent; }
ASIOError ASIO_METHOD KsAsioDriver::getSamplePosition(ASIOSamples*, ASIOTimeStamp*) { return ASE_NotPresent; }
ASIOError ASIO_METHOD KsAsioDriver::getChannelInfo(ASIOChannelInfo*) { return ASE_NotPresent; }
ASIOError ASIO_METHOD KsAsioDriver::createBuffers(ASIOBufferInfo*, long, long, ASIOCallbacks*) { return ASE_NotPresent; }
ASIOError ASIO_METHOD KsAsioDriver::disposeBuffers() { return ASE_NotPresent; }
ASIOError ASIO_METHOD KsAsioDriver::controlPanel() { return ASE_NotPresent; }

ASIOError ASIO_METHOD KsAsioDriver::future(long selector, void* /*opt*/)
{
    // Only kAsioCanTimeInfo is claimed, with ASE_SUCCESS rather than ASE_OK. Any other selector
    // gets ASE_NotPresent.
    return selector == kAsioCanTimeInfo ? ASE_SUCCESS : ASE_NotPresent;
}

ASIOError ASIO_METHOD KsAsioDriver::outputReady()
{
    return ASE_NotPresent;
}
