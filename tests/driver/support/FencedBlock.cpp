/*
 * Gives a block of memory whose last byte sits right before pages that cannot be accessed, so a
 * read or write past its end faults. A vectored exception handler takes access violations inside
 * that fence for the one block that is current. It records whether each was a read or a write and
 * the first offset reached, and opens the touched page so the faulting code runs on.
 */
#include "driver/support/FencedBlock.h"

// At most one block is current; a block made while another is current gets no handler and no
// m_bytes.
std::atomic<FencedBlock*> FencedBlock::s_current{nullptr};

namespace
{
    // The access kinds an access violation reports.
    constexpr ULONG_PTR kWriteAccess = 1;

    size_t PageSize()
    {
        SYSTEM_INFO info = {};
        GetSystemInfo(&info);
        return info.dwPageSize;
    }

    size_t RoundUp(size_t value, size_t unit)
    {
        // For example, 5000 bytes on 4096-byte pages round up to 8192.
        return (value + unit - 1) / unit * unit;
    }
}

FencedBlock::FencedBlock(size_t bytes, size_t fenceBytes)
    : m_pageSize(PageSize())
{
    const size_t blockSize = RoundUp(bytes, m_pageSize);
    // A fence of zero bytes still gets one page.
    m_fenceSize = RoundUp(fenceBytes > 0 ? fenceBytes : 1, m_pageSize);
    m_allocation = static_cast<BYTE*>(
        VirtualAlloc(nullptr, blockSize + m_fenceSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (m_allocation == nullptr)
        return;
    m_fence = m_allocation + blockSize;
    DWORD previous = 0;
    if (!VirtualProtect(m_fence, m_fenceSize, PAGE_NOACCESS, &previous))
        return;
    FencedBlock* none = nullptr;
    if (!s_current.compare_exchange_strong(none, this))
        return;
    // First in the handler order, so it sees the fault before other handlers.
    m_handler = AddVectoredExceptionHandler(1, &FencedBlock::OnException);
    // The block ends flush with the fence: 100 bytes on 4096-byte pages start at offset 3996, so
    // byte 100 is the fence's first. m_bytes is set only when every step above succeeded.
    if (m_handler != nullptr)
        m_bytes = m_fence - bytes;
}

FencedBlock::~FencedBlock()
{
    if (m_handler != nullptr)
        RemoveVectoredExceptionHandler(m_handler);
    FencedBlock* self = this;
    // Clears the current block only if it is this one.
    s_current.compare_exchange_strong(self, nullptr);
    if (m_allocation != nullptr)
        VirtualFree(m_allocation, 0, MEM_RELEASE);
}

LONG CALLBACK FencedBlock::OnException(EXCEPTION_POINTERS* pointers)
{
    const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
    FencedBlock* block = s_current.load();
    // For an access violation, ExceptionInformation holds the access kind and then the address.
    if (block == nullptr || record->ExceptionCode != EXCEPTION_ACCESS_VIOLATION || record->NumberParameters < 2)
        return EXCEPTION_CONTINUE_SEARCH;
    return block->TakeAccess(record->ExceptionInformation[0], record->ExceptionInformation[1])
               ? EXCEPTION_CONTINUE_EXECUTION
               : EXCEPTION_CONTINUE_SEARCH;
}

bool FencedBlock::TakeAccess(ULONG_PTR kind, ULONG_PTR address)
{
    const auto fence = reinterpret_cast<ULONG_PTR>(m_fence);
    if (address < fence || address - fence >= m_fenceSize)
        return false;

    const bool write = kind == kWriteAccess;
    (write ? m_written : m_read).store(true);
    if (!m_reached.exchange(true))
        m_firstOffset.store(static_cast<size_t>(address - fence));
    // Opened, the access goes on and the code that made it runs to its end.
    // A page opened for reading only still shows a later write.
    BYTE* page = m_fence + (address - fence) / m_pageSize * m_pageSize;
    DWORD previous = 0;
    return VirtualProtect(page, m_pageSize, write ? PAGE_READWRITE : PAGE_READONLY, &previous) != FALSE;
}
