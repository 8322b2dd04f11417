/*
 * Implements a COM class factory whose objects come from one template entry's create function. The
 * factory keeps an interlocked reference count and deletes itself when the count reaches zero.
 * Server locks go straight to the module state.
 */
#include "com/ClassFactory.h"

#include "com/ModuleState.h"
#include "com/Unknown.h"

CClassFactory::CClassFactory(const CFactoryTemplate* entry)
    : m_pTemplate(entry)
{
}

HRESULT STDMETHODCALLTYPE CClassFactory::QueryInterface(REFIID iid, void** object)
{
    if (object == nullptr)
        return E_POINTER;

    *object = nullptr;
    // Only IUnknown and IClassFactory are answered; for any other id the out pointer stays null.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory))
    {
        *object = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CClassFactory::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_cRef));
}

ULONG STDMETHODCALLTYPE CClassFactory::Release()
{
    const LONG count = InterlockedDecrement(&m_cRef);
    // The count starts at zero, so the caller's first AddRef makes it one, and the Release that
    // brings it back to zero frees the factory.
    if (count == 0)
        delete this;
    return static_cast<ULONG>(count);
}

HRESULT STDMETHODCALLTYPE CClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** object)
{
    if (object == nullptr)
        return E_POINTER;

    *object = nullptr;
    // An aggregating outer object must hold the inner object by its IUnknown.
    if (outer != nullptr && !IsEqualIID(iid, IID_IUnknown))
        return E_NOINTERFACE;

    HRESULT result = S_OK;
    // The create function may report failure through the result even after returning an object;
    // that object is deleted without ever being referenced.
    CUnknown* created = m_pTemplate->m_lpfnNew(outer, &result);
    if (created == nullptr)
        return E_OUTOFMEMORY;
    if (FAILED(result))
    {
        delete created;
        return result;
    }

    // The query holds the caller's reference; a failed one leaves the count at
    // zero again and so deletes the object.
    created->NonDelegatingAddRef();
    result = created->NonDelegatingQueryInterface(iid, object);
    created->NonDelegatingRelease();
    return result;
}

HRESULT STDMETHODCALLTYPE CClassFactory::LockServer(BOOL lock)
{
    if (lock)
        ModuleState::Lock();
    else
        ModuleState::Unlock();
    return S_OK;
}
