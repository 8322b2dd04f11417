#include "app/AppWindow.h"

AppWindow::AppWindow()
    : AppWindow (std::make_unique<UpdateWizard>())
{
}

AppWindow::AppWindow (std::unique_ptr<UpdateWizard> wizard)
    : juce::DocumentWindow ("Brantel Fernwise",
                            juce::Colours::lightgrey,
                            juce::DocumentWindow::allButtons,
                            true)
{
    // Sized with JUCE's own title bar and border (26 + 1 + 1 pixels); the
    // native title bar below then takes over and the wizard fills the window.
    setContentOwned (wizard.release(), true);
    centreWithSize (getWidth(), getHeight());
    setTitleBarButtonsRequired (juce::DocumentWindow::closeButton, false);
    setUsingNativeTitleBar (true);
    setVisible (true);
}

AppWindow::~AppWindow() = default;

void AppWindow::closeButtonPressed()
{
    if (auto* wizard = getWizard())
        wizard->requestQuit();
    else
        juce::JUCEApplication::quit();
}

UpdateWizard* AppWindow::getWizard() const
{
    return dynamic_cast<UpdateWizard*> (getContentComponent());
}
