#pragma once

#include <windows.h>

#include <atomic>
#include <cstddef>

// Memory that ends where a no-access fence begins, the way a host's array
// can end right before memory the process cannot touch. An access into the
// fence is noted and then let through (its page is opened), so that the test
// that made it fails instead of the whole program. One block at a time.
class FencedBlock
{
public:
    // bytes of read-write memory, followed by at least fenceBytes of fence.
    FencedBlock(size_t bytes, size_t fenceBytes);
    ~FencedBlock();

    FencedBlock(const FencedBlock&) = delete;
    FencedBlock& operator=(const FencedBlock&) = delete;

    bool IsValid() const { return m_bytes != nullptr; }
    BYTE* Bytes() const { return m_bytes; }

    bool Read() const { return m_read.load(); }
    bool Written() const { return m_written.load(); }
    // How far past the block the first access into the fence went.
    size_t FirstAccessOffset() const { return m_firstOffset.load(); }

private:
    static LONG CALLBACK OnException(EXCEPTION_POINTERS* pointers);
    bool TakeAccess(ULONG_PTR kind, ULONG_PTR address);

    static std::atomic<FencedBlock*> s_current;

    BYTE* m_allocation = nullptr;
    BYTE* m_bytes = nullptr;
    BYTE* m_fence = nullptr;
    size_t m_fenceSize = 0;
    size_t m_pageSize = 0;
    PVOID m_handler = nullptr;
    std::atomic<bool> m_read{false};
    std::atomic<bool> m_written{false};
    std::atomic<bool> m_reached{false};
    std::atomic<size_t> m_firstOffset{0};
};
