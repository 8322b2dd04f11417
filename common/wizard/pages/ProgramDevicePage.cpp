/*
 * Shows an update's status text and progress. Reports from any thread go through a
 * LatestStatusPost, whose callback passes them to show on this page. The progress bar reads
 * shownProgress by reference and is never told when it changes.
 */
#include "wizard/pages/ProgramDevicePage.h"
#include "wizard/PageStyle.h"

ProgramDevicePage::ProgramDevicePage()
    : WizardPage ("Updating...", "Please wait while your device's firmware is updated")
{
    statusLabel = PageStyle::makeLabel ("[status]");
    addAndMakeVisible (statusLabel.get());

    progressBar = std::make_unique<juce::ProgressBar> (shownProgress);
    addAndMakeVisible (progressBar.get());

    post = std::make_unique<LatestStatusPost> (*this, [this] (const LatestStatusPost::Values& values) { show (values); });

    setSize (400, 200);
}

ProgramDevicePage::~ProgramDevicePage() = default;

void ProgramDevicePage::resized()
{
    statusLabel->setBounds (40, 64, 304, 24);
    progressBar->setBounds (40, 96, 320, 16);
}

void ProgramDevicePage::setStatusMessage (const juce::String& text)
{
    post->postText (text);
}

void ProgramDevicePage::setProgress (double value)
{
    post->postProgress (value);
}

void ProgramDevicePage::show (const LatestStatusPost::Values& values)
{
    if (values.text.has_value())
        statusLabel->setText (*values.text, juce::dontSendNotification);

    // A field left empty keeps what the page already shows. New progress appears when the bar next
    // polls, because nothing here repaints it.
    if (values.progress.has_value())
        shownProgress = *values.progress;
}
