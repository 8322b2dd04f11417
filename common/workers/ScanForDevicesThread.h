#pragma once

#include "device/TargetDevice.h"
#include "reporting/StatusReporter.h"
#include "workers/ModalLoopEnder.h"

/**
    Finds the catalogue's devices, then ends the page's modal loop with 1.

    The owner cancels it by asking the thread to exit: the finder stops before
    the next port pair and returns what it found so far, which the owner frees.
    The owner takes devices over once the thread has ended.
*/
class ScanForDevicesThread : public juce::Thread
{
public:
    /** Create on the message thread. The catalogue must outlive the thread. */
    ScanForDevicesThread (const UpdateTargetsInfo* targetsInfo,
                          juce::Component* page,
                          StatusReporter* reporter,
                          TargetDevice::Finder finder);

    /** Asks the thread to exit and waits for it. */
    ~ScanForDevicesThread() override;

    void run() override;

    /** The devices that answered; null when none did. */
    std::unique_ptr<TargetDevice::DeviceList> devices;

private:
    const ModalLoopEnder modalComponent;
    StatusReporter* const statusReporter;
    const UpdateTargetsInfo* const targetsInfo;
    const TargetDevice::Finder findDevices;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScanForDevicesThread)
};
