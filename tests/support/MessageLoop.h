#pragma once

#include <functional>

// Waiting on the message thread: the loop keeps running, so posted messages,
// timers and repaints are delivered while a test waits.

/** Runs the message loop until condition holds or timeoutMs has passed. */
bool dispatchUntil (const std::function<bool()>& condition, int timeoutMs = 5000);

/** Runs the message loop for a while. */
void dispatchFor (int milliseconds);

/** Lets every message that is already posted be delivered, and what they post in turn. */
void dispatchPending();
