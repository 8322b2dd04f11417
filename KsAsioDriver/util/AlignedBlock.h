#pragma once

#include "util/HeapBlock.h"

#include <cstddef>
#include <cstdint>
#include <utility>

// Owns one zero-filled block of the process heap whose start is 16-byte
// aligned, as the host buffers and the packet data are; the heap itself
// promises only 8 bytes on 32-bit Windows.
class CAlignedBlock
{
public:
    static constexpr size_t kAlignment = 16;

    CAlignedBlock() = default;

    CAlignedBlock(CAlignedBlock&& other) noexcept
        : m_block(std::move(other.m_block)), m_data(other.m_data), m_size(other.m_size)
    {
        other.m_data = nullptr;
        other.m_size = 0;
    }
    CAlignedBlock& operator=(CAlignedBlock&& other) noexcept
    {
        if (this != &other)
        {
            m_block = std::move(other.m_block);
            m_data = other.m_data;
            m_size = other.m_size;
            other.m_data = nullptr;
            other.m_size = 0;
        }
        return *this;
    }
    CAlignedBlock(const CAlignedBlock&) = delete;
    CAlignedBlock& operator=(const CAlignedBlock&) = delete;

    // Frees what was held; false when the heap refused, and then nothing is held.
    bool Allocate(size_t size)
    {
        m_data = nullptr;
        m_size = 0;
        if (!m_block.Allocate(size + kAlignment - 1))
            return false;
        const uintptr_t start = reinterpret_cast<uintptr_t>(m_block.Get());
        m_data = reinterpret_cast<BYTE*>((start + kAlignment - 1) & ~static_cast<uintptr_t>(kAlignment - 1));
        m_size = size;
        return true;
    }

    void Free()
    {
        m_block.Free();
        m_data = nullptr;
        m_size = 0;
    }

    bool IsEmpty() const { return m_data == nullptr; }
    size_t Size() const { return m_size; }
    BYTE* Bytes() const { return m_data; }

private:
    CHeapBlock m_block;
    BYTE* m_data = nullptr;
    size_t m_size = 0;
};
