#pragma once

/** Has Xlib read everything the X server has sent to JUCE's connection into
    its own queue, as a round trip of JUCE's own code does (the sync after a
    paint, a property read): the connection's socket is quiet afterwards,
    whatever events now wait in Xlib's queue. Message thread only. */
void readJuceXConnectionIntoQueue();
