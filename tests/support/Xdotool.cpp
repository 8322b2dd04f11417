/*
 * Runs xdotool as a child process and succeeds only if it starts, finishes within five seconds and
 * exits with code zero.
 */
#include "support/Xdotool.h"

bool userDoes (const juce::StringArray& xdotoolArguments)
{
    juce::StringArray command ("xdotool");
    command.addArray (xdotoolArguments);

    juce::ChildProcess xdotool;
    return xdotool.start (command) && xdotool.waitForProcessToFinish (5000) && xdotool.getExitCode() == 0;
}

bool userClicksAt (juce::Point<int> screenPoint)
{
    return userDoes ({ "mousemove", juce::String (screenPoint.x), juce::String (screenPoint.y), "click", "1" });
}
