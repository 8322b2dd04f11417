/*
 * Builds and lays out the frame's buttons, labels and page host, and turns button clicks into the
 * subclass's onWizard callbacks. The shown page is simply the page host's first child: setPage
 * puts it there, and getCurrentPage reads it back. The frame listens to that page's change
 * messages and copies its caption and description into the labels; setPage moves this listening
 * from the old page to the new one. Done and Next share one spot, so doneWanted and
 * updateCoveredDoneButton keep Done hidden whenever Next is visible.
 */
#include "wizard/WizardComponent.h"

WizardComponent::WizardComponent()
{
    doneButton = makeButton ("Done");

    nextButton = makeButton ("Next >");
    // Back is given 1 and Next 2, so keyboard traversal reaches Back before Next.
    nextButton->setExplicitFocusOrder (2);

    backButton = makeButton ("< Back");
    backButton->setExplicitFocusOrder (1);

    pageHost = std::make_unique<juce::Component>();
    addAndMakeVisible (pageHost.get());

    captionLabel = std::make_unique<juce::Label> (juce::String(), "Caption");
    addAndMakeVisible (captionLabel.get());
    captionLabel->setFont (juce::Font (27.3f, juce::Font::plain));
    captionLabel->setJustificationType (juce::Justification::centredLeft);
    captionLabel->setEditable (false, false, false);

    descriptionLabel = std::make_unique<juce::Label> (juce::String(), "Description");
    addAndMakeVisible (descriptionLabel.get());
    descriptionLabel->setFont (juce::Font (15.0f, juce::Font::plain));
    descriptionLabel->setJustificationType (juce::Justification::topLeft);
    descriptionLabel->setEditable (false, false, false);

    startOverButton = makeButton ("<< Start Over");

    // Start Over starts hidden. Since doneWanted starts true and Next is visible, Done also starts
    // hidden.
    setButtonVisible (ButtonStartOver, false);
    updateCoveredDoneButton();

    // Sizing comes last because resized() uses every child, and all of them must exist by then.
    setSize (400, 300);
}

WizardComponent::~WizardComponent()
{
    // The pages outlive the frame only when their owner deletes them later;
    // they must not keep calling a frame that is gone.
    if (auto* page = getCurrentPage())
        page->removeChangeListener (this);
}

std::unique_ptr<juce::TextButton> WizardComponent::makeButton (const juce::String& text)
{
    auto button = std::make_unique<juce::TextButton> (juce::String(), juce::String());
    addAndMakeVisible (button.get());
    button->setButtonText (text);
    // The frame listens to each of its own buttons; buttonClicked tells them apart by pointer.
    button->addListener (this);
    return button;
}

void WizardComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff6d6d6d));
}

void WizardComponent::resized()
{
    const int w = getWidth();
    const int h = getHeight();

    // Done and Next get the same bounds. Only one is ever visible there. With a 400 by 300 frame,
    // both sit at x 293, y 270, and Back sits at x 189.
    doneButton->setBounds (w - 107, h - 30, 88, 24);
    nextButton->setBounds (w - 107, h - 30, 88, 24);
    backButton->setBounds (w - 211, h - 30, 88, 24);
    // The host fills everything from y 62 down to 38 pixels above the bottom. At a height of 300
    // it is 200 tall, leaving room for the button row at h - 30.
    pageHost->setBounds (0, 62, w, h - 100);
    captionLabel->setBounds (16, 4, w - 19, 32);
    descriptionLabel->setBounds (16, 36, w - 19, 20);
    startOverButton->setBounds (w - 384, h - 30, 104, 24);
}

void WizardComponent::setButtonVisible (int mask, bool visible)
{
    if ((mask & ButtonNext) != 0)
        nextButton->setVisible (visible);

    if ((mask & ButtonBack) != 0)
        backButton->setVisible (visible);

    // Done is not shown or hidden here; only the wish is stored, and updateCoveredDoneButton below
    // decides.
    if ((mask & ButtonDone) != 0)
        doneWanted = visible;

    if ((mask & ButtonStartOver) != 0)
        startOverButton->setVisible (visible);

    // This runs for any mask because a change to Next alone also changes Done. For example, hiding
    // Next while doneWanted is true makes Done appear.
    updateCoveredDoneButton();
}

void WizardComponent::setButtonEnabled (int mask, bool enabled)
{
    if ((mask & ButtonNext) != 0)
        nextButton->setEnabled (enabled);

    if ((mask & ButtonBack) != 0)
        backButton->setEnabled (enabled);

    // Enabling acts on the real Done button even while it is covered, so the state is already
    // right when it shows.
    if ((mask & ButtonDone) != 0)
        doneButton->setEnabled (enabled);

    if ((mask & ButtonStartOver) != 0)
        startOverButton->setEnabled (enabled);
}

void WizardComponent::updateCoveredDoneButton()
{
    // Hiding also takes the keyboard focus away, so a Done that had the focus
    // on the last page cannot be pressed by a key once Next covers it again.
    doneButton->setVisible (doneWanted && ! nextButton->isVisible());
}

void WizardComponent::setPage (WizardPage* page)
{
    jassert (page != nullptr);

    // Debug builds assert on a null page. Release builds ignore it and keep the current page.
    if (page == nullptr)
        return;

    // Taken before the host is cleared, because afterwards getCurrentPage would return the new
    // page.
    auto* old = getCurrentPage();

    // The page is fitted to the host, overriding the size it set for itself.
    page->setBounds (0, 0, pageHost->getWidth(), pageHost->getHeight());
    // This only detaches the children; the pages are not deleted, because the frame does not own
    // them.
    pageHost->removeAllChildren();
    pageHost->addAndMakeVisible (page);
    page->addChangeListener (this);

    // The text is copied now, because later changes arrive only through change messages.
    captionLabel->setText (page->caption, juce::dontSendNotification);
    descriptionLabel->setText (page->description, juce::dontSendNotification);
    page->setVisible (true);

    // When the same page is set again, it keeps its listener and stays visible.
    if (old != nullptr && old != page)
    {
        old->removeChangeListener (this);
        old->setVisible (false);
    }
}

WizardPage* WizardComponent::getCurrentPage() const
{
    // setPage leaves exactly one child in the host. The result is null when the host is empty or
    // its child is not a WizardPage.
    return dynamic_cast<WizardPage*> (pageHost->getChildComponent (0));
}

juce::TextButton& WizardComponent::getButton (WizardButtons button) const
{
    switch (button)
    {
        case ButtonNext:       return *nextButton;
        case ButtonBack:       return *backButton;
        case ButtonDone:       return *doneButton;
        case ButtonStartOver:  return *startOverButton;
        case AllButtons:       break;
    }

    // AllButtons, or any other value that is not a single bit, ends here and yields Next.
    jassertfalse;   // one button at a time
    return *nextButton;
}

juce::String WizardComponent::getCaptionText() const
{
    return captionLabel->getText();
}

juce::String WizardComponent::getDescriptionText() const
{
    return descriptionLabel->getText();
}

void WizardComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // A message posted by a page before it was replaced arrives too late to
    // matter. Reading the page's fields, not the message, also means merged
    // messages lose nothing.
    auto* current = getCurrentPage();

    // WizardPage derives from both Component and ChangeBroadcaster, so the cast moves current to
    // its broadcaster part before comparing it with source.
    if (current == nullptr || source != static_cast<juce::ChangeBroadcaster*> (current))
        return;

    captionLabel->setText (current->caption, juce::dontSendNotification);
    descriptionLabel->setText (current->description, juce::dontSendNotification);
}

void WizardComponent::buttonClicked (juce::Button* button)
{
    if (button == doneButton.get())
        onWizardDone();
    else if (button == nextButton.get())
        onWizardNext();
    else if (button == backButton.get())
        onWizardBack();
    else if (button == startOverButton.get())
        onWizardRestart();
}
