#pragma once

#include "wizard/WizardPage.h"

/** The user confirms the choice and acknowledges that settings may be lost.
    Each click on the acknowledgement sends a change message. */
class ConfirmPage : public WizardPage,
                    public juce::Button::Listener
{
public:
    ConfirmPage();
    ~ConfirmPage() override;

    void resized() override;

    void buttonClicked (juce::Button*) override;

    /** The controller writes the confirmation sentence here. */
    const std::unique_ptr<juce::TextEditor> summaryEditor;
    /** Next is allowed only while this is on. */
    const std::unique_ptr<juce::ToggleButton> acknowledgeToggle;

private:
    const std::unique_ptr<juce::Label> warningLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConfirmPage)
};
