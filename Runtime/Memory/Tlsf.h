#pragma once
// Two-level segregated fit: constant-time allocation inside one memory pool. 64-bit configuration:
// 32 second-level lists, 8-byte granularity, first-level shift 8 (blocks below 256 bytes share the
// first list), 25 first-level lists, 8 bytes of block overhead, 24-byte minimum block. The control
// structure sits at the start of the pool memory.
#include <cstddef>

struct TlsfControl;

// Size of the control structure, and the overhead of the pool's first and sentinel blocks.
size_t tlsf_size();
size_t tlsf_pool_overhead();
// The smallest memory a pool can be made from (6,576 bytes).
size_t tlsf_min_pool_bytes();

// Builds the control structure at mem and makes the rest one free block. A size below the minimum
// prints "tlsf_create: Pool size must be at least %d bytes." and answers null.
TlsfControl* tlsf_create_with_pool(void* mem, size_t bytes);

void* tlsf_malloc(TlsfControl* tlsf, size_t size);
// alignment: a power of two.
void* tlsf_memalign(TlsfControl* tlsf, size_t alignment, size_t size);
void tlsf_free(TlsfControl* tlsf, void* ptr);
// Grows or shrinks a block where it is; null (block unchanged) when the neighbour has no room.
void* tlsf_realloc_in_place(TlsfControl* tlsf, void* ptr, size_t size);
// The usable size of a block.
size_t tlsf_block_size(const void* ptr);

// Counts inconsistencies in the free lists and between neighbouring blocks (0 = healthy).
int tlsf_check(TlsfControl* tlsf);
// Visits every block of the pool in address order; with no walker each block is printed as
// "\t%p %s size: %x (%p)\n" (pointer, "used" or "free", size, block header).
typedef void (*tlsf_walker)(void* ptr, size_t size, int used, void* user);
void tlsf_walk_pool(TlsfControl* tlsf, tlsf_walker walker, void* user);
