#pragma once

#include "ProgressReporter.h"
#include "StatusReporter.h"
#include "StatusTextHop.h"
#include "WizardPage.h"

#include <atomic>

/** Shown while the device is programmed: a status line and a progress bar.
    It has no Cancel: only the update worker ends its modal loop. */
class ProgramDevicePage : public WizardPage,
                          public StatusReporter,
                          public ProgressReporter,
                          private juce::Timer
{
public:
    ProgramDevicePage();
    ~ProgramDevicePage() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Any thread; returns once the status line shows text, or sooner when the
        calling thread is asked to exit. */
    void setStatusMessage (const juce::String& text) override;

    /** Any thread. A negative value shows the bar as busy without a figure;
        otherwise the fraction done, 0 to 1. */
    void setProgress (double value) override;

private:
    void timerCallback() override;

    // Written by the update worker. The bar reads only shownProgress, which
    // the message thread copies from here on a timer.
    std::atomic<double> progress { -1.0 };
    double shownProgress = -1.0;
    std::unique_ptr<juce::Label> statusLabel;
    std::unique_ptr<juce::ProgressBar> progressBar;
    std::unique_ptr<StatusTextHop> statusHop;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgramDevicePage)
};
