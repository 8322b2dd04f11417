#pragma once

#include "device/TargetDevice.h"

#include <atomic>

/** A device as the finder made it, counted while it lives, so that a test can
    see the wizard free every device it was given. */
class TrackedDevice : public TargetDevice
{
public:
    explicit TrackedDevice (std::unique_ptr<TargetDevice> device);
    ~TrackedDevice() override;

    const juce::String& getCurrentVersion() const override;
    int compareVersions (const juce::String& a, const juce::String& b) const override;
    const juce::String& getUserDeviceName() const override;
    bool isInUpdateMode() const override;
    void updateFirmware (juce::InputStream& image, StatusReporter* status, ProgressReporter* progress) override;

    static int numAlive()    { return alive.load(); }

    /** The finder with every device it returns wrapped. */
    static TargetDevice::Finder wrap (TargetDevice::Finder finder);

private:
    std::unique_ptr<TargetDevice> device;
    static std::atomic<int> alive;
};
