/*
 * Tests how CKsPin records KS state changes, one pin at a time and for several pins in one call,
 * against the simulated device. OpenPins builds one filter, creates CKsAudPin objects with the
 * driver format, instantiates them and can move them to a starting state. Each test then makes the
 * device accept, refuse, delay or hold the connection-state request, and checks that a pin's state
 * changes only when the device accepted the change. The completion mode applies to the whole
 * device, so each row sets it back to Immediate before the next one.
 */
#include "driver/ks/KsTestSupport.h"
#include "ks/KsAudPin.h"
#include "ks/KsGuids.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace
{
    // How the simulation refuses one pin's transition: the status it returns, and whether that
    // answer comes at once (Immediate) or later (Asap).
    struct Refusal
    {
        NTSTATUS status;
        SimCompletion how;
    };

    std::optional<Refusal> RefusedAtOnce()
    {
        return Refusal{STATUS_UNSUCCESSFUL, SimCompletion::Immediate};
    }

    std::optional<Refusal> RefusedLater()
    {
        return Refusal{STATUS_UNSUCCESSFUL, SimCompletion::Asap};
    }
}

class KsPinStateTest : public KsTest
{
protected:
    // Open audio pins of one filter, in the state given.
    std::vector<std::unique_ptr<CKsAudPin>> OpenPins(size_t count, KSSTATE state, ULONG instances = 1)
    {
        SimKsPin config = SimKs::RenderPin();
        config.instances = {instances, 0};
        // Several instances of one pin type, or one instance of several types.
        const size_t types = instances > 1 ? 1 : count;
        CKsFilter* filter = OpenFilter<CKsFilter>(FilterWith(std::vector<SimKsPin>(types, config)));
        const WAVEFORMATEXTENSIBLE format = DriverFormat();
        std::vector<std::unique_ptr<CKsAudPin>> pins;
        for (size_t i = 0; i < count; ++i)
        {
            HRESULT result = E_FAIL;
            const ULONG pinId = instances > 1 ? 0 : static_cast<ULONG>(i);
            pins.push_back(std::make_unique<CKsAudPin>(filter, pinId, &result));
            EXPECT_EQ(pins.back()->SetFormat(AsWave(format)), S_OK);
            EXPECT_EQ(pins.back()->Instantiate(false), S_OK);
            // Instantiated pins already report KSSTATE_STOP, so only other starting states need a
            // request.
            if (state != KSSTATE_STOP)
            {
                EXPECT_EQ(pins.back()->SetState(state), S_OK);
            }
        }
        return pins;
    }
};

TEST_F(KsPinStateTest, StateFollowsOnlyChangesTheDeviceAccepted)
{
    struct StateCase
    {
        const char* name;
        SimCompletion completion;
        std::optional<Refusal> refusal;
        HRESULT expected;
        KSSTATE after;
    };
    const StateCase cases[] = {
        {"accepted at once", SimCompletion::Immediate, std::nullopt, S_OK, KSSTATE_PAUSE},
        {"accepted later", SimCompletion::Asap, std::nullopt, S_OK, KSSTATE_PAUSE},
        {"refused at once", SimCompletion::Immediate, RefusedAtOnce(), E_FAIL, KSSTATE_STOP},
        {"refused later", SimCompletion::Immediate, RefusedLater(), E_FAIL, KSSTATE_STOP},
    };
    for (const StateCase& row : cases)
    {
        SCOPED_TRACE(row.name);
        auto pins = OpenPins(1, KSSTATE_STOP);
        // The refusal is tied to this pin's handle and to the PAUSE transition only, so a refused
        // request leaves the pin in STOP.
        device.SetPropertyCompletion(row.completion);
        if (row.refusal)
            device.RefuseState(pins[0]->GetHandle(), KSSTATE_PAUSE, row.refusal->status, row.refusal->how);

        EXPECT_EQ(pins[0]->SetState(KSSTATE_PAUSE), row.expected);
        EXPECT_EQ(pins[0]->GetState(), row.after);
        device.SetPropertyCompletion(SimCompletion::Immediate);
    }
}

TEST_F(KsPinStateTest, SeveralPinsEachRecordTheirOwnOutcome)
{
    struct SeveralCase
    {
        const char* name;
        SimCompletion completion;
        std::optional<Refusal> first;
        std::optional<Refusal> second;
        bool closeSecond;
        HRESULT expected;
        KSSTATE firstAfter;
        KSSTATE secondAfter;
    };
    // The array call returns E_FAIL when any pin fails, but each pin records its own outcome. An
    // accepting pin reaches RUN, a refusing one stays in PAUSE, and a closed one stays in STOP.
    const SeveralCase cases[] = {
        {"both accept at once", SimCompletion::Immediate, {}, {}, false, S_OK, KSSTATE_RUN, KSSTATE_RUN},
        {"both accept later", SimCompletion::Asap, {}, {}, false, S_OK, KSSTATE_RUN, KSSTATE_RUN},
        {"second refuses at once", SimCompletion::Immediate, {}, RefusedAtOnce(), false, E_FAIL, KSSTATE_RUN,
         KSSTATE_PAUSE},
        {"second refuses later", SimCompletion::Asap, {}, RefusedLater(), false, E_FAIL, KSSTATE_RUN, KSSTATE_PAUSE},
        {"first refuses later", SimCompletion::Asap, RefusedLater(), {}, false, E_FAIL, KSSTATE_PAUSE, KSSTATE_RUN},
        {"second is closed", SimCompletion::Immediate, {}, {}, true, E_FAIL, KSSTATE_RUN, KSSTATE_STOP},
    };
    for (const SeveralCase& row : cases)
    {
        SCOPED_TRACE(row.name);
        auto pins = OpenPins(2, KSSTATE_PAUSE);
        if (row.first)
            device.RefuseState(pins[0]->GetHandle(), KSSTATE_RUN, row.first->status, row.first->how);
        if (row.second)
            device.RefuseState(pins[1]->GetHandle(), KSSTATE_RUN, row.second->status, row.second->how);
        if (row.closeSecond)
            pins[1]->ClosePin();
        device.SetPropertyCompletion(row.completion);

        CKsPin* array[] = {pins[0].get(), pins[1].get()};
        EXPECT_EQ(CKsPin::SetState(array, 2, KSSTATE_RUN), row.expected);
        EXPECT_EQ(pins[0]->GetState(), row.firstAfter);
        EXPECT_EQ(pins[1]->GetState(), row.secondAfter);
        // Whatever the mix of answers, no request may still be pending once SetState returns.
        EXPECT_EQ(device.RequestsInFlight(), 0u);
        device.SetPropertyCompletion(SimCompletion::Immediate);
    }
}

TEST_F(KsPinStateTest, SeveralPinsAreAllAskedBeforeAnyAnswerIsAwaited)
{
    auto pins = OpenPins(2, KSSTATE_PAUSE);
    device.SetPropertyCompletion(SimCompletion::Pending);
    // The device side completes nothing until two requests are pending. SetState would therefore
    // hang if it waited for the first answer before sending the second.
    std::thread device_side([this] {
        // Answers only once both requests are in.
        while (device.RequestsInFlight() < 2)
            Sleep(1);
        device.CompletePropertyRequests();
    });
    CKsPin* array[] = {pins[0].get(), pins[1].get()};
    EXPECT_EQ(CKsPin::SetState(array, 2, KSSTATE_RUN), S_OK);
    device_side.join();
    device.SetPropertyCompletion(SimCompletion::Immediate);

    const auto calls = device.PropertyCalls();
    ASSERT_GE(calls.size(), 2u);
    // The last two calls must be the two state SETs: sent to a pin, in KSPROPSETID_Connection,
    // with a KSPROPERTY plus a ULONG as input and one KSSTATE as output.
    for (size_t i = calls.size() - 2; i < calls.size(); ++i)
    {
        EXPECT_TRUE(calls[i].onPin);
        EXPECT_TRUE(IsEqualGUID(calls[i].set, KSPROPSETID_Connection));
        EXPECT_EQ(calls[i].flags, KSPROPERTY_TYPE_SET);
        EXPECT_EQ(calls[i].inputLength, sizeof(KSPROPERTY) + sizeof(ULONG));
        EXPECT_EQ(calls[i].outputLength, sizeof(KSSTATE));
    }
    EXPECT_EQ(pins[0]->GetState(), KSSTATE_RUN);
    EXPECT_EQ(pins[1]->GetState(), KSSTATE_RUN);
}

TEST_F(KsPinStateTest, FailedWaitForSeveralPinsTakesEveryRequestBackFirst)
{
    // More requests than one wait can cover: the wait itself fails.
    constexpr size_t kPins = MAXIMUM_WAIT_OBJECTS + 1;
    // All kPins pins are instances of one pin type. When the wait fails, every pending request
    // must be cancelled (kPins cancels), none may stay in flight, and every pin stays in PAUSE.
    auto pins = OpenPins(kPins, KSSTATE_PAUSE, kPins);
    device.SetPropertyCompletion(SimCompletion::Pending);

    std::vector<CKsPin*> array;
    for (auto& pin : pins)
        array.push_back(pin.get());
    EXPECT_EQ(CKsPin::SetState(array.data(), static_cast<ULONG>(array.size()), KSSTATE_RUN), E_FAIL);

    EXPECT_EQ(device.RequestsInFlight(), 0u);
    EXPECT_EQ(device.Calls().cancel, kPins);
    for (auto& pin : pins)
        EXPECT_EQ(pin->GetState(), KSSTATE_PAUSE);
    device.SetPropertyCompletion(SimCompletion::Immediate);
}

TEST_F(KsPinStateTest, ClosePinStopsAndClosesAndLeavesAClosedPinStopped)
{
    auto pins = OpenPins(1, KSSTATE_RUN);
    const int instance = device.InstanceOf(pins[0]->GetHandle());

    // Even with STOP refused, ClosePin closes the handle, marks the device instance closed and
    // reports STOP. A second ClosePin sends no request and closes nothing.
    device.RefuseState(pins[0]->GetHandle(), KSSTATE_STOP, STATUS_UNSUCCESSFUL);
    pins[0]->ClosePin();
    EXPECT_FALSE(CKsIrpTarget::IsValidHandle(pins[0]->GetHandle()));
    EXPECT_EQ(pins[0]->GetState(), KSSTATE_STOP) << "a closed pin is stopped, whatever the device said";
    EXPECT_FALSE(device.Instance(instance).open);

    const ULONG requests = device.Calls().deviceIoControl;
    const ULONG closes = device.Calls().closeHandle;
    pins[0]->ClosePin();
    EXPECT_EQ(device.Calls().deviceIoControl, requests) << "a closed pin sends nothing";
    EXPECT_EQ(device.Calls().closeHandle, closes);
}

TEST_F(KsPinStateTest, DeviceLogsEveryStateChangeItAccepted)
{
    auto pins = OpenPins(1, KSSTATE_STOP);
    const int instance = device.InstanceOf(pins[0]->GetHandle());
    ASSERT_EQ(pins[0]->SetState(KSSTATE_PAUSE), S_OK);
    ASSERT_EQ(pins[0]->SetState(KSSTATE_RUN), S_OK);
    pins.clear();  // the destructor closes the pin: STOP first

    const auto log = device.StateLog();
    // Three accepted changes: STOP to PAUSE, PAUSE to RUN, and RUN to STOP sent when the
    // destructor closes the pin.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].instance, instance);
    EXPECT_EQ(log[0].from, KSSTATE_STOP);
    EXPECT_EQ(log[0].to, KSSTATE_PAUSE);
    EXPECT_EQ(log[1].to, KSSTATE_RUN);
    EXPECT_EQ(log[2].from, KSSTATE_RUN);
    EXPECT_EQ(log[2].to, KSSTATE_STOP);
}
