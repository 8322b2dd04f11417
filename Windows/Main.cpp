// Program entry of the Windows build: JUCE's WinMain takes the process command
// line, creates the application object and hands both to JUCE's runner.

#include "app/UpdaterApplication.h"

START_JUCE_APPLICATION (UpdaterApplication)
