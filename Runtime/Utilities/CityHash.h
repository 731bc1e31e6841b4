#pragma once
// CityHash64 (version 1.1) of a byte range.
#include <cstddef>
#include <cstdint>

uint64_t CityHash64(const void* data, size_t length);
