#pragma once

// A lock, a condition and a thread made of the system's own primitives. The
// simulated device uses these instead of the standard ones because those go
// through the runtime's pthread layer, which gives a lock an event handle the
// first time two threads contend for it and keeps its own locks' events for
// the life of the process: the tests, which count the handles the process
// holds, would see them as leaks of the driver.

#include <windows.h>

#include <chrono>
#include <functional>
#include <mutex>

class SrwMutex
{
public:
    SrwMutex() = default;
    SrwMutex(const SrwMutex&) = delete;
    SrwMutex& operator=(const SrwMutex&) = delete;

    void lock() { AcquireSRWLockExclusive(&m_lock); }
    void unlock() { ReleaseSRWLockExclusive(&m_lock); }
    SRWLOCK* Native() { return &m_lock; }

private:
    SRWLOCK m_lock = SRWLOCK_INIT;
};

class SrwCondition
{
public:
    SrwCondition() = default;
    SrwCondition(const SrwCondition&) = delete;
    SrwCondition& operator=(const SrwCondition&) = delete;

    void notify_all() { WakeAllConditionVariable(&m_condition); }

    // Waits for a wake-up; like the standard one, it may also wake spuriously.
    void wait(std::unique_lock<SrwMutex>& lock) { Sleep(lock, INFINITE); }

    void wait_until(std::unique_lock<SrwMutex>& lock, std::chrono::steady_clock::time_point deadline)
    {
        const auto now = std::chrono::steady_clock::now();
        if (deadline <= now)
            return;
        // Rounded up, so the wait never ends before the deadline.
        const auto milliseconds =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        Sleep(lock, milliseconds >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(milliseconds));
    }

private:
    void Sleep(std::unique_lock<SrwMutex>& lock, DWORD milliseconds)
    {
        SleepConditionVariableSRW(&m_condition, lock.mutex()->Native(), milliseconds, 0);
    }

    CONDITION_VARIABLE m_condition = CONDITION_VARIABLE_INIT;
};

// One thread that runs a function; joined by the owner before it goes.
class Win32Thread
{
public:
    Win32Thread() = default;
    Win32Thread(const Win32Thread&) = delete;
    Win32Thread& operator=(const Win32Thread&) = delete;
    ~Win32Thread() { join(); }

    // False when the system gives no thread.
    bool start(std::function<void()> body)
    {
        m_body = std::move(body);
        m_thread = CreateThread(nullptr, 0, &Entry, this, 0, nullptr);
        return m_thread != nullptr;
    }

    bool joinable() const { return m_thread != nullptr; }

    void join()
    {
        if (m_thread == nullptr)
            return;
        WaitForSingleObject(m_thread, INFINITE);
        CloseHandle(m_thread);
        m_thread = nullptr;
    }

private:
    static DWORD WINAPI Entry(void* parameter)
    {
        static_cast<Win32Thread*>(parameter)->m_body();
        return 0;
    }

    std::function<void()> m_body;
    HANDLE m_thread = nullptr;
};
