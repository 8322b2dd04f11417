#pragma once

#include "wizard/WizardPage.h"

/** Lists the devices found and lets the user pick one. A new pick is
    announced by the page's change message. */
class SelectDevicePage : public WizardPage,
                         public juce::ComboBox::Listener
{
public:
    SelectDevicePage();
    ~SelectDevicePage() override;

    void resized() override;

    /** Replaces the names offered; a single name is selected at once. */
    void setDeviceNames (const juce::StringArray& names);

    /** Position of the selected name in the last names given, or -1. */
    int getSelectedDeviceIndex() const;

    void comboBoxChanged (juce::ComboBox*) override;

private:
    std::unique_ptr<juce::Label> deviceLabel;
    std::unique_ptr<juce::ComboBox> deviceCombo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SelectDevicePage)
};
