/*
 * Forwards every device call to the wrapped device and keeps a shared atomic count of live
 * wrappers. Construction adds one and destruction takes one away. wrap turns a finder into one
 * whose devices come back wrapped, so a test can compare numAlive before and after a run to see
 * that the wizard deleted what it was given.
 */
#include "updater/wizard/TrackedDevice.h"

std::atomic<int> TrackedDevice::alive { 0 };

// Reads productInfo from wrapped before it is moved into device, since the base is initialised
// first; wrapped must not be null.
TrackedDevice::TrackedDevice (std::unique_ptr<TargetDevice> wrapped)
    : TargetDevice (wrapped->productInfo),
      device (std::move (wrapped))
{
    ++alive;
}

TrackedDevice::~TrackedDevice()
{
    --alive;
}

const juce::String& TrackedDevice::getCurrentVersion() const                           { return device->getCurrentVersion(); }
int TrackedDevice::compareVersions (const juce::String& a, const juce::String& b) const { return device->compareVersions (a, b); }
const juce::String& TrackedDevice::getUserDeviceName() const                           { return device->getUserDeviceName(); }
bool TrackedDevice::isInUpdateMode() const                                             { return device->isInUpdateMode(); }

void TrackedDevice::updateFirmware (juce::InputStream& image, StatusReporter* status, ProgressReporter* progress)
{
    device->updateFirmware (image, status, progress);
}

TargetDevice::Finder TrackedDevice::wrap (TargetDevice::Finder finder)
{
    return [finder] (const UpdateTargetsInfo* catalogue)
    {
        auto found = finder (catalogue);

        // A null list passes through as null, unwrapped.
        if (found == nullptr)
            return found;

        auto tracked = std::make_unique<TargetDevice::DeviceList>();

        // Takes from the front so the wrapped list keeps the finder's order; removeAndReturn hands
        // each device over without deleting it.
        while (! found->isEmpty())
            tracked->add (new TrackedDevice (std::unique_ptr<TargetDevice> (found->removeAndReturn (0))));

        return tracked;
    };
}
