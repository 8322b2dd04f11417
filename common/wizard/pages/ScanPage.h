#pragma once

#include "reporting/StatusReporter.h"
#include "wizard/StatusTextHop.h"
#include "wizard/WizardPage.h"

/** Shown while the catalogue is fetched and the devices are found: a status
    line and Cancel. The controller runs this page's modal loop while a worker
    runs; the worker ends it with 1, Cancel with 0. */
class ScanPage : public WizardPage,
                 public StatusReporter,
                 public juce::Button::Listener
{
public:
    ScanPage();
    ~ScanPage() override;

    void resized() override;

    /** Any thread; returns once the status line shows text, or sooner when the
        calling thread is asked to exit. */
    void setStatusMessage (const juce::String& text) override;

    void buttonClicked (juce::Button*) override;

private:
    std::unique_ptr<juce::Label> statusLabel;
    std::unique_ptr<juce::TextButton> cancelButton;
    std::unique_ptr<StatusTextHop> statusHop;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScanPage)
};
