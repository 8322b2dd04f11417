/*
 * Holds one read-only text box for a product's instructions, which the controller fills through
 * the public instructionsEditor; the page itself only lays it out.
 */
#include "wizard/pages/PreUpdateInstructionsPage.h"
#include "wizard/PageStyle.h"

PreUpdateInstructionsPage::PreUpdateInstructionsPage()
    : WizardPage ("Prepare to Update", "Please follow these instructions before continuing"),
      instructionsEditor (std::make_unique<juce::TextEditor>())
{
    addAndMakeVisible (instructionsEditor.get());
    PageStyle::makeFixedText (*instructionsEditor);

    setSize (400, 200);
}

PreUpdateInstructionsPage::~PreUpdateInstructionsPage() = default;

void PreUpdateInstructionsPage::resized()
{
    instructionsEditor->setBounds (40, 48, 312, 120);
}
