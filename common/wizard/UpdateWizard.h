#pragma once

#include "device/TargetDevice.h"
#include "download/FileDownloader.h"
#include "wizard/pages/ConfirmPage.h"
#include "wizard/pages/DownloadImagePage.h"
#include "wizard/pages/PreUpdateInstructionsPage.h"
#include "wizard/pages/ProgramDevicePage.h"
#include "wizard/pages/ResultsPage.h"
#include "wizard/pages/ScanPage.h"
#include "wizard/pages/SelectDevicePage.h"
#include "wizard/pages/SelectUpdatePage.h"
#include "wizard/pages/SelectVersionFilterPage.h"
#include "wizard/pages/WelcomePage.h"
#include "wizard/WizardComponent.h"

/**
    The updater's whole procedure: which page is shown, what the buttons do,
    and the four long steps (fetching the catalogue, finding the devices,
    downloading the image, writing it into the device), each run by a worker
    thread while the controller waits in the page's modal loop.

    Every way the procedure ends is one of the Result values, shown on the
    results page.
*/
class UpdateWizard : public WizardComponent
{
public:
    enum Result
    {
        UpdateFailure = 0,
        UpdateSuccess = 1,
        IdentificationFailure = 2,
        UpToDateFailure = 3,
        ConnectionFailure = 4,
        InvalidTargetsFileFailure = 5,
        UserAbortedFailure = 6
    };

    /** Where the catalogue comes from and how devices are found. */
    struct Setup
    {
        /** Looked at first; when it exists, valid or not, the server is not asked. */
        juce::File localTargetsFile;

        /** Asked next, with "?nocache=" and the time appended. */
        juce::String remoteTargetsFileUrl;

        TargetDevice::Finder findDevices;

        /** How long a connection may stay silent before a download gives up. */
        int networkTimeoutMs = FileDownloader::defaultNetworkTimeoutMs;

        /** The file beside the program, the maker's server, the system's MIDI ports. */
        static Setup production();
    };

    /** The production setup. */
    UpdateWizard();
    explicit UpdateWizard (Setup setup);
    ~UpdateWizard() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    void onWizardNext() override;
    void onWizardBack() override;
    void onWizardDone() override;
    void onWizardRestart() override;

    /** Quits the application. While a download or the device scan runs, it is
        cancelled first; a running update is finished first, since a device cut
        off half-way through its flash may not start again. */
    void requestQuit();

    /** The catalogue locations in the order they are tried; the remote one
        carries the current time so that no cache answers for the server. */
    juce::StringArray getTargetsFileLocations() const;

    static constexpr const char* targetsFileShortName = "UpdateTargets.xml";

    /** The maker's catalogue on its update server (the server is a build setting). */
    static const char* const remoteTargetsFileUrl;

    static constexpr const char* scanDevicesCaption = "Scanning...";
    static constexpr const char* scanDevicesDescription = "Please wait while we look for connected devices";

    static constexpr const char* updateFailureCaption = "Update Failed";
    static constexpr const char* updateFailureDescription = "A failure occurred while updating the device's firmware";
    static constexpr const char* updateSuccessCaption = "Update Succeeded";
    static constexpr const char* updateSuccessDescription = "The update completed successfully";
    static constexpr const char* updateSuccessMessage = "Your device is now ready to use";
    static constexpr const char* identificationFailureCaption = "No Devices Were Found";
    static constexpr const char* identificationFailureDescription = "No supported devices were detected";
    static constexpr const char* identificationFailureMessage =
        "Please verify that a compatible device is:\n\t-Connected to your computer\n\t-Powered on\n\t-Not being used by another application";
    static constexpr const char* upToDateFailureCaption = "No Updates Were Found";
    static constexpr const char* upToDateFailureDescription = "Your device's firmware is already up to date";
    static constexpr const char* upToDateFailureMessage =
        "There are no updates available for your device at this time. Please check back periodically.";
    static constexpr const char* connectionFailureCaption = "Unable to Connect";
    static constexpr const char* connectionFailureDescription = "A server connection could not be established";
    static constexpr const char* connectionFailureMessage =
        "A connection to the remote server could not be established. The server may be temporarily "
        "unavailable or you may need to manually connect to the internet first.";
    static constexpr const char* invalidTargetsFileFailureCaption = "Invalid Targets File";
    static constexpr const char* invalidTargetsFileFailureDescription = "The downloaded targets file is corrupt or invalid";
    static constexpr const char* userAbortedFailureCaption = "Update Cancelled";
    static constexpr const char* userAbortedFailureDescription = "The update process was aborted";
    static constexpr const char* userAbortedFailureMessage = "";

private:
    void goToWelcome();
    void goToScan();
    void goToSelectDevice();
    void goToSelectVersionFilter();
    void goToSelectUpdate();
    void goToConfirm();
    void goToPreUpdateInstructions();
    void goToDownloadImage();
    void goToProgramDevice (std::unique_ptr<juce::MemoryBlock> image);
    void goToResults (Result result, const juce::String& text);

    void updateStateForSelectedDevice();
    bool updateStateForSelectedFilter();
    void updateStateForSelectedRevision();
    void updateStateForConfirmationStatus();
    void deleteDevices();

    /** Fetches the catalogue; null when the step ends on a result. */
    std::unique_ptr<UpdateTargetsInfo> downloadTargetsInfo (Result& result, juce::String& errorText);

    static constexpr int workerNotStarted = -1;

    /** Runs the page's modal loop while worker works, and returns once the
        worker has ended: the loop's value, or workerNotStarted. */
    int runWorker (WizardPage& page, juce::Thread& worker);
    bool isQuitting() const;

    const Setup setup;

    std::unique_ptr<WelcomePage> welcomePage;
    std::unique_ptr<ScanPage> scanPage;
    std::unique_ptr<SelectDevicePage> selectDevicePage;
    std::unique_ptr<SelectVersionFilterPage> selectVersionFilterPage;
    std::unique_ptr<SelectUpdatePage> selectUpdatePage;
    std::unique_ptr<ConfirmPage> confirmPage;
    std::unique_ptr<DownloadImagePage> downloadImagePage;
    std::unique_ptr<PreUpdateInstructionsPage> preUpdateInstructionsPage;
    std::unique_ptr<ProgramDevicePage> programDevicePage;
    std::unique_ptr<ResultsPage> resultsPage;

    std::unique_ptr<TargetDevice::DeviceList> devices;   // null when there are none
    TargetDevice* selectedDevice = nullptr;               // one of devices
    const RevisionInfo* selectedRevision = nullptr;       // in selectedDevice's own product copy
    juce::String catalogueLocation;                       // where the devices' catalogue came from

    WizardPage* busyPage = nullptr;                       // the page whose worker runs
    bool quitRequested = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateWizard)
};
