/*
 * Builds the filter list of one device-interface category. Each present interface of the first
 * category is checked against the further categories, turned into a filter object of the requested
 * kind, opened and asked for its pins. Only filters that pass every step stay in the list; the
 * others are deleted at once. An interface whose detail cannot be read is skipped, while running
 * out of memory for the detail record ends the walk.
 */
#include "ks/KsEnumFilters.h"

#include "ks/KsAudCapFilter.h"
#include "ks/KsAudRenFilter.h"
#include "ks/KsGuids.h"
#include "ks/platform/KsDeviceInfoSet.h"
#include "ks/platform/KsPlatform.h"
#include "util/HeapBlock.h"

#include <new>

namespace
{
    // Room for a path of MAX_PATH characters after the detail record's head.
    constexpr DWORD kDetailLength = 528;

    // The filter type picks the class: render and capture get the audio filter classes, and any
    // other value gets a plain CKsFilter. Null when allocation fails.
    CKsFilter* CreateFilter(int filterType, const wchar_t* path, HRESULT* result)
    {
        switch (filterType)
        {
        case CKsFilter::kRenderFilter:
            return new (std::nothrow) CKsAudRenFilter(path, result);
        case CKsFilter::kCaptureFilter:
            return new (std::nothrow) CKsAudCapFilter(path, result);
        default:
            return new (std::nothrow) CKsFilter(path, result);
        }
    }

    // An interface counts only when each further category has an alias of it
    // that is present and not removed.
    bool HasActiveAliases(HDEVINFO set, SP_DEVICE_INTERFACE_DATA* interfaceData, const GUID* categories,
                          ULONG count)
    {
        // With no further categories the loop is skipped and the interface counts. For categories
        // {AUDIO, RENDER}, an interface found under AUDIO needs a live alias under RENDER.
        for (ULONG i = 0; i < count; ++i)
        {
            SP_DEVICE_INTERFACE_DATA alias = {};
            alias.cbSize = sizeof(alias);
            if (!KsPlatform::Get().GetDeviceInterfaceAlias(set, interfaceData, &categories[i], &alias))
                return false;
            if (alias.Flags == 0 || (alias.Flags & SPINT_REMOVED) != 0)
                return false;
        }
        return true;
    }
}

CKsEnumFilters::~CKsEnumFilters()
{
    CKsEnumFilters::DestroyLists();
}

HRESULT CKsEnumFilters::DestroyLists()
{
    while (!m_listFilters.IsEmpty())
        delete m_listFilters.RemoveHead();
    return S_OK;
}

HRESULT CKsEnumFilters::EnumFilters(int filterType, const GUID* categories, ULONG categoryCount)
{
    // Filters of an earlier call are deleted even when the arguments turn out invalid.
    HRESULT result = DestroyLists();
    if (categories == nullptr || categoryCount == 0 || IsNullGuid(categories[0]))
        return E_FAIL;

    const KsPlatform& platform = KsPlatform::Get();
    CKsDeviceInfoSet set(
        platform.GetClassDevs(&categories[0], nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE));
    if (!set.IsValid())
        return E_FAIL;

    // Indexes run up from 0 until enumeration fails, which ends the list.
    for (DWORD index = 0;; ++index)
    {
        SP_DEVICE_INTERFACE_DATA interfaceData = {};
        interfaceData.cbSize = sizeof(interfaceData);
        if (!platform.EnumDeviceInterfaces(set.Get(), nullptr, &categories[0], index, &interfaceData))
            break;

        CHeapBlock detailBlock;
        if (!detailBlock.Allocate(kDetailLength))
        {
            result = E_OUTOFMEMORY;
            break;
        }
        auto* detail = detailBlock.As<SP_DEVICE_INTERFACE_DETAIL_DATA_W>();
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        SP_DEVINFO_DATA deviceInfo = {};
        deviceInfo.cbSize = sizeof(deviceInfo);
        if (!platform.GetDeviceInterfaceDetail(set.Get(), &interfaceData, detail, kDetailLength, nullptr,
                                               &deviceInfo))
            continue;

        // The first category is already met by the enumeration, so only the ones after it are
        // checked.
        if (!HasActiveAliases(set.Get(), &interfaceData, categories + 1, categoryCount - 1))
            continue;

        HRESULT created = S_OK;
        CKsFilter* filter = CreateFilter(filterType, detail->DevicePath, &created);
        if (filter == nullptr)
            continue;
        // A filter that cannot be opened, has no classified pin or cannot be listed is deleted
        // here, so the list holds only filters it owns.
        if (FAILED(created) || FAILED(filter->Instantiate()) || FAILED(filter->EnumeratePins()) ||
            m_listFilters.AddTail(filter) == nullptr)
            delete filter;
    }

    // An out-of-memory result is kept even when filters were found; otherwise an empty list gives
    // E_FAIL.
    if (SUCCEEDED(result) && m_listFilters.IsEmpty())
        result = E_FAIL;
    return result;
}
