#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** One page of a wizard: a component with its own caption and description.
    It tells whoever shows it (the frame) and the controller of every change by
    a change message whose source is the page itself. */
class WizardPage : public juce::Component,
                   public juce::ChangeBroadcaster
{
public:
    WizardPage (juce::String caption, juce::String description);
    ~WizardPage() override;

    /** Every page has the same dark background. */
    void paint (juce::Graphics&) override;
    void resized() override;

    /** Stores the text, then announces the change. */
    void setCaption (juce::String text);
    void setDescription (juce::String text);

    juce::String caption;
    juce::String description;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WizardPage)
};
