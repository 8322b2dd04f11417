#pragma once

#include "wizard/WizardPage.h"

/** The first page: greets the user and says what to prepare. */
class WelcomePage : public WizardPage
{
public:
    WelcomePage();
    ~WelcomePage() override;

    void resized() override;

private:
    std::unique_ptr<juce::TextEditor> welcomeEditor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WelcomePage)
};
