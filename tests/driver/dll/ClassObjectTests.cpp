/*
 * Tests the library's COM entry points as a host uses them through Driver(): DllGetClassObject,
 * the factory from GetDriverFactory, CreateInstance with and without an outer object, LockServer
 * and DllCanUnloadNow. It also calls the created object through its vtable slots by index. The
 * ClassObject fixture requires DllCanUnloadNow to answer S_OK before and after each test, so every
 * test must release each factory and object it obtains. Outer acts as an aggregating object that
 * keeps the driver as its inner object and counts calls forwarded to it.
 */
#include "AsioInterface.h"
#include "DriverIdentity.h"
#include "driver/dll/LoadedDriver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
    // {0F4B1A52-7C3E-4D21-9A8B-6E5D4C3B2A19}: some other class.
    const CLSID kOtherClassId = {0x0f4b1a52, 0x7c3e, 0x4d21, {0x9a, 0x8b, 0x6e, 0x5d, 0x4c, 0x3b, 0x2a, 0x19}};
    // A non-null filler that shows whether a failing call cleared the out pointer.
    void* const kGarbage = reinterpret_cast<void*>(0x5a5a5a5a);

    // Every test starts and must end with nothing of the library alive.
    class ClassObject : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE(Driver().IsComplete());
            // Nothing may be alive at the start, or a leak from an earlier test would skew this
            // one's counts.
            ASSERT_EQ(Driver().DllCanUnloadNow(), S_OK);
        }
        // Any reference a test forgets makes that test fail here.
        void TearDown() override { EXPECT_EQ(Driver().DllCanUnloadNow(), S_OK) << "something was left alive"; }
    };

    // An aggregating object that keeps the driver as its inner object and counts what reaches it.
    class Outer : public IUnknown
    {
    public:
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
        {
            ++queries;
            // Aggregation rule: the outer object answers IUnknown with itself and forwards every
            // other interface to the inner object.
            if (IsEqualIID(iid, IID_IUnknown))
            {
                *object = this;
                AddRef();
                return S_OK;
            }
            // inner must be set before any query for another interface.
            return inner->QueryInterface(iid, object);
        }
        ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++references); }
        ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--references); }

        IUnknown* inner = nullptr;
        int queries = 0;
        // Starts at 1 for the test's own reference, like a freshly created object.
        int references = 1;
    };

    struct ClassObjectCase
    {
        const char* name;
        const CLSID* clsid;
        const IID* iid;
        HRESULT expected;
    };

    // For the other class with an unsupported interface, E_NOINTERFACE is expected rather than
    // CLASS_E_CLASSNOTAVAILABLE, so the interface is checked before the class.
    const ClassObjectCase kClassObjectCases[] = {
        {"DriverAsClassFactory", &CLSID_SiskinAsio, &IID_IClassFactory, S_OK},
        {"DriverAsIUnknown", &CLSID_SiskinAsio, &IID_IUnknown, S_OK},
        {"OtherClass", &kOtherClassId, &IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
        {"DriverAsOtherInterface", &CLSID_SiskinAsio, &IID_IMalloc, E_NOINTERFACE},
        {"OtherClassAsOtherInterface", &kOtherClassId, &IID_IMalloc, E_NOINTERFACE},
    };

    void PrintTo(const ClassObjectCase& c, std::ostream* out)
    {
        *out << c.name;
    }

    // Mixes the fixture into the parameterized test, so these cases get the same start and end
    // checks.
    class DllGetClassObjectAnswers : public ClassObject, public ::testing::WithParamInterface<ClassObjectCase>
    {
    };

    struct CreateCase
    {
        const char* name;
        bool aggregated;
        const IID* iid;
        HRESULT expected;
    };

    // CLSID_SiskinAsio also serves as the driver's interface ID. With an outer object, only
    // IID_IUnknown may be requested, and anything else must fail with E_NOINTERFACE.
    const CreateCase kCreateCases[] = {
        {"DriverInterface", false, &CLSID_SiskinAsio, S_OK},
        {"IUnknown", false, &IID_IUnknown, S_OK},
        {"UnsupportedInterface", false, &IID_IClassFactory, E_NOINTERFACE},
        {"AggregatedIUnknown", true, &IID_IUnknown, S_OK},
        {"AggregatedDriverInterface", true, &CLSID_SiskinAsio, E_NOINTERFACE},
    };

    void PrintTo(const CreateCase& c, std::ostream* out)
    {
        *out << c.name;
    }

    class CreateInstanceAnswers : public ClassObject, public ::testing::WithParamInterface<CreateCase>
    {
    };
}

TEST_P(DllGetClassObjectAnswers, ByClassAndInterface)
{
    const ClassObjectCase& c = GetParam();
    void* object = kGarbage;
    EXPECT_EQ(Driver().DllGetClassObject(*c.clsid, *c.iid, &object), c.expected);
    if (SUCCEEDED(c.expected))
    {
        ASSERT_NE(object, nullptr);
        // A new factory starts with the one reference handed out, so a single Release frees it.
        EXPECT_EQ(static_cast<IUnknown*>(object)->Release(), 0u) << "a new factory holds one reference";
    }
    else
    {
        // Every failure must clear the out pointer, overwriting the filler.
        EXPECT_EQ(object, nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(, DllGetClassObjectAnswers, ::testing::ValuesIn(kClassObjectCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClassObject, DllGetClassObjectWithoutOutPointerAnswersEPointer)
{
    EXPECT_EQ(Driver().DllGetClassObject(CLSID_SiskinAsio, IID_IClassFactory, nullptr), E_POINTER);
}

TEST_P(CreateInstanceAnswers, ByOuterObjectAndInterface)
{
    const CreateCase& c = GetParam();
    IClassFactory* factory = GetDriverFactory();
    ASSERT_NE(factory, nullptr);
    Outer outer;

    void* object = kGarbage;
    EXPECT_EQ(factory->CreateInstance(c.aggregated ? &outer : nullptr, *c.iid, &object), c.expected);
    if (SUCCEEDED(c.expected))
    {
        ASSERT_NE(object, nullptr);
        // In the aggregated case this is the inner object's non-delegating unknown, so its Release
        // does not reach Outer.
        EXPECT_EQ(static_cast<IUnknown*>(object)->Release(), 0u) << "the caller holds the only reference";
    }
    else
    {
        EXPECT_EQ(object, nullptr);
    }
    // Creating an inner object must leave no reference on the outer object.
    EXPECT_EQ(outer.references, 1);
    factory->Release();
}

INSTANTIATE_TEST_SUITE_P(, CreateInstanceAnswers, ::testing::ValuesIn(kCreateCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClassObject, CreateInstanceWithoutOutPointerAnswersEPointer)
{
    IClassFactory* factory = GetDriverFactory();
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->CreateInstance(nullptr, CLSID_SiskinAsio, nullptr), E_POINTER);
    factory->Release();
}

TEST_F(ClassObject, AggregatedDriverForwardsIasiosUnknownToTheOuterObject)
{
    IClassFactory* factory = GetDriverFactory();
    ASSERT_NE(factory, nullptr);
    Outer outer;
    void* inner = nullptr;
    ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, &inner), S_OK);
    factory->Release();
    // The inner pointer is the non-delegating unknown, which the outer object now owns.
    outer.inner = static_cast<IUnknown*>(inner);

    // The outer object hands out the driver's interface from its own QueryInterface.
    void* answer = nullptr;
    ASSERT_EQ(outer.QueryInterface(CLSID_SiskinAsio, &answer), S_OK);
    auto* asio = static_cast<IASIO*>(answer);
    // The forwarded query returns IASIO and adds its reference to the outer object, 1 to 2.
    EXPECT_EQ(outer.references, 2);

    asio->AddRef();
    EXPECT_EQ(outer.references, 3);
    void* unknown = nullptr;
    const int queriesBefore = outer.queries;
    ASSERT_EQ(asio->QueryInterface(IID_IUnknown, &unknown), S_OK);
    // IASIO's QueryInterface for IUnknown is forwarded to Outer, which answers with itself and
    // takes references from 3 to 4.
    EXPECT_EQ(unknown, &outer);
    EXPECT_EQ(outer.queries, queriesBefore + 1);
    outer.Release();
    asio->Release();
    asio->Release();
    // One Release for that IUnknown answer and two for IASIO bring the count from 4 back to 1.
    EXPECT_EQ(outer.references, 1);

    EXPECT_EQ(Driver().DllCanUnloadNow(), S_FALSE) << "the inner object is alive";
    // Releasing the inner object's only reference frees it, so TearDown finds nothing alive.
    EXPECT_EQ(outer.inner->Release(), 0u);
}

TEST_F(ClassObject, DllCanUnloadNowWaitsForEveryFactoryAndObject)
{
    IClassFactory* factory = GetDriverFactory();
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(Driver().DllCanUnloadNow(), S_FALSE) << "a host holds a factory";

    void* object = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, CLSID_SiskinAsio, &object), S_OK);
    factory->Release();
    // The factory is gone, but the object it created still keeps the library from unloading.
    EXPECT_EQ(Driver().DllCanUnloadNow(), S_FALSE) << "a host holds a driver object";

    static_cast<IASIO*>(object)->Release();
    EXPECT_EQ(Driver().DllCanUnloadNow(), S_OK);
}

TEST_F(ClassObject, DllCanUnloadNowWaitsWhileTheServerIsLocked)
{
    IClassFactory* factory = GetDriverFactory();
    ASSERT_NE(factory, nullptr);
    // Once locked, the server stays locked after the factory that locked it is released.
    factory->LockServer(TRUE);
    factory->Release();
    EXPECT_EQ(Driver().DllCanUnloadNow(), S_FALSE);

    factory = GetDriverFactory();
    // A second factory can undo the lock, after which the library may unload.
    factory->LockServer(FALSE);
    factory->Release();
    EXPECT_EQ(Driver().DllCanUnloadNow(), S_OK);
}

namespace
{
    // How a host that knows nothing of our classes calls the object: through
    // the vtable slots by number, in the calling conventions of the interface.
    using QueryInterfaceSlot = HRESULT(STDMETHODCALLTYPE*)(void*, REFIID, void**);
    using CountSlot = ULONG(STDMETHODCALLTYPE*)(void*);
    using InitSlot = ASIOBool(ASIO_METHOD*)(void*, void*);
    using TextSlot = void(ASIO_METHOD*)(void*, char*);
    using VersionSlot = long(ASIO_METHOD*)(void*);
    using FutureSlot = ASIOError(ASIO_METHOD*)(void*, long, void*);
    using NoArgumentSlot = ASIOError(ASIO_METHOD*)(void*);

    // Relies on the COM layout where an object's first pointer-sized word points to its vtable,
    // and takes the entry at index.
    template <typename Slot>
    Slot SlotOf(void* object, int index)
    {
        void** vtable = *static_cast<void***>(object);
        return reinterpret_cast<Slot>(vtable[index]);
    }
}

TEST_F(ClassObject, HostFindsTheOperationsInTheirSlots)
{
    IClassFactory* factory = GetDriverFactory();
    ASSERT_NE(factory, nullptr);
    void* asio = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, CLSID_SiskinAsio, &asio), S_OK);
    factory->Release();

    void* again = nullptr;
    // Querying with CLSID_SiskinAsio gives the same pointer and raises the count from 1 to 2.
    EXPECT_EQ(SlotOf<QueryInterfaceSlot>(asio, 0)(asio, CLSID_SiskinAsio, &again), S_OK);
    EXPECT_EQ(again, asio);
    // AddRef raises the count to 3, and the two Releases below take it to 2 and then 1.
    EXPECT_EQ(SlotOf<CountSlot>(asio, 1)(asio), 3u);
    EXPECT_EQ(SlotOf<CountSlot>(asio, 2)(asio), 2u);
    EXPECT_EQ(SlotOf<CountSlot>(asio, 2)(asio), 1u);

    // With no device present, the call through slot 3 fails and leaves the error text that slot 6
    // returns below.
    EXPECT_EQ(SlotOf<InitSlot>(asio, 3)(asio, nullptr), ASIOFalse) << "no device here";
    char text[128] = {};
    SlotOf<TextSlot>(asio, 4)(asio, text);
    EXPECT_STREQ(text, kDriverName);
    EXPECT_EQ(SlotOf<VersionSlot>(asio, 5)(asio), kDriverVersion);
    SlotOf<TextSlot>(asio, 6)(asio, text);
    EXPECT_STREQ(text, "Failed to open ASIO input device");
    EXPECT_EQ(SlotOf<FutureSlot>(asio, 22)(asio, kAsioCanTimeInfo, nullptr), ASE_SUCCESS);
    // kAsioCanTimeInfo is answered; any other selector, such as 11, is not present.
    EXPECT_EQ(SlotOf<FutureSlot>(asio, 22)(asio, 11, nullptr), ASE_NotPresent);
    EXPECT_EQ(SlotOf<NoArgumentSlot>(asio, 23)(asio), ASE_NotPresent);

    // The last reference, from CreateInstance, goes to 0, so TearDown finds nothing alive.
    EXPECT_EQ(SlotOf<CountSlot>(asio, 2)(asio), 0u);
}
