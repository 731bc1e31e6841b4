#pragma once
// Welding of a mesh's duplicate vertex positions (mesh data prepared for collision): equal positions
// (component-wise floating-point equality) become the first of them, and the indices follow.
#include <cstdint>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

// Keeps the first of each set of equal positions, in order, and rewrites every index through remap
// (position i became remap[i]). True when positions were merged; false when all are distinct
// (positions and indices unchanged, remap the identity). An index past the positions (data from a
// file) is refused before anything changes: false, with an error logged.
[[nodiscard]] bool WeldVertices(dynamic_array<Vector3f>& positions, dynamic_array<uint32_t>& indices, dynamic_array<int32_t>& remap);
