#pragma once

#include "wizard/WizardPage.h"

/** Shows a product's own instructions before its update. */
class PreUpdateInstructionsPage : public WizardPage
{
public:
    PreUpdateInstructionsPage();
    ~PreUpdateInstructionsPage() override;

    void resized() override;

    /** The controller writes the product's instructions here. */
    const std::unique_ptr<juce::TextEditor> instructionsEditor;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PreUpdateInstructionsPage)
};
