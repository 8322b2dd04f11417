/*
 * Gives each COM object a reference count and an owner, which is the outer unknown when aggregated
 * and else the object's own non-delegating unknown. That unknown answers only IUnknown and deletes
 * the object when its count reaches zero.
 */
#include "com/Unknown.h"

#include <algorithm>

CUnknown::CUnknown(const wchar_t* /*name*/, IUnknown* outer)
    : m_pUnknown(outer != nullptr ? outer : NonDelegatingUnknown())
{
}

IUnknown* CUnknown::NonDelegatingUnknown()
{
    // Casting through the INonDelegatingUnknown base yields that base's vtable, whose slots line
    // up with IUnknown's.
    return reinterpret_cast<IUnknown*>(static_cast<INonDelegatingUnknown*>(this));
}

HRESULT STDMETHODCALLTYPE CUnknown::NonDelegatingQueryInterface(REFIID iid, void** object)
{
    if (object == nullptr)
        return E_POINTER;

    if (IsEqualIID(iid, IID_IUnknown))
    {
        *object = NonDelegatingUnknown();
        NonDelegatingAddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CUnknown::NonDelegatingAddRef()
{
    const LONG count = InterlockedIncrement(&m_cRef);
    return static_cast<ULONG>(std::max<LONG>(count, 1));
}

ULONG STDMETHODCALLTYPE CUnknown::NonDelegatingRelease()
{
    const LONG count = InterlockedDecrement(&m_cRef);
    if (count == 0)
    {
        // A destructor that takes and drops a reference must not come back here.
        m_cRef = 1;
        delete this;
        return 0;
    }
    return static_cast<ULONG>(std::max<LONG>(count, 1));
}
