#pragma once

#include "support/XvfbTestMain.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** What the GUI tests share beside their X server (XvfbTestMain.h): the
    folder in the build tree where the pictures of the pages go for a person
    to look at. */
struct GuiTestSession
{
    static juce::File snapshotFolder()
    {
        return juce::File (FERNWISE_SNAPSHOT_DIR);
    }
};
