#pragma once

#include "app/AppWindow.h"
#include "app/FernwiseLookAndFeel.h"

/** The Fernwise program: installs the updater's look and opens its window. */
class UpdaterApplication : public juce::JUCEApplication
{
public:
    UpdaterApplication();
    ~UpdaterApplication() override;

    /** The command line is not read. */
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;

    /** Every start opens a window of its own. */
    bool moreThanOneInstanceAllowed() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;

    /** The system's quit goes through the wizard, as the close button does. */
    void systemRequestedQuit() override;

private:
    std::unique_ptr<AppWindow> mainWindow;
    std::unique_ptr<FernwiseLookAndFeel> lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdaterApplication)
};
