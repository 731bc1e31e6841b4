#pragma once
// Lets AddressSanitizer see the blocks the engine's own allocators carve out of larger system blocks:
// the free parts and the headers of a buffer are poisoned, a block handed out is unpoisoned, and the
// allocator reads and writes its own headers through the unchecked accessors below.
#include <cstddef>
#include <cstdint>
#include <cstring>

#if VELTO_SANITIZE
#include <sanitizer/asan_interface.h>
#define VELTO_POISON_MEMORY(addr, size) ASAN_POISON_MEMORY_REGION((addr), (size))
#define VELTO_UNPOISON_MEMORY(addr, size) ASAN_UNPOISON_MEMORY_REGION((addr), (size))
#define VELTO_NO_SANITIZE_ADDRESS __attribute__((no_sanitize_address))
#else
#define VELTO_POISON_MEMORY(addr, size) ((void)(addr), (void)(size))
#define VELTO_UNPOISON_MEMORY(addr, size) ((void)(addr), (void)(size))
#define VELTO_NO_SANITIZE_ADDRESS
#endif

namespace memory_internal
{
    // Header words of allocator blocks: loads and stores that the sanitizer does not check.
    VELTO_NO_SANITIZE_ADDRESS inline uint64_t LoadU64(const void* p)
    {
        uint64_t v;
        __builtin_memcpy(&v, p, sizeof v);
        return v;
    }
    VELTO_NO_SANITIZE_ADDRESS inline void StoreU64(void* p, uint64_t v) { __builtin_memcpy(p, &v, sizeof v); }
    VELTO_NO_SANITIZE_ADDRESS inline uint32_t LoadU32(const void* p)
    {
        uint32_t v;
        __builtin_memcpy(&v, p, sizeof v);
        return v;
    }
    VELTO_NO_SANITIZE_ADDRESS inline void StoreU32(void* p, uint32_t v) { __builtin_memcpy(p, &v, sizeof v); }
    VELTO_NO_SANITIZE_ADDRESS inline uint8_t LoadU8(const void* p) { return *static_cast<const volatile uint8_t*>(p); }
}
