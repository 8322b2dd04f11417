/*
 * Tests CUnknown's reference counting, the process-wide live object count in ModuleState,
 * non-delegating QueryInterface and GetOwner, then the driver object from CreateDriverInstance.
 * TrackedObject reports its destruction through an int the test owns. CountingOuter stands in for
 * an aggregating outer object and only counts the calls that reach it. Together they show which
 * calls land on the inner object's own count and which are forwarded to the outer object.
 */
#include "DriverIdentity.h"
#include "asio/KsAsioDriver.h"
#include "com/ModuleState.h"
#include "com/Unknown.h"

#include <gtest/gtest.h>

namespace
{
    // A CUnknown that tells when it is destroyed.
    class TrackedObject : public CUnknown
    {
    public:
        // The destroyed counter belongs to the test and must outlive the object, since the
        // destructor writes through it.
        TrackedObject(IUnknown* outer, int* destroyed) : CUnknown(L"TrackedObject", outer), m_destroyed(destroyed) {}
        // Lets the test see the object was deleted after its last release, when the object itself
        // can no longer be inspected.
        ~TrackedObject() override { ++*m_destroyed; }

    private:
        int* m_destroyed;
    };

    // An aggregating outer object that only counts what reaches it.
    class CountingOuter : public IUnknown
    {
    public:
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override
        {
            // Counting the queries shows whether a call through the driver's interface was
            // forwarded here.
            ++queries;
            *object = nullptr;
            // Every query fails, and the out pointer is cleared first.
            return E_NOINTERFACE;
        }
        ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++references); }
        // Plain counters that never delete, since the object lives on the test's stack.
        ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--references); }

        int queries = 0;
        // Starts at 1 for the reference the test holds as creator; the tests compare against
        // counts built on this.
        int references = 1;
    };

    // A non-null filler put in out pointers so a test can tell whether the call wrote to them.
    void* const kGarbage = reinterpret_cast<void*>(0x5a5a5a5a);
}

TEST(Unknown, CountsReferencesFromZeroAndDeletesItselfOnTheLastRelease)
{
    int destroyed = 0;
    auto* object = new TrackedObject(nullptr, &destroyed);

    // A new object starts at zero, so the first AddRef returns 1.
    EXPECT_EQ(object->NonDelegatingAddRef(), 1u);
    EXPECT_EQ(object->NonDelegatingAddRef(), 2u);
    EXPECT_EQ(object->NonDelegatingRelease(), 1u);
    EXPECT_EQ(destroyed, 0);
    // The release that reaches zero deletes the object, which the counter then shows.
    EXPECT_EQ(object->NonDelegatingRelease(), 0u);
    EXPECT_EQ(destroyed, 1);
}

TEST(Unknown, IsOneLiveObjectFromConstructionToDestruction)
{
    // Measured relative to the current count, since other objects may be alive in the process.
    const LONG before = ModuleState::LiveObjects();
    int destroyed = 0;
    auto* object = new TrackedObject(nullptr, &destroyed);
    EXPECT_EQ(ModuleState::LiveObjects(), before + 1);

    object->NonDelegatingAddRef();
    object->NonDelegatingRelease();
    EXPECT_EQ(ModuleState::LiveObjects(), before);
}

TEST(Unknown, QueryForIUnknownGivesTheNonDelegatingUnknownWithOneMoreReference)
{
    int destroyed = 0;
    auto* object = new TrackedObject(nullptr, &destroyed);
    object->NonDelegatingAddRef();

    void* answer = kGarbage;
    // Querying IUnknown takes the count from 1 to 2.
    ASSERT_EQ(object->NonDelegatingQueryInterface(IID_IUnknown, &answer), S_OK);
    EXPECT_EQ(answer, object->NonDelegatingUnknown());

    // The reference the query added is released through the IUnknown it handed out.
    EXPECT_EQ(static_cast<IUnknown*>(answer)->Release(), 1u);
    // The last reference goes through the non-delegating path, which brings the count to 0 and
    // deletes the object.
    EXPECT_EQ(object->NonDelegatingRelease(), 0u);
    EXPECT_EQ(destroyed, 1);
}

TEST(Unknown, QueryForAnotherInterfaceClearsTheOutPointer)
{
    int destroyed = 0;
    auto* object = new TrackedObject(nullptr, &destroyed);
    object->NonDelegatingAddRef();

    void* answer = kGarbage;
    EXPECT_EQ(object->NonDelegatingQueryInterface(IID_IClassFactory, &answer), E_NOINTERFACE);
    EXPECT_EQ(answer, nullptr);
    // A null out pointer is refused with E_POINTER.
    EXPECT_EQ(object->NonDelegatingQueryInterface(IID_IUnknown, nullptr), E_POINTER);

    EXPECT_EQ(object->NonDelegatingRelease(), 0u);
}

TEST(Unknown, OwnerIsTheOuterObjectWhenAggregatedElseItsOwnUnknown)
{
    int destroyed = 0;
    CountingOuter outer;
    auto* inner = new TrackedObject(&outer, &destroyed);
    EXPECT_EQ(inner->GetOwner(), &outer);
    // Deleted directly because it was never AddRef'd, so there is no reference to release; this is
    // the first destruction counted.
    delete inner;

    auto* alone = new TrackedObject(nullptr, &destroyed);
    ASSERT_EQ(alone->GetOwner(), alone->NonDelegatingUnknown());
    // Calls through the owner as an IUnknown land in the non-delegating slots.
    EXPECT_EQ(alone->GetOwner()->AddRef(), 1u);
    // Reaching zero through the owner deletes the object, making two destructions in all.
    EXPECT_EQ(alone->GetOwner()->Release(), 0u);
    EXPECT_EQ(destroyed, 2);
}

TEST(KsAsioDriverUnknown, QueryForTheClassIdGivesIasioWithOneMoreReference)
{
    const LONG before = ModuleState::LiveObjects();
    HRESULT result = S_OK;
    CUnknown* driver = CreateDriverInstance(nullptr, &result);
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(result, S_OK);
    // Count 1; the query below raises it to 2.
    driver->NonDelegatingAddRef();

    void* answer = kGarbage;
    ASSERT_EQ(driver->NonDelegatingQueryInterface(CLSID_SiskinAsio, &answer), S_OK);
    auto* asio = static_cast<IASIO*>(answer);
    // The answer is the IASIO base of the KsAsioDriver, not the CUnknown pointer.
    EXPECT_EQ(asio, static_cast<IASIO*>(static_cast<KsAsioDriver*>(driver)));
    EXPECT_EQ(driver->NonDelegatingQueryInterface(CLSID_SiskinAsio, nullptr), E_POINTER);

    // Without an outer object, IASIO's Release works on the driver's own count, taking it from 2
    // to 1.
    EXPECT_EQ(asio->Release(), 1u);
    EXPECT_EQ(driver->NonDelegatingRelease(), 0u);
    EXPECT_EQ(ModuleState::LiveObjects(), before);
}

TEST(KsAsioDriverUnknown, IasioForwardsItsUnknownToTheOuterObject)
{
    CountingOuter outer;
    HRESULT result = S_OK;
    CUnknown* driver = CreateDriverInstance(&outer, &result);
    ASSERT_NE(driver, nullptr);
    driver->NonDelegatingAddRef();

    void* answer = nullptr;
    ASSERT_EQ(driver->NonDelegatingQueryInterface(CLSID_SiskinAsio, &answer), S_OK);
    auto* asio = static_cast<IASIO*>(answer);
    // The query added its reference to the outer object, 1 to 2, not to the driver.
    EXPECT_EQ(outer.references, 2) << "the query's reference belongs to the outer object";

    void* other = nullptr;
    asio->QueryInterface(IID_IUnknown, &other);
    // The query reaches CountingOuter, which answers E_NOINTERFACE and leaves other null.
    EXPECT_EQ(outer.queries, 1);
    asio->AddRef();
    EXPECT_EQ(outer.references, 3);
    asio->Release();
    asio->Release();
    // AddRef took the outer object to 3, and the two Releases bring it back to 1.
    EXPECT_EQ(outer.references, 1);

    // The driver's own count was never touched through IASIO, so one release frees it.
    EXPECT_EQ(driver->NonDelegatingRelease(), 0u);
}
