// Program entry of the Mac OS X build: main() creates the application object
// and hands it to JUCE's runner, which owns it from then on.

#include "app/UpdaterApplication.h"

START_JUCE_APPLICATION (UpdaterApplication)
