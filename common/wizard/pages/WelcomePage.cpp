/*
 * Builds the welcome page: a single text editor, given PageStyle's fixed-text styling, that holds
 * the opening instructions.
 */
#include "wizard/pages/WelcomePage.h"
#include "wizard/PageStyle.h"

WelcomePage::WelcomePage()
    : WizardPage ("Welcome", "Welcome to Fernwise")
{
    welcomeEditor = std::make_unique<juce::TextEditor> ("new text editor");
    addAndMakeVisible (welcomeEditor.get());
    PageStyle::makeFixedText (*welcomeEditor);
    // The second argument sends a text-changed notification, but this page adds no listener to the
    // editor.
    welcomeEditor->setText ("This application will update your devices' firmware. Please make sure your "
                            "computer is connected to the internet, and that your updatable devices are "
                            "connected to your computer and powered on. Then, click Next to proceed.",
                            true);

    setSize (400, 200);
}

WelcomePage::~WelcomePage() = default;

void WelcomePage::resized()
{
    welcomeEditor->setBounds (40, 48, 312, 88);
}
