/*
 * Runs the update wizard as a chain of pages: welcome, a scan that downloads the catalogue and
 * then looks for devices, device choice, version filter, revision choice, confirmation, optional
 * pre-update instructions, image download, programming and results. Each goTo method sets the
 * buttons and the page. The long steps run a worker under runWorker, which holds a modal loop on
 * the page until the worker or a cancel ends it and then waits for the thread. devices owns what
 * was found, while selectedDevice and selectedRevision point into it, so deleteDevices clears the
 * pointers first.
 */
#include "wizard/UpdateWizard.h"
#include "wizard/EditorText.h"
#include "workers/DownloadImageThread.h"
#include "workers/ScanForDevicesThread.h"
#include "workers/TargetsInfoDownloadThread.h"
#include "workers/UpdateThread.h"

#include <utility>

#ifndef FERNWISE_UPDATE_SERVER
 #error "FERNWISE_UPDATE_SERVER (scheme and host of the update server) must be set by the build"
#endif

// The URL is joined at compile time from the server that the build sets and a fixed path.
const char* const UpdateWizard::remoteTargetsFileUrl = FERNWISE_UPDATE_SERVER "/updater/common/config/UpdateTargets.xml";

UpdateWizard::Setup UpdateWizard::Setup::production()
{
    // The local catalogue is looked for in the folder of the running program.
    const auto programFolder = juce::File::getSpecialLocation (juce::File::currentApplicationFile).getParentDirectory();

    Setup s;
    s.localTargetsFile = juce::File (programFolder.getFullPathName() + juce::File::getSeparatorString() + targetsFileShortName);
    s.remoteTargetsFileUrl = UpdateWizard::remoteTargetsFileUrl;
    // Setup lets findDevices be replaced; this one passes the catalogue on to
    // TargetDevice::findDevices.
    s.findDevices = [] (const UpdateTargetsInfo* catalogue) { return TargetDevice::findDevices (catalogue); };
    return s;
}

UpdateWizard::UpdateWizard()
    : UpdateWizard (Setup::production())
{
}

UpdateWizard::UpdateWizard (Setup wizardSetup)
    : setup (std::move (wizardSetup))
{
    // All pages exist before goToWelcome runs, which shows one of them and, through deleteDevices,
    // empties selectUpdatePage's list.
    welcomePage = std::make_unique<WelcomePage>();
    scanPage = std::make_unique<ScanPage>();
    selectDevicePage = std::make_unique<SelectDevicePage>();
    selectVersionFilterPage = std::make_unique<SelectVersionFilterPage>();
    selectUpdatePage = std::make_unique<SelectUpdatePage>();
    confirmPage = std::make_unique<ConfirmPage>();
    downloadImagePage = std::make_unique<DownloadImagePage>();
    preUpdateInstructionsPage = std::make_unique<PreUpdateInstructionsPage>();
    programDevicePage = std::make_unique<ProgramDevicePage>();
    resultsPage = std::make_unique<ResultsPage>();

    goToWelcome();
    setSize (400, 272);
}

UpdateWizard::~UpdateWizard()
{
    // Each device is deleted here by deleteDevices, which first clears the selections that point
    // into them.
    deleteDevices();
}

void UpdateWizard::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff313131));
    g.setColour (juce::Colour (0xff4c4c62));
    g.fillRect (0, 61, 400, 202);
}

void UpdateWizard::resized()
{
    // The frame laid its controls out for 400 by 300 when it was built, and
    // that layout stays whatever size the window gives the wizard.
}

void UpdateWizard::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // The base class handles the change first; only a change sent by the current page then updates
    // the selection state and the Next button.
    WizardComponent::changeListenerCallback (source);

    auto* current = getCurrentPage();

    // The page is converted to its ChangeBroadcaster base so that the comparison uses the same
    // address the broadcaster passed in.
    if (current == nullptr || source != static_cast<juce::ChangeBroadcaster*> (current))
        return;

    if (current == selectDevicePage.get())
        updateStateForSelectedDevice();
    else if (current == selectUpdatePage.get())
        updateStateForSelectedRevision();
    else if (current == confirmPage.get())
        updateStateForConfirmationStatus();
}

//==============================================================================
void UpdateWizard::onWizardNext()
{
    // A step that starts a worker (goToScan, goToDownloadImage and the programming it leads to)
    // runs to its end inside this call.
    auto* current = getCurrentPage();

    if (current == welcomePage.get())
    {
        goToScan();
    }
    else if (current == selectDevicePage.get())
    {
        // Next does nothing until a device is chosen, whatever the button's state.
        if (selectedDevice != nullptr)
            goToSelectVersionFilter();
    }
    else if (current == selectVersionFilterPage.get())
    {
        goToSelectUpdate();
    }
    else if (current == selectUpdatePage.get())
    {
        if (selectedRevision != nullptr)
            goToConfirm();
    }
    else if (current == confirmPage.get())
    {
        // The acknowledgement and the device are both checked again here instead of relying on the
        // button state.
        if (confirmPage->acknowledgeToggle->getToggleState() && selectedDevice != nullptr)
        {
            // Only a product with pre-update instructions shows that page before the download.
            if (selectedDevice->productInfo.SpecialPreInstructions.isNotEmpty())
                goToPreUpdateInstructions();
            else
                goToDownloadImage();
        }
    }
    else if (current == preUpdateInstructionsPage.get())
    {
        goToDownloadImage();
    }

    // A quit asked for during a step waited for the step to end.
    if (quitRequested)
        juce::JUCEApplication::quit();
}

void UpdateWizard::onWizardBack()
{
    // Back from the welcome, scan, download, programming and results pages does nothing here.
    auto* current = getCurrentPage();

    if (current == selectDevicePage.get())
        goToWelcome();
    else if (current == selectVersionFilterPage.get())
        goToSelectDevice();
    else if (current == selectUpdatePage.get())
        goToSelectVersionFilter();
    else if (current == confirmPage.get())
        goToSelectUpdate();
    else if (current == preUpdateInstructionsPage.get())
        goToConfirm();
}

void UpdateWizard::onWizardDone()
{
    juce::JUCEApplication::quit();
}

void UpdateWizard::onWizardRestart()
{
    goToWelcome();
}

void UpdateWizard::requestQuit()
{
    // With no step running, the program can quit at once.
    if (busyPage == nullptr)
    {
        juce::JUCEApplication::quit();
        return;
    }

    // The step's own end quits (onWizardNext); until then the message loop
    // runs on, so the window stays alive and keeps showing the progress.
    quitRequested = true;

    // The programming page is left modal, so programming goes on until its worker ends the loop;
    // other steps are ended here.
    if (busyPage != programDevicePage.get())
        busyPage->exitModalState (0);   // as the page's Cancel does
}

juce::StringArray UpdateWizard::getTargetsFileLocations() const
{
    // A fresh time stamp in the query makes each remote request's URL different, so caches do not
    // answer with an older catalogue.
    const auto now = juce::Time::getCurrentTime().toString (true, true, true, false);

    return { setup.localTargetsFile.getFullPathName(),
             setup.remoteTargetsFileUrl + "?nocache=" + juce::URL::addEscapeChars (now, true) };
}

//==============================================================================
bool UpdateWizard::isQuitting() const
{
    // hasStopMessageBeenSent also covers a quit that started somewhere other than requestQuit.
    return quitRequested || juce::MessageManager::getInstance()->hasStopMessageBeenSent();
}

int UpdateWizard::runWorker (WizardPage& page, juce::Thread& worker)
{
    // Nothing new starts once the program is on its way out.
    if (isQuitting())
        return workerNotStarted;

    // busyPage names the running step for requestQuit and goes back to its earlier value when this
    // returns.
    const juce::ScopedValueSetter<WizardPage*> busy (busyPage, &page);

    // Modal first, so that a worker that is done at once still ends the loop.
    page.enterModalState (true);

    // If the thread cannot start, no loop will end the modal state, so it is ended here.
    if (! worker.startThread())
    {
        page.exitModalState (0);
        return workerNotStarted;
    }

    // The worker or a cancel ends this loop; callers treat only a result of 1 as the worker's
    // success.
    const auto loopResult = page.runModalLoop();

    // A quit ends the loop but leaves the page modal.
    if (page.isCurrentlyModal (false))
        page.exitModalState (0);

    // The worker may be in the middle of a download, a port pair or a status
    // text. It is asked to exit and waited for, never killed; messages go on
    // being dispatched, so a status text it waits to see can still be shown.
    worker.signalThreadShouldExit();

    // Waiting 5 ms at a time, with 10 ms of message dispatch in between, keeps the message thread
    // running while the worker finishes.
    while (! worker.waitForThreadToExit (5))
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    return loopResult;
}

//==============================================================================
void UpdateWizard::goToWelcome()
{
    // Starting over drops the devices from any earlier scan.
    deleteDevices();
    setButtonVisible (ButtonStartOver, false);
    setButtonVisible (ButtonNext, true);
    setButtonEnabled (ButtonBack, false);
    setButtonEnabled (ButtonNext, true);
    setPage (welcomePage.get());
}

std::unique_ptr<UpdateTargetsInfo> UpdateWizard::downloadTargetsInfo (Result& result, juce::String& errorText)
{
    // The scan page is handed to the worker twice, once for each reporting role its constructor
    // takes.
    TargetsInfoDownloadThread worker (getTargetsFileLocations(), scanPage.get(), scanPage.get());
    worker.setNetworkTimeout (setup.networkTimeoutMs);

    // Any other loop result, whether from a cancel, a quit or a worker that never started, counts
    // as the user aborting.
    if (runWorker (*scanPage, worker) != 1)
    {
        result = UserAbortedFailure;
        return nullptr;
    }

    // Kept for the image download, which passes it to DownloadImageThread along with the image
    // URL.
    catalogueLocation = worker.catalogueLocation;

    if (worker.targetsInfo != nullptr)
        return std::move (worker.targetsInfo);

    // Without a catalogue, a worker status of InvalidFile means a bad file; every other status
    // means a connection failure.
    result = worker.status == TargetsInfoDownloadThread::InvalidFile ? InvalidTargetsFileFailure
                                                                     : ConnectionFailure;
    errorText = worker.errorMessage;
    return nullptr;
}

void UpdateWizard::goToScan()
{
    setButtonEnabled (AllButtons, false);
    scanPage->setCaption ("Downloading Update Information...");
    scanPage->setDescription ("Checking for available firmware updates");
    setPage (scanPage.get());
    juce::String errorText;
    juce::MouseCursor::showWaitCursor();

    // Each failing path below sets result again; this value only stands when downloadTargetsInfo
    // returns nothing.
    auto result = UserAbortedFailure;
    auto targetsInfo = downloadTargetsInfo (result, errorText);

    if (targetsInfo != nullptr)
    {
        std::unique_ptr<TargetDevice::DeviceList> found;
        int loopResult = 0;

        {
            // The worker lives in its own scope, so it is destroyed before the catalogue it reads
            // is reset.
            ScanForDevicesThread worker (targetsInfo.get(), scanPage.get(), scanPage.get(), setup.findDevices);
            scanPage->setCaption (scanDevicesCaption);
            scanPage->setDescription (scanDevicesDescription);
            loopResult = runWorker (*scanPage, worker);
            found = std::move (worker.devices);
        }

        // The scan has ended, so nothing reads the catalogue any more; the
        // devices keep copies of their products.
        targetsInfo.reset();

        if (loopResult != 1)
        {
            result = UserAbortedFailure;   // what a cancelled scan found goes with found
        }
        else if (found == nullptr || found->isEmpty())
        {
            // A scan that completed but found nothing ends on the identification failure page.
            result = IdentificationFailure;
        }
        else
        {
            // Earlier devices and the selections that point into them go before the new list takes
            // their place.
            deleteDevices();
            devices = std::move (found);

            juce::StringArray names;

            // Names are added in list order, so the page's index matches the index that
            // updateStateForSelectedDevice uses.
            for (auto* device : *devices)
                names.add (device->getDescription());

            selectDevicePage->setDeviceNames (names);
            // This path returns before the shared hide below, so the wait cursor is hidden here.
            juce::MouseCursor::hideWaitCursor();
            goToSelectDevice();
            return;
        }
    }

    juce::MouseCursor::hideWaitCursor();
    setButtonEnabled (AllButtons, true);
    goToResults (result, errorText);
}

void UpdateWizard::goToSelectDevice()
{
    setButtonEnabled (AllButtons, true);
    setPage (selectDevicePage.get());
    updateStateForSelectedDevice();
}

void UpdateWizard::updateStateForSelectedDevice()
{
    const auto index = selectDevicePage->getSelectedDeviceIndex();

    // OwnedArray answers null for an index out of range.
    selectedDevice = (devices != nullptr && index >= 0) ? (*devices)[index] : nullptr;
    setButtonEnabled (ButtonNext, selectedDevice != nullptr);
}

void UpdateWizard::goToSelectVersionFilter()
{
    setButtonEnabled (AllButtons, true);
    setPage (selectVersionFilterPage.get());
}

void UpdateWizard::goToSelectUpdate()
{
    setButtonEnabled (AllButtons, true);
    setPage (selectUpdatePage.get());

    // With no device, or with no newer revision under the only-latest filter, the wizard ends on
    // the up-to-date page.
    if (updateStateForSelectedFilter())
        updateStateForSelectedRevision();
    else
        goToResults (UpToDateFailure, {});
}

bool UpdateWizard::updateStateForSelectedFilter()
{
    if (selectedDevice == nullptr)
        return false;

    // Only-latest gives a one-item list holding what getLatestNewerRevision returns; otherwise the
    // product's whole Revisions list is given unfiltered.
    if (selectVersionFilterPage->onlyLatestVersion())
    {
        const auto* latest = selectedDevice->getLatestNewerRevision();

        if (latest == nullptr)
            return false;

        SelectUpdatePage::RevisionList onlyLatest;
        onlyLatest.add (latest);
        selectUpdatePage->setRevisionList (onlyLatest);
        return true;
    }

    selectUpdatePage->setRevisionList (selectedDevice->productInfo.Revisions);
    return true;
}

void UpdateWizard::updateStateForSelectedRevision()
{
    selectedRevision = selectUpdatePage->getSelectedRevision();
    // Next is enabled only while the page has a revision selected.
    setButtonEnabled (ButtonNext, selectedRevision != nullptr);
}

void UpdateWizard::goToConfirm()
{
    if (selectedDevice == nullptr || selectedRevision == nullptr)
        return;

    setButtonEnabled (AllButtons, true);
    // The summary goes through EditorText::shown because it carries device and catalogue text of
    // any length.
    confirmPage->summaryEditor->setText (EditorText::shown ("Are you sure you want to update the device: "
                                                               + selectedDevice->getDescription()
                                                               + " to firmware version " + selectedRevision->Version + "?"),
                                         true);
    setPage (confirmPage.get());
    updateStateForConfirmationStatus();
}

void UpdateWizard::updateStateForConfirmationStatus()
{
    setButtonEnabled (ButtonNext, confirmPage->acknowledgeToggle->getToggleState());
}

void UpdateWizard::goToPreUpdateInstructions()
{
    setButtonEnabled (AllButtons, true);
    preUpdateInstructionsPage->instructionsEditor->setText (EditorText::shown (selectedDevice->productInfo.SpecialPreInstructions),
                                                            false);
    setPage (preUpdateInstructionsPage.get());
}

void UpdateWizard::goToDownloadImage()
{
    if (selectedDevice == nullptr || selectedRevision == nullptr)
        return;

    setButtonEnabled (AllButtons, false);
    setPage (downloadImagePage.get());
    juce::MouseCursor::showWaitCursor();

    std::unique_ptr<juce::MemoryBlock> image;
    juce::String refusal;
    int loopResult = 0;

    {
        // The worker lives in its own scope; its image and refusal are moved out before it is
        // destroyed.
        DownloadImageThread worker (selectedRevision->ImageUrl, catalogueLocation,
                                    downloadImagePage.get(), downloadImagePage.get());
        worker.setNetworkTimeout (setup.networkTimeoutMs);
        loopResult = runWorker (*downloadImagePage, worker);
        image = std::move (worker.imageData);
        refusal = worker.refusal;
    }

    if (loopResult != 1)
        goToResults (UserAbortedFailure, {});   // an image that came with the Cancel goes with image
    else if (refusal.isNotEmpty())
        goToResults (InvalidTargetsFileFailure, refusal);   // the catalogue named what it may not
    else if (image != nullptr)
        goToProgramDevice (std::move (image));
    else
        goToResults (ConnectionFailure, {});
}

void UpdateWizard::goToProgramDevice (std::unique_ptr<juce::MemoryBlock> image)
{
    jassert (image != nullptr && selectedDevice != nullptr);

    setButtonEnabled (AllButtons, false);
    setPage (programDevicePage.get());
    juce::MouseCursor::showWaitCursor();

    // The update reads the downloaded block in place; the block is freed when
    // this returns, after runWorker has seen the worker end.
    juce::MemoryInputStream stream (image->getData(), image->getSize(), false);
    UpdateThread worker (*selectedDevice, stream, programDevicePage.get(), programDevicePage.get(), programDevicePage.get());
    // The loop result is not used here; the worker's hasFinished and result decide the outcome.
    runWorker (*programDevicePage, worker);

    // An unfinished worker counts as the user's abort while quitting, and otherwise as an update
    // failure described by a default CommException's text.
    if (! worker.hasFinished())
        goToResults (isQuitting() ? UserAbortedFailure : UpdateFailure,
                     isQuitting() ? juce::String() : juce::String (CommException().what()));
    else if (worker.result == UpdateThread::NoError)
        goToResults (UpdateSuccess, {});
    else
        goToResults (UpdateFailure, worker.errorMessage);
}

void UpdateWizard::goToResults (Result result, const juce::String& text)
{
    juce::String caption, description, message;

    // Each result sets a fixed caption and description; only UpdateFailure and
    // InvalidTargetsFileFailure show the caller's text, and UpdateSuccess shows the revision's
    // post-update instructions when it has any.
    switch (result)
    {
        case UpdateFailure:
            caption = updateFailureCaption;
            description = updateFailureDescription;
            message = text;
            break;

        case UpdateSuccess:
            caption = updateSuccessCaption;
            description = updateSuccessDescription;
            message = (selectedRevision != nullptr && selectedRevision->SpecialPostInstructions.isNotEmpty())
                          ? selectedRevision->SpecialPostInstructions
                          : juce::String (updateSuccessMessage);
            break;

        case IdentificationFailure:
            caption = identificationFailureCaption;
            description = identificationFailureDescription;
            message = identificationFailureMessage;
            break;

        case UpToDateFailure:
            caption = upToDateFailureCaption;
            description = upToDateFailureDescription;
            message = upToDateFailureMessage;
            break;

        case ConnectionFailure:
            caption = connectionFailureCaption;
            description = connectionFailureDescription;
            message = connectionFailureMessage;
            break;

        case InvalidTargetsFileFailure:
            caption = invalidTargetsFileFailureCaption;
            description = invalidTargetsFileFailureDescription;
            message = text;
            break;

        case UserAbortedFailure:
            caption = userAbortedFailureCaption;
            description = userAbortedFailureDescription;
            message = userAbortedFailureMessage;
            break;
    }

    resultsPage->setCaption (caption);
    resultsPage->setDescription (description);
    // Every message goes through EditorText::shown, since catalogue and error texts can be of any
    // length.
    resultsPage->resultsEditor->setText (EditorText::shown (message), true);
    setButtonEnabled (ButtonDone, true);
    setButtonEnabled (ButtonBack, false);
    setButtonEnabled (ButtonStartOver, true);
    setButtonVisible (ButtonNext, false);
    setPage (resultsPage.get());
    juce::MouseCursor::hideWaitCursor();

    // After a success only Done is offered.
    if (result != UpdateSuccess)
        setButtonVisible (ButtonStartOver, true);
}

void UpdateWizard::deleteDevices()
{
    // The revision page and the selections point into the devices.
    selectedRevision = nullptr;
    selectedDevice = nullptr;

    // The revision list is emptied first, so the page holds no pointer to a revision about to be
    // deleted.
    if (selectUpdatePage != nullptr)
        selectUpdatePage->setRevisionList ({});

    if (devices == nullptr)
        return;

    // In the order they were found, each taken out of its slot before it is
    // deleted; emptying the slots in place moves no other device.
    for (auto& device : *devices)
        delete std::exchange (device, nullptr);

    // Resetting the emptied list leaves devices null, which updateStateForSelectedDevice takes as
    // no device chosen.
    devices.reset();
}
