/*
 * Builds the filter page from two radio toggles that share group 1, so checking one unchecks the
 * other. The latest-version choice starts checked, and the answer is read from that toggle alone.
 */
#include "wizard/pages/SelectVersionFilterPage.h"

SelectVersionFilterPage::SelectVersionFilterPage()
    : WizardPage ("Version Filtering", "Select a version filtering method")
{
    latestVersionToggle = makeChoice ("Check this to have the updater check the web only for firmware "
                                      "versions that are newer than the version in your device",
                                      "Only show the latest version newer than mine (recommended)");

    allVersionsToggle = makeChoice ("Check this to have the updater show all versions of firmware "
                                    "that are available for your device",
                                    "Show all available versions");

    // This is set without notification, so construction sends no change message. Through the radio
    // group, the all-versions toggle starts unchecked.
    latestVersionToggle->setToggleState (true, juce::dontSendNotification);

    setSize (400, 200);
}

SelectVersionFilterPage::~SelectVersionFilterPage() = default;

std::unique_ptr<juce::ToggleButton> SelectVersionFilterPage::makeChoice (const juce::String& tooltip,
                                                                         const juce::String& text)
{
    auto toggle = std::make_unique<juce::ToggleButton> (juce::String());
    addAndMakeVisible (toggle.get());
    toggle->setTooltip (tooltip);
    toggle->setButtonText (text);
    toggle->setRadioGroupId (1);
    toggle->addListener (this);
    return toggle;
}

void SelectVersionFilterPage::resized()
{
    latestVersionToggle->setBounds (16, 64, 376, 24);
    allVersionsToggle->setBounds (16, 88, 272, 24);
}

bool SelectVersionFilterPage::onlyLatestVersion() const
{
    // The all-versions toggle needs no reading: in the radio group it is checked exactly when this
    // one is not.
    return latestVersionToggle->getToggleState();
}

void SelectVersionFilterPage::buttonClicked (juce::Button* button)
{
    // A click on the toggle that is already checked also sends a message, even though the answer
    // has not changed.
    if (button == latestVersionToggle.get() || button == allVersionsToggle.get())
        sendChangeMessage();
}
