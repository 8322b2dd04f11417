#pragma once

#include "wizard/WizardPage.h"

/** Shows how the update ended. The controller sets the caption, the
    description and the message before it shows the page. */
class ResultsPage : public WizardPage
{
public:
    ResultsPage();
    ~ResultsPage() override;

    void resized() override;

    /** Read-only, but scrollable and selectable, so a long message can be copied. */
    const std::unique_ptr<juce::TextEditor> resultsEditor;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ResultsPage)
};
