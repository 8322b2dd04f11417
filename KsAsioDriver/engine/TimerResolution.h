#pragma once

#include <windows.h>
#include <mmsystem.h>

// Holds the system timer at 1 ms for as long as it exists, so that waits and
// time stamps of the streaming thread are fine-grained.
class CTimerResolution
{
public:
    CTimerResolution() : m_raised(timeBeginPeriod(1) == TIMERR_NOERROR) {}
    ~CTimerResolution()
    {
        if (m_raised)
            timeEndPeriod(1);
    }

    CTimerResolution(const CTimerResolution&) = delete;
    CTimerResolution& operator=(const CTimerResolution&) = delete;

private:
    bool m_raised;
};
