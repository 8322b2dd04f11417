/*
 * Sets up and tears down the program. The look is made the default before the window is built so
 * every component draws with it, and shutdown undoes these steps in reverse order.
 */
#include "app/UpdaterApplication.h"

#include "app/FernwiseVersion.h"

UpdaterApplication::UpdaterApplication() = default;

UpdaterApplication::~UpdaterApplication() = default;

void UpdaterApplication::initialise (const juce::String&)
{
    lookAndFeel = std::make_unique<FernwiseLookAndFeel>();
    juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel.get());
    mainWindow = std::make_unique<AppWindow>();
}

void UpdaterApplication::shutdown()
{
    // The window first: no component may outlive the look it draws with.
    mainWindow.reset();
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    lookAndFeel.reset();
}

const juce::String UpdaterApplication::getApplicationName()
{
    return FERNWISE_NAME;
}

const juce::String UpdaterApplication::getApplicationVersion()
{
    return FERNWISE_APPLICATION_VERSION;
}

bool UpdaterApplication::moreThanOneInstanceAllowed()
{
    return true;
}

void UpdaterApplication::anotherInstanceStarted (const juce::String&)
{
}

void UpdaterApplication::systemRequestedQuit()
{
    // When a window exists, a system quit waits on the wizard just as the close button does. The
    // program quits at once only when there is no window.
    if (mainWindow != nullptr)
        mainWindow->closeButtonPressed();
    else
        quit();
}
