/*
 * Stores a page's caption and description and paints the shared background. Each setter writes its
 * field before sending the message, so a listener that reads the field sees the new text.
 */
#include "wizard/WizardPage.h"
#include "wizard/PageStyle.h"

WizardPage::WizardPage (juce::String captionText, juce::String descriptionText)
    : caption (std::move (captionText)),
      description (std::move (descriptionText))
{
}

WizardPage::~WizardPage() = default;

void WizardPage::paint (juce::Graphics& g)
{
    PageStyle::paintBackground (g);
}

void WizardPage::resized()
{
}

void WizardPage::setCaption (juce::String text)
{
    caption = std::move (text);
    sendChangeMessage();
}

void WizardPage::setDescription (juce::String text)
{
    description = std::move (text);
    sendChangeMessage();
}
