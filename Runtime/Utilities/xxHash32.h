#pragma once
// xxHash32 of a byte range. Unaligned input gives the same result as aligned input.
#include <cstddef>
#include <cstdint>

uint32_t ComputeXXHash32(const void* data, size_t length, uint32_t seed);
