// JUCE's display comes only with its X declarations.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "support/JuceXConnection.h"

#include <juce_gui_basics/juce_gui_basics.h>

void readJuceXConnectionIntoQueue()
{
    if (auto* display = juce::XWindowSystem::getInstance()->getDisplay())
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        juce::X11Symbols::getInstance()->xSync (display, False);
    }
}
