/*
 * Tests of how the render and capture filters choose and open a pin for a format. Render first
 * tries pins whose ranges claim the format, then falls back to any sink pin the device opens;
 * capture hands out only a pin that claims the format. Each row sets whether KsCreatePin is
 * available and builds a new filter from its pins. It then checks the chosen pin id, its valid
 * handle and the format copied behind its KSDATAFORMAT.
 */
#include "driver/ks/KsTestSupport.h"
#include "ks/KsAudCapFilter.h"
#include "ks/KsAudPin.h"
#include "ks/KsAudRenFilter.h"
#include "ks/KsGuids.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
    // A pin whose data ranges claim only 48 kHz, so it does not claim the
    // driver's format, though the device may still take it.
    SimKsPin Only48k(SimKsPin pin, bool deviceTakesAnyFormat)
    {
        // No range covers the driver's 44.1 kHz format, so acceptAnyFormat alone decides whether
        // the device opens the pin anyway.
        pin.dataRanges = {SimKs::AudioRange(2, 16, 24, 48000, 48000)};
        pin.acceptAnyFormat = deviceTakesAnyFormat;
        return pin;
    }

    SimKsPin Refusing(SimKsPin pin)
    {
        // The device refuses to create this pin, whatever format is asked for.
        pin.createResult = ERROR_ACCESS_DENIED;
        return pin;
    }

    struct CreateCase
    {
        const char* name;
        std::vector<SimKsPin> pins;
        bool ksUserAvailable;
        int chosen;  // pin id of the pin handed out, or -1
    };
}

using KsCreatePinTest = KsTest;

TEST_F(KsCreatePinTest, RenderPinFallsBackToEverySinkPinThatOpens)
{
    const SimKsPin render = SimKs::RenderPin();
    // Rows cover claim order and falling back after a refusal or when no pin claims the format.
    // When every pin fails, or KsCreatePin is missing, the result is null.
    const CreateCase cases[] = {
        {"first pin claims the format", {render, render}, true, 0},
        {"second pin claims the format", {Only48k(render, true), render}, true, 1},
        {"no pin claims it but one opens", {Only48k(render, false), Only48k(render, true)}, true, 1},
        {"claiming pin refused, no other", {Refusing(render)}, true, -1},
        {"claiming pin refused, next one opens", {Refusing(render), Only48k(render, true)}, true, 1},
        {"every pin fails", {Refusing(render), Only48k(render, false)}, true, -1},
        {"no KsCreatePin", {render}, false, -1},
        {"no render pin", {SimKs::CapturePin()}, true, -1},
    };
    const WAVEFORMATEXTENSIBLE format = DriverFormat();
    for (const CreateCase& row : cases)
    {
        SCOPED_TRACE(row.name);
        device.Config().ksUserAvailable = row.ksUserAvailable;
        auto* filter = OpenFilter<CKsAudRenFilter>(FilterWith(row.pins));
        // A filter with no render pin fails enumeration, and only rows expecting no pin may do so.
        if (FAILED(filter->EnumeratePins()))
        {
            EXPECT_EQ(row.chosen, -1);
            continue;
        }

        CKsAudPin* pin = filter->CreateRenderPin(AsWave(format), false);
        if (row.chosen < 0)
        {
            EXPECT_EQ(pin, nullptr);
        }
        else
        {
            ASSERT_NE(pin, nullptr);
            EXPECT_EQ(pin->GetPinId(), static_cast<ULONG>(row.chosen));
            EXPECT_TRUE(CKsIrpTarget::IsValidHandle(pin->GetHandle()));
            EXPECT_EQ(pin->GetState(), KSSTATE_STOP);
            EXPECT_EQ(std::memcmp(pin->GetDataFormat() + 1, &format, sizeof(format)), 0);
        }
        // Open handles are counted over every pin object, so a pin that was tried and refused, or
        // failed, must be closed again.
        ULONG open = 0;
        for (CKsPin* candidate : filter->AllPins())
            open += CKsIrpTarget::IsValidHandle(candidate->GetHandle()) ? 1 : 0;
        EXPECT_EQ(open, row.chosen < 0 ? 0u : 1u) << "only the pin handed out is open";
    }
}

TEST_F(KsCreatePinTest, CapturePinIsOnlyThePinThatClaimsTheFormat)
{
    const SimKsPin capture = SimKs::CapturePin();
    // Unlike render, capture does not fall back: once the claiming pin is refused, neither a pin
    // that would open nor a second claiming pin is tried.
    const CreateCase cases[] = {
        {"first pin claims the format", {capture, capture}, true, 0},
        {"second pin claims the format", {Only48k(capture, true), capture}, true, 1},
        {"no pin claims it though one would open", {Only48k(capture, true)}, true, -1},
        {"claiming pin refused, next one would open", {Refusing(capture), Only48k(capture, true)}, true, -1},
        {"claiming pin refused, next one claims too", {Refusing(capture), capture}, true, -1},
        {"no KsCreatePin", {capture}, false, -1},
    };
    const WAVEFORMATEXTENSIBLE format = DriverFormat(44100, 2);
    for (const CreateCase& row : cases)
    {
        SCOPED_TRACE(row.name);
        device.Config().ksUserAvailable = row.ksUserAvailable;
        auto* filter = OpenFilter<CKsAudCapFilter>(FilterWith(row.pins));
        ASSERT_EQ(filter->EnumeratePins(), S_OK);

        CKsAudPin* pin = filter->CreateCapturePin(AsWave(format), false);
        if (row.chosen < 0)
        {
            EXPECT_EQ(pin, nullptr);
            continue;
        }
        ASSERT_NE(pin, nullptr);
        EXPECT_EQ(pin->GetPinId(), static_cast<ULONG>(row.chosen));
        EXPECT_EQ(pin->GetPinType(), CKsPin::kCapturePin);
        EXPECT_TRUE(CKsIrpTarget::IsValidHandle(pin->GetHandle()));
        EXPECT_EQ(std::memcmp(pin->GetDataFormat() + 1, &format, sizeof(format)), 0);
    }
}

TEST_F(KsCreatePinTest, ClosedPinReopensWithTheFormatItWasCreatedWith)
{
    auto* filter = OpenFilter<CKsAudRenFilter>(FilterWith({SimKs::RenderPin()}));
    ASSERT_EQ(filter->EnumeratePins(), S_OK);
    const WAVEFORMATEXTENSIBLE format = DriverFormat();
    CKsAudPin* pin = filter->CreateRenderPin(AsWave(format), false);
    ASSERT_NE(pin, nullptr);

    pin->ClosePin();
    // ClosePin released the pin's handle, and the one left is the filter's.
    EXPECT_EQ(device.OpenHandles(), 1u) << "only the filter";
    ASSERT_EQ(pin->Instantiate(false), S_OK);

    const auto creations = device.PinCreations();
    ASSERT_EQ(creations.size(), 2u);
    // Both creations sent an identical connect block, so the format given at creation survives the
    // close.
    EXPECT_EQ(creations[0].connect, creations[1].connect);
}
