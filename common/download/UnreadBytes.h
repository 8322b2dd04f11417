#pragma once

#include <juce_core/juce_core.h>

#include <cstring>
#include <vector>

/**
    Body bytes that came from the network and are not read yet, handed out in
    order, as many as each read asks for. The network layers deliver in their
    own pieces, larger than a read's.
*/
class UnreadBytes
{
public:
    size_t size() const noexcept                 { return bytes.size() - readOffset; }
    bool isEmpty() const noexcept                { return size() == 0; }

    void append (const char* data, size_t count)  { bytes.insert (bytes.end(), data, data + count); }

    /** The storage, emptied, for a layer that fills a vector of its own. */
    std::vector<char>& refill() noexcept
    {
        bytes.clear();
        readOffset = 0;
        return bytes;
    }

    /** Copies up to maxBytes into destination; the number copied. */
    size_t take (void* destination, size_t maxBytes) noexcept
    {
        const auto count = juce::jmin (maxBytes, size());

        if (count == 0)
            return 0;

        std::memcpy (destination, bytes.data() + readOffset, count);
        readOffset += count;

        if (isEmpty())
            refill();

        return count;
    }

private:
    std::vector<char> bytes;
    size_t readOffset = 0;
};
