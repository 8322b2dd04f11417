#include "workers/ScanForDevicesThread.h"

ScanForDevicesThread::ScanForDevicesThread (const UpdateTargetsInfo* catalogue,
                                            juce::Component* page,
                                            StatusReporter* reporter,
                                            TargetDevice::Finder finder)
    : juce::Thread ("Scan for devices"),
      modalComponent (page),
      statusReporter (reporter),
      targetsInfo (catalogue),
      findDevices (std::move (finder))
{
    jassert (targetsInfo != nullptr);
    jassert (findDevices != nullptr);
}

ScanForDevicesThread::~ScanForDevicesThread()
{
    // run() reads the catalogue and this object's members.
    stopThread (-1);
}

void ScanForDevicesThread::run()
{
    try
    {
        if (statusReporter != nullptr)
            statusReporter->setStatusMessage ("Identifying devices...");

        if (targetsInfo != nullptr && findDevices != nullptr)
            devices = findDevices (targetsInfo);
    }
    catch (...)
    {
        // Whatever went wrong, the wizard must not wait in the page for ever;
        // a scan that broke off found nothing it can vouch for.
        devices.reset();
    }

    modalComponent.endLoop (1);
}
