/*
 * Builds the device page: a combo box of device names whose item ids are their positions plus one.
 * A selected index therefore maps straight back to the names last given, and each change of
 * selection is passed on as the page's change message.
 */
#include "wizard/pages/SelectDevicePage.h"
#include "wizard/PageStyle.h"

SelectDevicePage::SelectDevicePage()
    : WizardPage ("Found Devices", "Select a device to be updated")
{
    deviceLabel = PageStyle::makeLabel ("Select a device");
    addAndMakeVisible (deviceLabel.get());

    deviceCombo = PageStyle::makeChoiceBox();
    addAndMakeVisible (deviceCombo.get());
    deviceCombo->addListener (this);

    setSize (400, 200);
}

SelectDevicePage::~SelectDevicePage() = default;

void SelectDevicePage::resized()
{
    deviceLabel->setBounds (40, 64, 104, 24);
    deviceCombo->setBounds (144, 64, 224, 24);
}

void SelectDevicePage::setDeviceNames (const juce::StringArray& names)
{
    deviceCombo->clear (juce::sendNotificationAsync);

    // Ids start at 1 because a ComboBox uses 0 for no selection. For names {"A", "B"} the ids are
    // 1 and 2, and picking "B" gives index 1.
    for (int i = 0; i < names.size(); ++i)
        deviceCombo->addItem (names[i], i + 1);

    if (deviceCombo->getNumItems() == 1)
        deviceCombo->setSelectedItemIndex (0, juce::sendNotificationAsync);
}

int SelectDevicePage::getSelectedDeviceIndex() const
{
    return deviceCombo->getSelectedItemIndex();
}

void SelectDevicePage::comboBoxChanged (juce::ComboBox* box)
{
    if (box == deviceCombo.get())
        sendChangeMessage();
}
