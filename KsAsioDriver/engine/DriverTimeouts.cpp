/*
 * Holds both waits in atomics, 1000 each until Set. Set stores them one after the other, not as
 * one pair.
 */
#include "engine/DriverTimeouts.h"

#include <atomic>

namespace
{
    std::atomic<DWORD> s_packetWait{1000};
    std::atomic<DWORD> s_stopWait{1000};
}

DWORD DriverTimeouts::PacketWait()
{
    return s_packetWait.load();
}

DWORD DriverTimeouts::StopWait()
{
    return s_stopWait.load();
}

void DriverTimeouts::Set(DWORD packetWait, DWORD stopWait)
{
    s_packetWait.store(packetWait);
    s_stopWait.store(stopWait);
}
