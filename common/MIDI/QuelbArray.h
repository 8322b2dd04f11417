#pragma once

#include <juce_core/juce_core.h>
#include <cstring>
#include <limits>
#include <type_traits>

/** A growable array of plain values, used as the byte buffer of every SysEx message.

    The capacity doubles until it is large enough and never shrinks, so a
    message of n bytes costs only about log2 (n / 8) reallocations and dropping
    trailing elements never reallocates.
*/
template <typename T>
class CQuelbArray
{
public:
    // The block is moved with realloc and new elements are zero-filled.
    static_assert (std::is_trivially_copyable<T>::value, "CQuelbArray holds plain values only");

    static constexpr unsigned long initialCapacity = 8;

    CQuelbArray()
        : capacity (initialCapacity), count (0), storage (initialCapacity, true)
    {
    }

    virtual ~CQuelbArray() = default;

    unsigned long GetCount() const noexcept       { return count; }
    unsigned long GetCapacity() const noexcept    { return capacity; }

    T* GetData() noexcept                         { return storage.get(); }
    const T* GetData() const noexcept             { return storage.get(); }

    T& ElementAt (unsigned long index)
    {
        jassert (index < count);
        return storage[index];
    }

    T GetAt (unsigned long index) const
    {
        jassert (index < count);
        return storage[index];
    }

    void AddRange (const T* elements, unsigned long n)
    {
        if (n == 0)
            return;

        Reserve (count + n);
        std::memcpy (storage + count, elements, n * sizeof (T));
        count += n;
    }

    /** Elements beyond the old count start as zero; a smaller count keeps the block. */
    void SetCount (unsigned long newCount)
    {
        if (newCount > count)
        {
            Reserve (newCount);
            std::memset (storage + count, 0, (newCount - count) * sizeof (T));
        }

        count = newCount;
    }

    /** Makes room for at least `needed` elements by the doubling rule. */
    void Reserve (unsigned long needed)
    {
        if (needed <= capacity)
            return;

        auto newCapacity = capacity;

        while (newCapacity < needed)
            newCapacity = newCapacity > std::numeric_limits<unsigned long>::max() / 2 ? needed
                                                                                      : newCapacity * 2;

        storage.realloc (newCapacity);
        capacity = newCapacity;
    }

private:
    unsigned long capacity;
    unsigned long count;
    juce::HeapBlock<T, true> storage;   // throws std::bad_alloc rather than handing back null

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CQuelbArray)
};

namespace tqm
{
    using ::CQuelbArray;
}
