/*
 * Builds the confirmation page: a read-only summary box, a warning and an acknowledgement toggle.
 * The page listens to its own toggle and passes each click on as a change message; listeners read
 * the toggle's state themselves.
 */
#include "wizard/pages/ConfirmPage.h"
#include "wizard/PageStyle.h"

ConfirmPage::ConfirmPage()
    : WizardPage ("Confirm", "Confirm your choices"),
      summaryEditor (std::make_unique<juce::TextEditor>()),
      acknowledgeToggle (std::make_unique<juce::ToggleButton> (juce::String())),
      warningLabel (PageStyle::makeLabel ("WARNING: All user presets and settings may be erased!", true))
{
    addAndMakeVisible (summaryEditor.get());
    PageStyle::makeFixedText (*summaryEditor);

    addAndMakeVisible (warningLabel.get());

    addAndMakeVisible (acknowledgeToggle.get());
    acknowledgeToggle->setButtonText ("Yes, I realize my settings may be lost. I want to proceed.");
    acknowledgeToggle->addListener (this);

    setSize (400, 200);
}

ConfirmPage::~ConfirmPage() = default;

void ConfirmPage::resized()
{
    summaryEditor->setBounds (24, 16, 352, 48);
    warningLabel->setBounds (24, 88, 360, 24);
    acknowledgeToggle->setBounds (24, 144, 360, 24);
}

void ConfirmPage::buttonClicked (juce::Button* button)
{
    // A message is sent on every click, whether the click turned the toggle on or off.
    if (button == acknowledgeToggle.get())
        sendChangeMessage();
}
