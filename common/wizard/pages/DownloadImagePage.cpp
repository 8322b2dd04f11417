/*
 * Shows a download's status line, a progress bar and a Cancel button. Status text reaches the
 * label through statusHop, and Cancel ends the modal loop the page is running.
 */
#include "wizard/pages/DownloadImagePage.h"
#include "wizard/PageStyle.h"

DownloadImagePage::DownloadImagePage()
    : WizardPage ("Downloading File...", "The image file is being downloaded from the server")
{
    statusLabel = PageStyle::makeLabel ("[status]");
    addAndMakeVisible (statusLabel.get());

    // The bar holds a reference to progress and redraws from it, so the download reports by
    // changing progress, not the bar.
    progressBar = std::make_unique<juce::ProgressBar> (progress);
    addAndMakeVisible (progressBar.get());

    cancelButton = PageStyle::makeTextButton ("Cancel");
    addAndMakeVisible (cancelButton.get());
    cancelButton->addListener (this);

    statusHop = std::make_unique<StatusTextHop> (*statusLabel);

    setSize (400, 200);
}

DownloadImagePage::~DownloadImagePage() = default;

void DownloadImagePage::resized()
{
    statusLabel->setBounds (40, 64, 320, 24);
    progressBar->setBounds (40, 96, 320, 16);
    cancelButton->setBounds (40, 136, 72, 32);
}

void DownloadImagePage::setStatusMessage (const juce::String& text)
{
    statusHop->show (text);
}

void DownloadImagePage::buttonClicked (juce::Button* button)
{
    // This ends the page's modal loop with the value 0.
    if (button == cancelButton.get())
        exitModalState (0);
}
