// Program entry of the Linux build: JUCE's runner creates the application
// object and runs it.

#include "app/UpdaterApplication.h"

START_JUCE_APPLICATION (UpdaterApplication)
