#pragma once
// Blocks from the system heap with a size header, shared by the default allocator and the large
// blocks of the dynamic heap allocator.
//
// The raw block is malloc(size + alignment + 7). The pad is the smallest count of bytes that makes
// raw + pad + 8 a multiple of the alignment; a non-zero pad is filled with 0xAA and its length is
// stored as 32 bits in the 4 bytes before the header. The header is one 64-bit word right before the
// user pointer: size * 2, plus 1 when there is a pad. The user pointer is raw + pad + 8.
#include <cstddef>

namespace SystemHeapBlock
{
    // Bytes spent besides the requested size (header, pad room, slack).
    inline size_t Overhead(size_t alignment) { return alignment + 7; }

    // A new block, or null when the system has none or the size does not fit.
    [[nodiscard]] void* Allocate(size_t size, size_t alignment);
    // Resizes the block, keeping min(old size, size) bytes; null leaves the old block as it was.
    [[nodiscard]] void* Reallocate(void* ptr, size_t size, size_t alignment);
    void Free(void* ptr);

    size_t GetSize(const void* ptr);
    size_t GetPad(const void* ptr);
    void* GetRaw(const void* ptr);
}
