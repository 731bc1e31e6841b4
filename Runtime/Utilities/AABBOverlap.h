#pragma once
// Overlap of axis-aligned boxes against four boxes at once.
#include <cstddef>

// centres and extents hold four boxes in structure-of-arrays form: x of the four, then y, then z
// (12 floats each). boxes holds count boxes of six floats {centre x, y, z, extent x, y, z}.
// True at the first box that overlaps any of the four; touching boxes overlap.
bool AnyAABBOverlapsFour(const float* centres, const float* extents, const float* boxes, size_t count);
