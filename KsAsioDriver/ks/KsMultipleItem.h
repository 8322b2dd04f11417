#pragma once

#include "ks/platform/KsTypes.h"
#include "util/HeapBlock.h"

// Reading a KSMULTIPLE_ITEM reply whose size is what the device actually
// returned: the count it claims is never trusted beyond those bytes.
namespace KsMultipleItem
{
    // The number of whole items of the given size that the block holds, at
    // most the count in its header. Zero for a block shorter than its header.
    inline ULONG ItemCount(const CHeapBlock& block, size_t itemSize)
    {
        if (block.Size() < sizeof(KSMULTIPLE_ITEM) || itemSize == 0)
            return 0;
        const size_t whole = (block.Size() - sizeof(KSMULTIPLE_ITEM)) / itemSize;
        const ULONG claimed = block.As<KSMULTIPLE_ITEM>()->Count;
        return claimed < whole ? claimed : static_cast<ULONG>(whole);
    }

    // Where the items start, or null for a block shorter than its header.
    inline BYTE* FirstItem(const CHeapBlock& block)
    {
        if (block.Size() < sizeof(KSMULTIPLE_ITEM))
            return nullptr;
        return block.Bytes() + sizeof(KSMULTIPLE_ITEM);
    }

    // Data ranges differ in size: each says its own in FormatSize. Counts the
    // ranges, up to the header's count, that lie whole inside the block.
    inline ULONG DataRangeCount(const CHeapBlock& block)
    {
        if (block.Size() < sizeof(KSMULTIPLE_ITEM))
            return 0;
        const ULONG claimed = block.As<KSMULTIPLE_ITEM>()->Count;
        size_t offset = sizeof(KSMULTIPLE_ITEM);
        ULONG count = 0;
        while (count < claimed && block.Size() - offset >= sizeof(KSDATARANGE))
        {
            const auto* range = reinterpret_cast<const KSDATARANGE*>(block.Bytes() + offset);
            if (range->FormatSize < sizeof(KSDATARANGE) || range->FormatSize > block.Size() - offset)
                break;
            offset += range->FormatSize;
            ++count;
        }
        return count;
    }
}
