#pragma once

#include "ks/KsFilter.h"
#include "ks/KsList.h"

#include <setupapi.h>

// Finds the filters of a device-interface category and creates, opens and
// enumerates one filter object per interface. It owns the filters it found
// until a caller unlinks one from its list.
class CKsEnumFilters
{
public:
    CKsEnumFilters() = default;
    virtual ~CKsEnumFilters();

    CKsEnumFilters(const CKsEnumFilters&) = delete;
    CKsEnumFilters& operator=(const CKsEnumFilters&) = delete;

    // Deletes the filters of an earlier call, then lists the filters whose
    // interface is in the first category and has an active alias in every
    // further one, created as the filter type says (CKsFilter::kRenderFilter,
    // kCaptureFilter, else a plain filter). E_FAIL when none was found.
    HRESULT EnumFilters(int filterType, const GUID* categories, ULONG categoryCount);

    virtual HRESULT DestroyLists();

    // The filters found, in enumeration order. A caller that keeps one
    // removes its node and owns it from then on.
    CKsList<CKsFilter>& Filters() { return m_listFilters; }

private:
    CKsList<CKsFilter> m_listFilters;
};
