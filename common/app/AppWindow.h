#pragma once

#include "app/RepaintFlusher.h"
#include "app/XEventQueueWaker.h"
#include "wizard/UpdateWizard.h"

/** The program's only window: the update wizard, under a native title bar
    with a close button only. */
class AppWindow : public juce::DocumentWindow
{
public:
    /** The wizard with its production setup. */
    AppWindow();

    /** The given wizard; the window owns it. */
    explicit AppWindow (std::unique_ptr<UpdateWizard> wizard);

    ~AppWindow() override;

    /** Asks the wizard to quit the program (it finishes a running update first). */
    void closeButtonPressed() override;

    UpdateWizard* getWizard() const;

private:
   #if JUCE_WINDOWS
    RepaintFlusher repaintFlusher { *this };
   #elif JUCE_LINUX
    XEventQueueWaker xEventQueueWaker;
   #endif

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AppWindow)
};
