#pragma once

#include "wizard/WizardPage.h"

/** The wizard frame: a caption line, a description line, the area of the shown
    page and four navigation buttons. It knows nothing of what the wizard does;
    a subclass gives the buttons their meaning through the four onWizard
    callbacks. The frame shows pages but never owns them. */
class WizardComponent : public juce::Component,
                        public juce::ChangeListener,
                        public juce::Button::Listener
{
public:
    /** Bits of a button mask. */
    enum WizardButtons
    {
        ButtonNext      = 1,
        ButtonBack      = 2,
        ButtonDone      = 4,
        ButtonStartOver = 8,
        AllButtons      = 15
    };

    WizardComponent();
    ~WizardComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Shows or hides each button whose bit is set in mask, in the order Next,
        Back, Done, Start Over; the others are left as they are. */
    void setButtonVisible (int mask, bool visible);
    void setButtonEnabled (int mask, bool enabled);

    /** Shows page in the page area, sized to it, and follows its caption and
        description from now on; the page shown before is hidden and no longer
        followed. */
    void setPage (WizardPage* page);
    WizardPage* getCurrentPage() const;

    /** The button of one bit of WizardButtons. */
    juce::TextButton& getButton (WizardButtons button) const;
    juce::String getCaptionText() const;
    juce::String getDescriptionText() const;

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void buttonClicked (juce::Button* button) override;

    virtual void onWizardNext()     {}
    virtual void onWizardBack()     {}
    virtual void onWizardDone()     {}
    virtual void onWizardRestart()  {}

private:
    std::unique_ptr<juce::TextButton> makeButton (const juce::String& text);
    void updateCoveredDoneButton();

    std::unique_ptr<juce::TextButton> doneButton;
    std::unique_ptr<juce::TextButton> nextButton;
    std::unique_ptr<juce::TextButton> backButton;
    std::unique_ptr<juce::Component> pageHost;
    std::unique_ptr<juce::Label> captionLabel;
    std::unique_ptr<juce::Label> descriptionLabel;
    std::unique_ptr<juce::TextButton> startOverButton;

    // Done lies under Next. What the caller asked for Done is kept here, and
    // Done is really shown only while Next is hidden, so that a covered Done
    // can take neither clicks nor the keyboard focus.
    bool doneWanted = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WizardComponent)
};
