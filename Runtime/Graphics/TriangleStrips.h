#pragma once
// Triangle strips as triangle lists: every window of three consecutive indices is a triangle unless
// two of its indices are equal; odd windows swap their first two indices to keep the winding.
#include <cstddef>
#include <cstdint>

#include "Runtime/Utilities/dynamic_array.h"

size_t CountStripTriangles16(const uint16_t* strip, size_t count);
size_t CountStripTriangles32(const uint32_t* strip, size_t count);
// Writes three indices per triangle; the number of triangles.
size_t StripToTriangles16(const uint16_t* strip, size_t count, uint32_t* out);
size_t StripToTriangles32(const uint32_t* strip, size_t count, uint32_t* out);
// Grows the list by the strip's triangles.
void AppendStripTriangles16(const uint16_t* strip, size_t count, dynamic_array<uint32_t>& out);
void AppendStripTriangles32(const uint32_t* strip, size_t count, dynamic_array<uint32_t>& out);
