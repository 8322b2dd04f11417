/*
 * Builds the results page as one read-only, multi-line editor, which the controller fills through
 * the public resultsEditor member.
 */
#include "wizard/pages/ResultsPage.h"

ResultsPage::ResultsPage()
    : WizardPage ("Update Results", juce::String()),
      resultsEditor (std::make_unique<juce::TextEditor>())
{
    addAndMakeVisible (resultsEditor.get());
    // The second argument turns on word wrap, so long lines wrap instead of needing a horizontal
    // scroll.
    resultsEditor->setMultiLine (true, true);
    resultsEditor->setReturnKeyStartsNewLine (false);
    resultsEditor->setReadOnly (true);
    resultsEditor->setScrollbarsShown (true);
    resultsEditor->setCaretVisible (true);
    resultsEditor->setPopupMenuEnabled (true);

    setSize (400, 200);
}

ResultsPage::~ResultsPage() = default;

void ResultsPage::resized()
{
    resultsEditor->setBounds (32, 32, 336, 128);
}
