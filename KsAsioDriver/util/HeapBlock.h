#pragma once

#include <windows.h>

#include <cstddef>

// Owns one block of the process heap and frees it however the scope is left.
// Blocks start zero-filled.
class CHeapBlock
{
public:
    CHeapBlock() = default;
    ~CHeapBlock() { Free(); }

    CHeapBlock(CHeapBlock&& other) noexcept : m_data(other.m_data), m_size(other.m_size)
    {
        other.m_data = nullptr;
        other.m_size = 0;
    }
    CHeapBlock& operator=(CHeapBlock&& other) noexcept
    {
        if (this != &other)
        {
            Free();
            m_data = other.m_data;
            m_size = other.m_size;
            other.m_data = nullptr;
            other.m_size = 0;
        }
        return *this;
    }
    CHeapBlock(const CHeapBlock&) = delete;
    CHeapBlock& operator=(const CHeapBlock&) = delete;

    // Frees what was held; false when the heap refused, and then nothing is held.
    bool Allocate(size_t size)
    {
        Free();
        m_data = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size != 0 ? size : 1);
        m_size = m_data != nullptr ? size : 0;
        return m_data != nullptr;
    }

    void Free()
    {
        if (m_data != nullptr)
            HeapFree(GetProcessHeap(), 0, m_data);
        m_data = nullptr;
        m_size = 0;
    }

    // Limits the size that readers may rely on, as when a device filled only
    // part of the block; the block itself stays as it is.
    void ShrinkTo(size_t size)
    {
        if (size < m_size)
            m_size = size;
    }

    bool IsEmpty() const { return m_data == nullptr; }
    size_t Size() const { return m_size; }
    void* Get() const { return m_data; }
    BYTE* Bytes() const { return static_cast<BYTE*>(m_data); }

    template <typename T>
    T* As() const
    {
        return static_cast<T*>(m_data);
    }

private:
    void* m_data = nullptr;
    size_t m_size = 0;
};
