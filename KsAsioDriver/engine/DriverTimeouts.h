#pragma once

#include <windows.h>

// How long the driver waits for the device and for its own streaming thread.
// Test builds shorten or lengthen them; nothing in the shipped driver changes
// them, and the setter is not exported.
namespace DriverTimeouts
{
    // The streaming thread's wait for one packet pair; a device that delivers
    // nothing for this long is taken as stalled.
    DWORD PacketWait();
    // How long stop waits for the streaming thread to end.
    DWORD StopWait();

    void Set(DWORD packetWait, DWORD stopWait);
}
