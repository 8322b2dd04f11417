#pragma once

#include "com/BaseObject.h"

#include <windows.h>
#include <unknwn.h>

// The object's own IUnknown. Its slots match IUnknown's, so when the object
// is not aggregated it serves as the owner that the public interfaces
// forward to; when it is, the outer object holds it as its inner unknown.
class INonDelegatingUnknown
{
public:
    virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingAddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingRelease() = 0;

protected:
    ~INonDelegatingUnknown() = default;
};

// Reference counting and aggregation for the library's COM objects.
class CUnknown : public INonDelegatingUnknown, public CBaseObject
{
public:
    // The name is for readers of the code only; it is not kept.
    CUnknown(const wchar_t* name, IUnknown* outer);
    virtual ~CUnknown() = default;

    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE NonDelegatingAddRef() override;
    ULONG STDMETHODCALLTYPE NonDelegatingRelease() override;

    // The outer object when aggregated, else this object's own unknown.
    IUnknown* GetOwner() const { return m_pUnknown; }

    IUnknown* NonDelegatingUnknown();

private:
    IUnknown* const m_pUnknown;
    volatile LONG m_cRef = 0;
};
