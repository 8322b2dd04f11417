/*
 * Overrides the four navigation callbacks to append next, back, done or restart to calls, so a
 * test can compare the sequence joined.
 */
#pragma once

#include "wizard/WizardComponent.h"

/** Records which navigation callback each click reached. */
class RecordingWizard : public WizardComponent
{
public:
    juce::StringArray calls;

    void onWizardNext() override     { calls.add ("next"); }
    void onWizardBack() override     { calls.add ("back"); }
    void onWizardDone() override     { calls.add ("done"); }
    void onWizardRestart() override  { calls.add ("restart"); }
};
