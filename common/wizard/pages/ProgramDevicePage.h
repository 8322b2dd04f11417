#pragma once

#include "reporting/ProgressReporter.h"
#include "reporting/StatusReporter.h"
#include "wizard/LatestStatusPost.h"
#include "wizard/WizardPage.h"

/** Shown while the device is programmed: a status line and a progress bar.
    It has no Cancel: only the update worker ends its modal loop.

    The update reports after every block, so its reports never wait for the
    screen: the page shows the newest text and progress when it gets to them. */
class ProgramDevicePage : public WizardPage,
                          public StatusReporter,
                          public ProgressReporter
{
public:
    ProgramDevicePage();
    ~ProgramDevicePage() override;

    void resized() override;

    /** Any thread; returns at once. On the message thread the text shows at once. */
    void setStatusMessage (const juce::String& text) override;

    /** Any thread; returns at once. A negative value shows the bar as busy
        without a figure; otherwise the fraction done, 0 to 1. */
    void setProgress (double value) override;

private:
    void show (const LatestStatusPost::Values& values);

    double shownProgress = -1.0;   // message thread; the bar polls it
    std::unique_ptr<juce::Label> statusLabel;
    std::unique_ptr<juce::ProgressBar> progressBar;
    std::unique_ptr<LatestStatusPost> post;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgramDevicePage)
};
