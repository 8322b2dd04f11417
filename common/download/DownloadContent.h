#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/**
    The bytes of one download, gathered block by block in one memory block.

    Its room grows ahead of the bytes, so that a block seldom moves the ones
    before it: in one step to the announced length, else to twice what it
    held, never past the download's size limit. Gathering so takes time in
    step with the size, not its square, and the room is at most twice the
    bytes until take() cuts it to them.
*/
class DownloadContent
{
public:
    explicit DownloadContent (juce::int64 sizeLimit);

    /** Makes room for the length the source announced; beyond the limit it makes none. */
    void reserve (juce::int64 announcedLength);

    /** Adds bytes at the end; the caller keeps the total within the limit. */
    void append (const void* data, size_t count);

    juce::int64 getSize() const noexcept      { return size; }

    /** The bytes gathered, in a block of their size; once, at the end. */
    std::unique_ptr<juce::MemoryBlock> take();

private:
    void makeRoom (juce::int64 room);

    const juce::int64 limit;
    std::unique_ptr<juce::MemoryBlock> block = std::make_unique<juce::MemoryBlock>();
    juce::int64 size = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DownloadContent)
};
