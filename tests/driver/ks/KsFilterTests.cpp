/*
 * Checks how CKsFilter sorts pins into lists, refuses names that do not fit, opens its handle only
 * once and reads its topology nodes, all against the simulated device. OpenFilter supplies a
 * filter already opened on a SimKsFilter. EnumeratePins reads the pin count and makes one CKsPin
 * per pin type in id order. It then files each pin by data flow and communication into the render
 * and capture sink and source lists or the no-communication list. ListsOf turns a pin's list
 * membership into a bit mask, so one table row states every list the pin must be in.
 */
#include "driver/ks/KsTestSupport.h"
#include "ks/KsGuids.h"
#include "ks/KsPin.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
    // One bit per list, so a pin held in two lists reads as the OR of two bits.
    enum ListFlags : unsigned
    {
        kRenderSink = 1,
        kRenderSource = 2,
        kCaptureSink = 4,
        kCaptureSource = 8,
        kNoCommunication = 16
    };

    struct ClassificationCase
    {
        KSPIN_COMMUNICATION communication;
        ULONG dataFlow;
        unsigned lists;
    };

    // A row with lists 0 is a pin placed in no list. A filter whose only pin is such a pin gets
    // E_FAIL from EnumeratePins, but the pin object still exists.
    const ClassificationCase kClassification[] = {
        {KSPIN_COMMUNICATION_NONE, KSPIN_DATAFLOW_IN, kNoCommunication},
        {KSPIN_COMMUNICATION_NONE, KSPIN_DATAFLOW_OUT, kNoCommunication},
        {KSPIN_COMMUNICATION_SINK, KSPIN_DATAFLOW_IN, kRenderSink},
        {KSPIN_COMMUNICATION_SOURCE, KSPIN_DATAFLOW_IN, kRenderSource},
        {KSPIN_COMMUNICATION_BOTH, KSPIN_DATAFLOW_IN, kRenderSink | kRenderSource},
        {KSPIN_COMMUNICATION_SINK, KSPIN_DATAFLOW_OUT, kCaptureSink},
        {KSPIN_COMMUNICATION_SOURCE, KSPIN_DATAFLOW_OUT, kCaptureSource},
        {KSPIN_COMMUNICATION_BOTH, KSPIN_DATAFLOW_OUT, kCaptureSink | kCaptureSource},
        // Any data flow but IN counts as capture.
        {KSPIN_COMMUNICATION_SINK, 7, kCaptureSink},
        {KSPIN_COMMUNICATION_BRIDGE, KSPIN_DATAFLOW_IN, 0},
        {static_cast<KSPIN_COMMUNICATION>(9), KSPIN_DATAFLOW_OUT, 0},
    };

    // Compares pointers, so a pin in two lists must be the same object in both, not an equal copy.
    bool Holds(const CKsList<CKsPin>& list, const CKsPin* pin)
    {
        for (const CKsPin* listed : list)
        {
            if (listed == pin)
                return true;
        }
        return false;
    }

    unsigned ListsOf(const CKsFilter& filter, const CKsPin* pin)
    {
        unsigned lists = 0;
        if (Holds(filter.RenderSinkPins(), pin))
            lists |= kRenderSink;
        if (Holds(filter.RenderSourcePins(), pin))
            lists |= kRenderSource;
        if (Holds(filter.CaptureSinkPins(), pin))
            lists |= kCaptureSink;
        if (Holds(filter.CaptureSourcePins(), pin))
            lists |= kCaptureSource;
        if (Holds(filter.NoCommunicationPins(), pin))
            lists |= kNoCommunication;
        return lists;
    }

    // The data flow is cast from a raw ULONG so that values outside the enum, such as 7, reach the
    // simulation.
    SimKsPin PlainPin(KSPIN_COMMUNICATION communication, ULONG dataFlow)
    {
        SimKsPin pin = SimKs::AudioPin(communication, static_cast<KSPIN_DATAFLOW>(dataFlow));
        return pin;
    }
}

using KsFilterTest = KsTest;

TEST_F(KsFilterTest, PlainFilterSortsEachPinByDataFlowAndCommunication)
{
    for (const ClassificationCase& row : kClassification)
    {
        SCOPED_TRACE("communication " + std::to_string(row.communication) + ", data flow " +
                     std::to_string(row.dataFlow));
        CKsFilter* filter = OpenFilter<CKsFilter>(FilterWith({PlainPin(row.communication, row.dataFlow)}));

        const HRESULT result = filter->EnumeratePins();
        EXPECT_EQ(result, row.lists != 0 ? S_OK : E_FAIL);
        ASSERT_EQ(filter->AllPins().Count(), 1u) << "every pin type has one object, classified or not";
        EXPECT_EQ(ListsOf(*filter, *filter->AllPins().begin()), row.lists);
    }
    // Deleting the filters deletes each pin once, also those in two lists.
    DeleteFilters();
}

TEST_F(KsFilterTest, PlainFilterKeepsPinsInArrayOrderAndTheirIds)
{
    // Render, capture and no-communication pin types must come back as ids 0, 1 and 2. Each must
    // point back at this filter and be a kPlainPin, because a plain filter makes no audio pins.
    CKsFilter* filter = OpenFilter<CKsFilter>(
        FilterWith({SimKs::RenderPin(), SimKs::CapturePin(), PlainPin(KSPIN_COMMUNICATION_NONE, 1)}));
    ASSERT_EQ(filter->EnumeratePins(), S_OK);
    ULONG expectedId = 0;
    for (CKsPin* pin : filter->AllPins())
    {
        EXPECT_EQ(pin->GetPinId(), expectedId++);
        EXPECT_EQ(pin->GetFilter(), filter);
        EXPECT_EQ(pin->GetPinType(), CKsPin::kPlainPin);
    }
    EXPECT_EQ(expectedId, 3u);
}

TEST_F(KsFilterTest, FilterWhosePinCountCannotBeReadHasNoPins)
{
    // A failing pin-count request and a 2-byte reply, shorter than the ULONG count, must both give
    // E_FAIL and no pins.
    SimKsFilter failing = FilterWith({SimKs::RenderPin()});
    failing.pinCountStatus = STATUS_UNSUCCESSFUL;
    SimKsFilter shortReply = FilterWith({SimKs::RenderPin()});
    shortReply.pinCountReply = std::vector<BYTE>{1, 0};

    for (const SimKsFilter& config : {failing, shortReply})
    {
        CKsFilter* filter = OpenFilter<CKsFilter>(config);
        EXPECT_EQ(filter->EnumeratePins(), E_FAIL);
        EXPECT_TRUE(filter->AllPins().IsEmpty());
    }
}

TEST_F(KsFilterTest, NameIsThePathItWasCreatedWith)
{
    const std::wstring path = AddFilter(FilterWith({SimKs::RenderPin()}));
    HRESULT result = E_FAIL;
    // The constructor only stores the path. The handle stays INVALID_HANDLE_VALUE until
    // Instantiate, and the type defaults to kPlainFilter.
    CKsFilter filter(path.c_str(), &result);
    EXPECT_EQ(result, S_OK);
    EXPECT_EQ(std::wstring(filter.GetName()), path);
    EXPECT_EQ(filter.GetFilterType(), CKsFilter::kPlainFilter);
    EXPECT_EQ(filter.GetHandle(), INVALID_HANDLE_VALUE);
}

TEST_F(KsFilterTest, PathThatDoesNotFitTheNameIsRefused)
{
    struct PathCase
    {
        size_t length;
        HRESULT expected;
    };
    // A name of MAX_PATH - 1 characters plus its terminator is kept whole. MAX_PATH characters or
    // more is refused with E_INVALIDARG and leaves an empty name, not a cut one.
    for (const PathCase row : {PathCase{MAX_PATH - 1, S_OK}, PathCase{MAX_PATH, E_INVALIDARG},
                               PathCase{MAX_PATH + 40, E_INVALIDARG}})
    {
        SCOPED_TRACE(row.length);
        const std::wstring path(row.length, L'x');
        HRESULT result = E_UNEXPECTED;
        CKsFilter filter(path.c_str(), &result);
        EXPECT_EQ(result, row.expected);
        if (row.expected == S_OK)
            EXPECT_EQ(std::wstring(filter.GetName()), path);
        else
            EXPECT_EQ(filter.GetName()[0], L'\0');
    }
    HRESULT result = S_OK;
    // A null path is refused the same way.
    CKsFilter filter(nullptr, &result);
    EXPECT_EQ(result, E_INVALIDARG);
}

TEST_F(KsFilterTest, InstantiateOpensOnceAndReportsFailure)
{
    SimKsFilter refusing = FilterWith({SimKs::RenderPin()});
    refusing.openError = ERROR_ACCESS_DENIED;
    const std::wstring refusedPath = AddFilter(refusing);
    HRESULT result = E_FAIL;
    CKsFilter refused(refusedPath.c_str(), &result);
    // An open the device denies gives E_FAIL with no valid handle, and so does a path with no
    // filter behind it.
    EXPECT_EQ(refused.Instantiate(), E_FAIL);
    EXPECT_FALSE(CKsIrpTarget::IsValidHandle(refused.GetHandle()));

    CKsFilter missing(L"\\\\?\\sim#nothing-here", &result);
    EXPECT_EQ(missing.Instantiate(), E_FAIL);

    CKsFilter* open = OpenFilter<CKsFilter>(FilterWith({SimKs::RenderPin()}));
    const HANDLE first = open->GetHandle();
    // Calling Instantiate on an already open filter must fail without replacing the handle, so
    // only one handle is open.
    EXPECT_EQ(open->Instantiate(), E_FAIL) << "a second open would lose the first handle";
    EXPECT_EQ(open->GetHandle(), first);
    EXPECT_EQ(device.OpenHandles(), 1u);
}

TEST_F(KsFilterTest, EnumerateNodesListsEveryNodeWithItsIndexAndType)
{
    SimKsFilter config = FilterWith({SimKs::RenderPin()});
    // Three node types in a known order. Each listed node must carry its position as its id and
    // the type given at that position.
    config.nodes = {KSCATEGORY_AUDIO, KSDATAFORMAT_TYPE_AUDIO, KSCATEGORY_RENDER};
    CKsFilter* filter = OpenFilter<CKsFilter>(config);

    ASSERT_EQ(filter->EnumerateNodes(), S_OK);
    ASSERT_EQ(filter->Nodes().Count(), 3u);
    ULONG index = 0;
    for (const CKsNode* node : filter->Nodes())
    {
        EXPECT_EQ(node->m_nodeId, index);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(node->m_tag), 4), "NONE");
        EXPECT_TRUE(IsEqualGUID(node->m_type, config.nodes[index]));
        ++index;
    }
    // A second call starts afresh.
    ASSERT_EQ(filter->EnumerateNodes(), S_OK);
    EXPECT_EQ(filter->Nodes().Count(), 3u);
}

TEST_F(KsFilterTest, EnumerateNodesTrustsNoCountBeyondTheReply)
{
    struct NodesCase
    {
        const char* name;
        std::vector<BYTE> reply;
        HRESULT expected;
        ULONG nodes;
    };
    const GUID types[] = {KSCATEGORY_AUDIO, KSCATEGORY_RENDER};
    // The reply is a KSMULTIPLE_ITEM header followed by GUIDs. No reply, or a count of 0, gives
    // S_OK with no nodes. A count of 1000 over two GUIDs yields only those 2. Four bytes, less
    // than the header, gives E_FAIL.
    const NodesCase cases[] = {
        {"no nodes", SimKs::MultipleItems({}, 0), S_OK, 0},
        {"empty reply", {}, S_OK, 0},
        {"count beyond the items", SimKs::MultipleItems(SimKs::Bytes(types, sizeof(types)), 1000), S_OK, 2},
        {"reply shorter than its header", std::vector<BYTE>{2, 0, 0, 0}, E_FAIL, 0},
    };
    for (const NodesCase& row : cases)
    {
        SCOPED_TRACE(row.name);
        SimKsFilter config = FilterWith({SimKs::RenderPin()});
        config.nodesReply = row.reply;
        CKsFilter* filter = OpenFilter<CKsFilter>(config);
        EXPECT_EQ(filter->EnumerateNodes(), row.expected);
        EXPECT_EQ(filter->Nodes().Count(), row.nodes);
    }
}

TEST_F(KsFilterTest, FailedNodeRequestLeavesNoNodes)
{
    // FailProperty makes every topology-nodes request fail, so the node list must stay empty.
    device.FailProperty(KSPROPSETID_Topology, KSPROPERTY_TOPOLOGY_NODES, STATUS_UNSUCCESSFUL);
    CKsFilter* filter = OpenFilter<CKsFilter>(FilterWith({SimKs::RenderPin()}));
    EXPECT_EQ(filter->EnumerateNodes(), E_FAIL);
    EXPECT_TRUE(filter->Nodes().IsEmpty());
}
