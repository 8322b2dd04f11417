#include "download/DownloadContent.h"

#include <cstring>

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
}
