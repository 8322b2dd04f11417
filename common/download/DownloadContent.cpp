#include "download/DownloadContent.h"

#include <cstring>

#if JUCE_LINUX
 #include <sys/mman.h>
 #include <unistd.h>
#elif JUCE_WINDOWS
 #include <windows.h>
#endif

namespace
{
    /** Asks the system to bring a large block's pages in cheaply. The first
        touch of every small page is a fault of its own, and in a virtual
        machine a fault can cost tens of microseconds: more than a nearby
        server takes to send that page's bytes. Linux is asked for large
        pages; under Windows the pages are locked in with one call and let go
        at once (where the process may not lock that much, nothing changes). */
    void bringInPages (void* data, size_t size)
    {
        // Below a large page's size, there are too few pages to matter.
        if (size < (2 << 20))
            return;

       #if JUCE_LINUX
        // Whole pages around the block: the advice changes no byte, and a
        // large page must lie wholly within the advised range.
        const auto pageSize = (uintptr_t) sysconf (_SC_PAGESIZE);
        const auto start = (uintptr_t) data & ~(pageSize - 1);
        const auto end = ((uintptr_t) data + size + pageSize - 1) & ~(pageSize - 1);

        // Only advice: where it is not taken, the pages come small as before.
        madvise ((void*) start, end - start, MADV_HUGEPAGE);
       #elif JUCE_WINDOWS
        if (VirtualLock (data, size))
            VirtualUnlock (data, size);
       #else
        juce::ignoreUnused (data);
       #endif
    }
}

DownloadContent::DownloadContent (juce::int64 sizeLimit)
    : limit (sizeLimit)
{
}

void DownloadContent::reserve (juce::int64 announcedLength)
{
    if (announcedLength > (juce::int64) block->getSize() && announcedLength <= limit)
        makeRoom (announcedLength);
}

void DownloadContent::append (const void* data, size_t count)
{
    if (count == 0)
        return;

    const auto needed = size + (juce::int64) count;

    if (needed > (juce::int64) block->getSize())
        makeRoom (juce::jmax (needed, juce::jmin (limit, 2 * (juce::int64) block->getSize())));

    std::memcpy (static_cast<char*> (block->getData()) + size, data, count);
    size = needed;
}

std::unique_ptr<juce::MemoryBlock> DownloadContent::take()
{
    block->setSize ((size_t) size);
    return std::move (block);
}

void DownloadContent::makeRoom (juce::int64 room)
{
    block->setSize ((size_t) room);
    bringInPages (block->getData(), block->getSize());
}
