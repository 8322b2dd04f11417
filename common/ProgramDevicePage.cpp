/*
 * Shows the update's status line and progress bar while the update worker runs. setProgress only
 * stores into an atomic, and a 30 ms timer on the message thread copies that value into
 * shownProgress, the value the bar was built around.
 */
#include "ProgramDevicePage.h"
#include "PageStyle.h"

ProgramDevicePage::ProgramDevicePage()
    : WizardPage ("Updating...", "Please wait while your device's firmware is updated")
{
    statusLabel = PageStyle::makeLabel ("[status]");
    addAndMakeVisible (statusLabel.get());

    // The bar keeps a reference to shownProgress, a member that is destroyed after the bar.
    progressBar = std::make_unique<juce::ProgressBar> (shownProgress);
    addAndMakeVisible (progressBar.get());

    statusHop = std::make_unique<StatusTextHop> (*statusLabel);

    setSize (400, 200);
    startTimer (30);
}

ProgramDevicePage::~ProgramDevicePage()
{
    stopTimer();
}

void ProgramDevicePage::paint (juce::Graphics& g)
{
    PageStyle::paintBackground (g);
}

void ProgramDevicePage::resized()
{
    statusLabel->setBounds (40, 64, 304, 24);
    progressBar->setBounds (40, 96, 320, 16);
}

void ProgramDevicePage::setStatusMessage (const juce::String& text)
{
    statusHop->show (text);
}

void ProgramDevicePage::setProgress (double value)
{
    progress.store (value);
}

void ProgramDevicePage::timerCallback()
{
    shownProgress = progress.load();
}
