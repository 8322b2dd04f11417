#pragma once

#include "wizard/WizardPage.h"

/** Lets the user choose between the latest revision newer than the device's
    and all revisions. Each click on either choice sends a change message. */
class SelectVersionFilterPage : public WizardPage,
                                public juce::Button::Listener
{
public:
    SelectVersionFilterPage();
    ~SelectVersionFilterPage() override;

    void resized() override;

    /** True: offer only the latest revision newer than the device's. */
    bool onlyLatestVersion() const;

    void buttonClicked (juce::Button*) override;

private:
    std::unique_ptr<juce::ToggleButton> makeChoice (const juce::String& tooltip, const juce::String& text);

    std::unique_ptr<juce::ToggleButton> latestVersionToggle;
    std::unique_ptr<juce::ToggleButton> allVersionsToggle;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SelectVersionFilterPage)
};
