/*
 * Tests a class factory built from a template entry whose create function decides the outcome.
 * Each test gets a factory from NewFactory holding one reference, drives CreateInstance,
 * QueryInterface, AddRef and Release or LockServer, and checks the returned codes and counts.
 * Global counters record construction and destruction of TestObject, and the fixture compares the
 * module's live-object count with the count from before the test, so any object or factory left
 * alive fails in TearDown.
 */
#include "com/ClassFactory.h"
#include "com/FactoryTemplate.h"
#include "com/ModuleState.h"
#include "com/Unknown.h"

#include <gtest/gtest.h>

#include <new>

namespace
{
    // {0F4B1A52-7C3E-4D21-9A8B-6E5D4C3B2A19}: a class id of the tests' own.
    const CLSID kTestClassId = {0x0f4b1a52, 0x7c3e, 0x4d21, {0x9a, 0x8b, 0x6e, 0x5d, 0x4c, 0x3b, 0x2a, 0x19}};

    // Reset in SetUp, so each test counts only its own objects.
    int g_created = 0;
    int g_destroyed = 0;

    class TestObject : public CUnknown
    {
    public:
        explicit TestObject(IUnknown* outer) : CUnknown(L"TestObject", outer) { ++g_created; }
        ~TestObject() override { ++g_destroyed; }
    };

    CUnknown* CreateWorking(IUnknown* outer, HRESULT*)
    {
        return new (std::nothrow) TestObject(outer);
    }

    CUnknown* CreateOutOfMemory(IUnknown*, HRESULT*)
    {
        return nullptr;
    }

    // Built, but found unusable after construction.
    CUnknown* CreateFailing(IUnknown* outer, HRESULT* result)
    {
        *result = E_ACCESSDENIED;
        // The object is built yet returned with a failure code. The case expects one creation and
        // destroyed equal to created, so the factory itself must destroy it.
        return new (std::nothrow) TestObject(outer);
    }

    const CFactoryTemplate kWorking = {L"working", &kTestClassId, CreateWorking, nullptr};
    const CFactoryTemplate kOutOfMemory = {L"out of memory", &kTestClassId, CreateOutOfMemory, nullptr};
    const CFactoryTemplate kFailing = {L"failing", &kTestClassId, CreateFailing, nullptr};

    // Outer object with fixed reference counts that answers no interface. It lives on the stack,
    // so nothing it is given can free it.
    class AnyOuter : public IUnknown
    {
    public:
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override
        {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
        ULONG STDMETHODCALLTYPE Release() override { return 1; }
    };

    // A non-null value placed in out pointers, so a test can see that a failing call writes null
    // over it.
    void* const kGarbage = reinterpret_cast<void*>(0x5a5a5a5a);

    // AddRef right after construction gives the caller the one reference the tests later drop. The
    // counts of 2 and then 0 seen later show the factory starts at zero.
    IClassFactory* NewFactory(const CFactoryTemplate* entry)
    {
        IClassFactory* factory = new CClassFactory(entry);
        factory->AddRef();
        return factory;
    }

    class ClassFactory : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            g_created = 0;
            g_destroyed = 0;
            m_liveBefore = ModuleState::LiveObjects();
        }

        void TearDown() override
        {
            EXPECT_EQ(ModuleState::LiveObjects(), m_liveBefore) << "an object or factory was left alive";
        }

        LONG m_liveBefore = 0;
    };

    struct CreateCase
    {
        const char* name;
        const CFactoryTemplate* entry;
        bool aggregated;
        const IID* iid;
        HRESULT expected;
        int created;
    };

    // Aggregating for any interface but IUnknown is refused before the create function runs, so
    // nothing is created. A null return from the create function becomes E_OUTOFMEMORY.
    const CreateCase kCreateCases[] = {
        {"PlainForIUnknown", &kWorking, false, &IID_IUnknown, S_OK, 1},
        {"PlainForUnsupportedInterface", &kWorking, false, &IID_IClassFactory, E_NOINTERFACE, 1},
        {"AggregatedForIUnknown", &kWorking, true, &IID_IUnknown, S_OK, 1},
        {"AggregatedForAnotherInterface", &kWorking, true, &IID_IClassFactory, E_NOINTERFACE, 0},
        {"CreateFunctionOutOfMemory", &kOutOfMemory, false, &IID_IUnknown, E_OUTOFMEMORY, 0},
        {"CreateFunctionReportsFailure", &kFailing, false, &IID_IUnknown, E_ACCESSDENIED, 1},
    };

    void PrintTo(const CreateCase& c, std::ostream* out)
    {
        *out << c.name;
    }

    class CreateInstanceAnswers : public ClassFactory, public ::testing::WithParamInterface<CreateCase>
    {
    };
}

TEST_P(CreateInstanceAnswers, LeaveOneReferenceOnSuccessAndNoObjectOnFailure)
{
    const CreateCase& c = GetParam();
    AnyOuter outer;
    IClassFactory* factory = NewFactory(c.entry);

    void* object = kGarbage;
    EXPECT_EQ(factory->CreateInstance(c.aggregated ? &outer : nullptr, *c.iid, &object), c.expected);
    EXPECT_EQ(g_created, c.created);
    if (SUCCEEDED(c.expected))
    {
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(g_destroyed, 0);
        // Release reaching zero proves CreateInstance left the caller exactly one reference.
        EXPECT_EQ(static_cast<IUnknown*>(object)->Release(), 0u) << "the caller holds exactly one reference";
    }
    else
    {
        EXPECT_EQ(object, nullptr);
    }
    EXPECT_EQ(g_destroyed, g_created);
    factory->Release();
}

INSTANTIATE_TEST_SUITE_P(, CreateInstanceAnswers, ::testing::ValuesIn(kCreateCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClassFactory, CreateInstanceWithoutOutPointerCreatesNothing)
{
    IClassFactory* factory = NewFactory(&kWorking);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, nullptr), E_POINTER);
    EXPECT_EQ(g_created, 0);
    factory->Release();
}

TEST_F(ClassFactory, AnswersIUnknownAndIClassFactoryOnly)
{
    IClassFactory* factory = NewFactory(&kWorking);

    for (const IID* iid : {&IID_IUnknown, &IID_IClassFactory})
    {
        void* answer = kGarbage;
        EXPECT_EQ(factory->QueryInterface(*iid, &answer), S_OK);
        // Both interfaces answer with the factory pointer itself, and each success adds a
        // reference that the loop gives back.
        EXPECT_EQ(answer, factory);
        factory->Release();
    }
    void* answer = kGarbage;
    EXPECT_EQ(factory->QueryInterface(IID_IMalloc, &answer), E_NOINTERFACE);
    EXPECT_EQ(answer, nullptr);
    EXPECT_EQ(factory->QueryInterface(IID_IUnknown, nullptr), E_POINTER);

    EXPECT_EQ(factory->Release(), 0u);
}

TEST_F(ClassFactory, IsALiveObjectUntilItsLastRelease)
{
    IClassFactory* factory = NewFactory(&kWorking);
    // The factory itself counts as a live module object until its final Release.
    EXPECT_EQ(ModuleState::LiveObjects(), m_liveBefore + 1);
    EXPECT_EQ(factory->AddRef(), 2u);
    EXPECT_EQ(factory->Release(), 1u);
    EXPECT_EQ(ModuleState::LiveObjects(), m_liveBefore + 1);
    EXPECT_EQ(factory->Release(), 0u);
}

TEST_F(ClassFactory, LockServerCountsUpAndDown)
{
    IClassFactory* factory = NewFactory(&kWorking);
    const LONG before = ModuleState::ServerLocks();
    factory->LockServer(TRUE);
    factory->LockServer(TRUE);
    EXPECT_EQ(ModuleState::ServerLocks(), before + 2);
    factory->LockServer(FALSE);
    factory->LockServer(FALSE);
    EXPECT_EQ(ModuleState::ServerLocks(), before);
    factory->Release();
}
