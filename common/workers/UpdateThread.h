#pragma once

#include "device/TargetDevice.h"
#include "reporting/ProgressReporter.h"
#include "reporting/StatusReporter.h"
#include "workers/ModalLoopEnder.h"

#include <atomic>

/**
    Writes a firmware image into a device, then ends the page's modal loop.

    The update cannot be cancelled: a device stopped half-way through its
    flash may not start again. Asking the thread to exit changes nothing.
*/
class UpdateThread : public juce::Thread
{
public:
    enum Result
    {
        NoError = 0,        // the update completed
        CommFailure = 1,    // the device or the connection failed
        ImageFailure = 2    // the image file is malformed or truncated
    };

    /** Create on the message thread. The device and the stream must outlive the thread. */
    UpdateThread (TargetDevice& device,
                  juce::InputStream& stream,
                  juce::Component* page,
                  StatusReporter* statusReporter,
                  ProgressReporter* progressReporter);

    /** Waits for the update to end, however long it takes. */
    ~UpdateThread() override;

    void run() override;

    /** True once the update has ended, with or without an error; false when
        the thread never ran. Read after the thread has ended. */
    bool hasFinished() const noexcept    { return finished.load(); }

    int result = NoError;
    juce::String errorMessage;

private:
    const ModalLoopEnder modalComponent;
    StatusReporter* const statusReporter;
    ProgressReporter* const progressReporter;
    TargetDevice& device;
    juce::InputStream& imageStream;
    std::atomic<bool> finished { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateThread)
};
