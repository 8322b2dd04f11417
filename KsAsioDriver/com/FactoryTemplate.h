#pragma once

#include <windows.h>
#include <unknwn.h>

class CUnknown;

// Creates a new object aggregated by 'outer' (or not, when it is null) and
// answers its non-delegating unknown, or null when memory ran out. A failure
// found after construction goes into 'result', which the caller presets to S_OK.
typedef CUnknown* (*LPFNNewCOMObject)(IUnknown* outer, HRESULT* result);

// Called by DllMain: true when the library is loaded, false when it goes.
typedef void (*LPFNInitRoutine)(BOOL loading, const CLSID* clsid);

// One class the library serves.
struct CFactoryTemplate
{
    const wchar_t* m_Name;
    const CLSID* m_ClsID;
    LPFNNewCOMObject m_lpfnNew;
    LPFNInitRoutine m_lpfnInit;

    bool IsClassID(REFCLSID clsid) const { return IsEqualCLSID(*m_ClsID, clsid) != FALSE; }
};

// The classes of this library: one entry, the driver.
extern const CFactoryTemplate ClassFactoryTemplate[];
extern const int ClassFactoryTemplateCount;
