#pragma once

#include "XvfbSession.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** What the GUI tests share: the X server, and the folder in the build tree
    where the pictures of the pages go for a person to look at. */
struct GuiTestSession
{
    static XvfbSession* xvfb;

    static juce::File snapshotFolder()
    {
        return juce::File (FERNWISE_SNAPSHOT_DIR);
    }
};
