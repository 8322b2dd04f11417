/*
 * Builds the scan page. Status text from worker threads passes through a StatusTextHop bound to
 * the label, and the Cancel button ends the page's modal loop with 0.
 */
#include "wizard/pages/ScanPage.h"
#include "wizard/PageStyle.h"

ScanPage::ScanPage()
    : WizardPage ("Downloading Update Information...", "Checking for available firmware updates")
{
    statusLabel = PageStyle::makeLabel ("label text");
    addAndMakeVisible (statusLabel.get());

    cancelButton = PageStyle::makeTextButton ("Cancel");
    addAndMakeVisible (cancelButton.get());
    cancelButton->addListener (this);

    // The hop is given the label itself. Because it is declared after the label, it is destroyed
    // before it.
    statusHop = std::make_unique<StatusTextHop> (*statusLabel);

    setSize (400, 200);
}

ScanPage::~ScanPage() = default;

void ScanPage::resized()
{
    statusLabel->setBounds (40, 64, 150, 24);
    cancelButton->setBounds (40, 120, 72, 32);
}

void ScanPage::setStatusMessage (const juce::String& text)
{
    statusHop->show (text);
}

void ScanPage::buttonClicked (juce::Button* button)
{
    if (button == cancelButton.get())
        exitModalState (0);
}
