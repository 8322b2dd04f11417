#pragma once

/**
    How long a MIDI device waits for each kind of reply, in milliseconds.

    The defaults are the times a real pedal needs: entering update mode and
    writing a flash block can take seconds, everything else answers at once.
    Only tests construct other values, to keep the no-reply paths short.
*/
struct MidiTimeouts
{
    int identityMs = 500;
    int dunlinSecondMessageMs = 500;
    int versionMs = 1000;
    int updateModeMs = 8000;
    int beginProgrammingMs = 1000;
    int flashLayoutMs = 1000;
    int writeBlockMs = 8000;
};
