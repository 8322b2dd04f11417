#pragma once

#include "com/BaseObject.h"
#include "com/FactoryTemplate.h"

#include <windows.h>
#include <unknwn.h>

// Creates the objects of one template entry. A factory counts as a live
// object: a host that holds one must not see the library unloaded.
class CClassFactory final : public IClassFactory, private CBaseObject
{
public:
    explicit CClassFactory(const CFactoryTemplate* entry);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override;
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

private:
    ~CClassFactory() = default;

    const CFactoryTemplate* const m_pTemplate;
    volatile LONG m_cRef = 0;
};
