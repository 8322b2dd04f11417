/*
 * Drives CKsEnumFilters against the simulated device to fix which device interfaces become listed
 * filters. Each row starts from a fresh SimKsConfig of render interfaces and alters one of them.
 * It then enumerates with the audio and render categories and compares the filter names with the
 * expected paths. The row also checks that rejected filters are closed and that every device
 * information set is destroyed. Further tests cover refused category arguments, a failing
 * information set, the class chosen by the filter type, repeated enumeration, and a filter
 * unlinked from the list outliving the enumerator.
 */
#include "driver/ks/KsTestSupport.h"
#include "ks/KsAudCapFilter.h"
#include "ks/KsAudRenFilter.h"
#include "ks/KsEnumFilters.h"
#include "ks/KsGuids.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
    // The first GUID is the interface class that is enumerated. The second is the category an
    // interface's alias must have, as the "interface in another class" and "alias in another
    // category only" rows show.
    const GUID kAudioRender[] = {KSCATEGORY_AUDIO, KSCATEGORY_RENDER};

    std::wstring PathOf(int index)
    {
        // Paths differ only in the index, so each expected index maps to one exact name, for
        // example filter0 for index 0.
        return L"\\\\?\\usb#vid_2b7e&pid_0a41&mi_00#filter" + std::to_wstring(index) + L"#{global}";
    }

    // A device interface in KSCATEGORY_AUDIO whose filter has one render pin,
    // with an active alias in KSCATEGORY_RENDER; the case changes it.
    SimKsInterface RenderInterface(SimKsConfig& config)
    {
        // The filter is appended first, so filter indexes the filter just added. The path index is
        // the interface count before the caller pushes this interface.
        config.filters.push_back(FilterWith({SimKs::RenderPin()}));
        SimKsInterface device;
        device.category = KSCATEGORY_AUDIO;
        device.path = PathOf(static_cast<int>(config.interfaces.size()));
        device.aliases = {{KSCATEGORY_RENDER, SPINT_ACTIVE}};
        device.filter = static_cast<int>(config.filters.size() - 1);
        return device;
    }

    using Change = std::function<void(SimKsConfig&, SimKsInterface&)>;

    struct SelectionCase
    {
        const char* name;
        std::vector<Change> interfaces;  // one interface each
        std::vector<int> found;          // indexes of the interfaces whose filters are listed
    };

    // Leaves the default render interface as it is; that interface is the one that must be listed.
    void Keep(SimKsConfig&, SimKsInterface&) {}
}

using KsEnumFiltersTest = KsTest;

TEST_F(KsEnumFiltersTest, ListsOnlyPresentAudioFiltersWithAnActiveAliasThatOpenAndHavePins)
{
    // Only an alias with flags 0, or with SPINT_REMOVED set, excludes an interface; SPINT_DEFAULT
    // alone still lists it. The long-path row builds exactly MAX_PATH characters (4 + MAX_PATH -
    // 4), one more than a filter name accepts.
    const SelectionCase cases[] = {
        {"one good filter", {Keep}, {0}},
        {"alias missing", {[](SimKsConfig&, SimKsInterface& i) { i.aliases.clear(); }}, {}},
        {"alias in another category only",
         {[](SimKsConfig&, SimKsInterface& i) { i.aliases = {{KSCATEGORY_CAPTURE, SPINT_ACTIVE}}; }},
         {}},
        {"alias removed",
         {[](SimKsConfig&, SimKsInterface& i) { i.aliases[0].flags = SPINT_ACTIVE | SPINT_REMOVED; }},
         {}},
        {"alias flags 0", {[](SimKsConfig&, SimKsInterface& i) { i.aliases[0].flags = 0; }}, {}},
        {"alias present but not active",
         {[](SimKsConfig&, SimKsInterface& i) { i.aliases[0].flags = SPINT_DEFAULT; }},
         {0}},
        {"interface in another class",
         {[](SimKsConfig&, SimKsInterface& i) { i.category = KSCATEGORY_RENDER; }},
         {}},
        {"no detail", {[](SimKsConfig&, SimKsInterface& i) { i.detailFails = true; }}, {}},
        {"filter cannot be opened",
         {[](SimKsConfig& c, SimKsInterface& i) { c.filters[i.filter].openError = ERROR_ACCESS_DENIED; }},
         {}},
        {"nothing behind the path", {[](SimKsConfig&, SimKsInterface& i) { i.filter = -1; }}, {}},
        {"filter without audio pins",
         {[](SimKsConfig& c, SimKsInterface& i) {
             c.filters[i.filter].pins = {SimKs::AudioPin(KSPIN_COMMUNICATION_NONE, KSPIN_DATAFLOW_IN)};
         }},
         {}},
        {"pin count unreadable",
         {[](SimKsConfig& c, SimKsInterface& i) { c.filters[i.filter].pinCountStatus = STATUS_UNSUCCESSFUL; }},
         {}},
        {"path too long for a filter name",
         {[](SimKsConfig&, SimKsInterface& i) { i.path = L"\\\\?\\" + std::wstring(MAX_PATH - 4, L'p'); }},
         {}},
        {"good filters around bad ones",
         {Keep, [](SimKsConfig&, SimKsInterface& i) { i.aliases.clear(); },
          [](SimKsConfig& c, SimKsInterface& i) { c.filters[i.filter].openError = ERROR_GEN_FAILURE; }, Keep},
         {0, 3}},
    };
    for (const SelectionCase& row : cases)
    {
        SCOPED_TRACE(row.name);
        // Resetting the whole configuration keeps interfaces and filters from the previous row out
        // of this one.
        device.Config() = SimKsConfig();
        for (const Change& change : row.interfaces)
        {
            // Interface i gets path index i because RenderInterface reads the count before this
            // push.
            SimKsInterface device_interface = RenderInterface(device.Config());
            change(device.Config(), device_interface);
            device.Config().interfaces.push_back(device_interface);
        }

        CKsEnumFilters enumerator;
        // E_FAIL is expected exactly when no filter survives; any kept filter gives S_OK.
        const HRESULT result = enumerator.EnumFilters(CKsFilter::kRenderFilter, kAudioRender, 2);
        EXPECT_EQ(result, row.found.empty() ? E_FAIL : S_OK);

        std::vector<std::wstring> found;
        for (CKsFilter* filter : enumerator.Filters())
        {
            found.push_back(filter->GetName());
            EXPECT_EQ(filter->GetFilterType(), CKsFilter::kRenderFilter);
            // A render filter type must produce the CKsAudRenFilter subclass, with its pins
            // already sorted into the render sink list.
            EXPECT_NE(dynamic_cast<CKsAudRenFilter*>(filter), nullptr);
            EXPECT_FALSE(filter->RenderSinkPins().IsEmpty());
        }
        std::vector<std::wstring> expected;
        for (int index : row.found)
            expected.push_back(PathOf(index));
        EXPECT_EQ(found, expected);
        // OpenHandles counts the simulation's open handles. Every rejected filter must already be
        // closed, and only the listed ones may stay open.
        EXPECT_EQ(device.OpenHandles(), expected.size()) << "filters not kept are closed";

        const SimKsCallCounts calls = device.Calls();
        // Each GetClassDevs is paired with one destroy, even when nothing is listed.
        EXPECT_EQ(calls.getClassDevs, calls.destroyInfoList) << "the information set is destroyed";
    }
}

TEST_F(KsEnumFiltersTest, NothingIsEnumeratedWithoutACategory)
{
    AddFilter(FilterWith({SimKs::RenderPin()}), {KSCATEGORY_RENDER});
    const GUID nullFirst[] = {GUID{}, KSCATEGORY_RENDER};

    CKsEnumFilters enumerator;
    // A null category array, a count of 0, or an empty first entry are all refused before
    // GetClassDevs is ever called.
    EXPECT_EQ(enumerator.EnumFilters(CKsFilter::kRenderFilter, nullptr, 2), E_FAIL);
    EXPECT_EQ(enumerator.EnumFilters(CKsFilter::kRenderFilter, kAudioRender, 0), E_FAIL);
    EXPECT_EQ(enumerator.EnumFilters(CKsFilter::kRenderFilter, nullFirst, 2), E_FAIL);
    EXPECT_TRUE(enumerator.Filters().IsEmpty());
    EXPECT_EQ(device.Calls().getClassDevs, 0u);
}

TEST_F(KsEnumFiltersTest, NoDeviceInformationSetMeansNoFilters)
{
    AddFilter(FilterWith({SimKs::RenderPin()}), {KSCATEGORY_RENDER});
    // When the set is refused there is nothing to destroy, so destroyInfoList stays at 0.
    device.Config().classDevsError = ERROR_ACCESS_DENIED;
    CKsEnumFilters enumerator;
    EXPECT_EQ(enumerator.EnumFilters(CKsFilter::kRenderFilter, kAudioRender, 2), E_FAIL);
    EXPECT_TRUE(enumerator.Filters().IsEmpty());
    EXPECT_EQ(device.Calls().destroyInfoList, 0u);
}

TEST_F(KsEnumFiltersTest, FilterTypeChoosesTheFilterClass)
{
    struct TypeCase
    {
        int filterType;
        const GUID* categories;
        ULONG count;
        int expectedType;
    };
    const GUID audioCapture[] = {KSCATEGORY_AUDIO, KSCATEGORY_CAPTURE};
    const GUID audioOnly[] = {KSCATEGORY_AUDIO};
    AddFilter(FilterWith({SimKs::CapturePin()}), {KSCATEGORY_CAPTURE});

    // A capture type gives CKsAudCapFilter. A plain type, or an unknown value such as 7 (also with
    // the audio category alone), gives a kPlainFilter, and its pins still land in the capture sink
    // list.
    const TypeCase cases[] = {
        {CKsFilter::kCaptureFilter, audioCapture, 2, CKsFilter::kCaptureFilter},
        {CKsFilter::kPlainFilter, audioCapture, 2, CKsFilter::kPlainFilter},
        {7, audioOnly, 1, CKsFilter::kPlainFilter},
    };
    for (const TypeCase& row : cases)
    {
        SCOPED_TRACE(row.filterType);
        CKsEnumFilters enumerator;
        ASSERT_EQ(enumerator.EnumFilters(row.filterType, row.categories, row.count), S_OK);
        ASSERT_EQ(enumerator.Filters().Count(), 1u);
        CKsFilter* filter = *enumerator.Filters().begin();
        EXPECT_EQ(filter->GetFilterType(), row.expectedType);
        EXPECT_EQ(dynamic_cast<CKsAudCapFilter*>(filter) != nullptr, row.expectedType == CKsFilter::kCaptureFilter);
        EXPECT_FALSE(filter->CaptureSinkPins().IsEmpty());
    }
}

TEST_F(KsEnumFiltersTest, SecondEnumerationClosesTheFiltersOfTheFirst)
{
    AddFilter(FilterWith({SimKs::RenderPin()}), {KSCATEGORY_RENDER});
    AddFilter(FilterWith({SimKs::RenderPin()}), {KSCATEGORY_RENDER});

    CKsEnumFilters enumerator;
    ASSERT_EQ(enumerator.EnumFilters(CKsFilter::kRenderFilter, kAudioRender, 2), S_OK);
    ASSERT_EQ(enumerator.Filters().Count(), 2u);
    EXPECT_EQ(device.OpenHandles(), 2u);

    // The second run must close both filters from the first run before it opens the one interface
    // left. That gives 2 closes and 1 open handle.
    device.Config().interfaces.pop_back();
    ASSERT_EQ(enumerator.EnumFilters(CKsFilter::kRenderFilter, kAudioRender, 2), S_OK);
    EXPECT_EQ(enumerator.Filters().Count(), 1u);
    EXPECT_EQ(device.OpenHandles(), 1u);
    EXPECT_EQ(device.Calls().closeHandle, 2u);
}

TEST_F(KsEnumFiltersTest, UnlinkedFilterOutlivesTheEnumerator)
{
    AddFilter(FilterWith({SimKs::RenderPin()}), {KSCATEGORY_RENDER});
    AddFilter(FilterWith({SimKs::RenderPin()}), {KSCATEGORY_RENDER});

    std::unique_ptr<CKsFilter> kept;
    {
        CKsEnumFilters enumerator;
        ASSERT_EQ(enumerator.EnumFilters(CKsFilter::kRenderFilter, kAudioRender, 2), S_OK);
        // The node after Head() hands its item to kept and is unlinked. Destroying the enumerator
        // then closes only the filter still listed, and kept's handle stays open until kept is
        // reset.
        auto* node = enumerator.Filters().Head()->next;
        kept.reset(node->item);
        enumerator.Filters().Remove(node);
    }
    EXPECT_EQ(device.OpenHandles(), 1u);
    EXPECT_TRUE(CKsIrpTarget::IsValidHandle(kept->GetHandle()));
    kept.reset();
    EXPECT_EQ(device.OpenHandles(), 0u);
}
