#pragma once
// Tight sprite geometry traced from alpha: the opaque pixels of a sprite's texture rectangle become
// closed outlines (outer paths counter-clockwise, holes clockwise, in texels relative to the pivot)
// and, triangulated, a mesh that covers them with few triangles. The render data's tight mesh and the
// sprite's fallback physics shape are made here; both callers run on the main thread.
#include <cstdint>
#include <vector>

#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Transform/Rectf.h"
#include "Runtime/Utilities/dynamic_array.h"

class Texture2D;
class SharedMeshData;

// How outlines are reduced to fewer points.
enum SpriteOutlineSimplification
{
    // Keeps the farthest points first (no clipping afterwards).
    kSpriteOutlineFarthestPoints = 0,
    // Removes or slides away the cheapest points without uncovering an opaque pixel (what sprites use).
    kSpriteOutlineSlidingRemoval = 1,
};

using SpriteOutlineList = std::vector<dynamic_array<Vector2f>>;

// Traces and/or triangulates the outline of the opaque pixels of `rect` in `texture`.
// - alphaTolerance: a pixel counts as opaque when its alpha is above it (0-255).
// - holeDetection: keep the transparent holes inside opaque regions as separate paths.
// - extrude: texels the opaque area grows by before tracing (0 acts as 1, above 32 as 32).
// - detail: 0 (fewest points) to 1 (most); negative picks it from the outline's shape.
// - isPolygon: keeps fractional mesh vertices; otherwise they snap to whole texels.
// - outlines: when not null and non-empty on entry, these (relative to the rectangle's centre) are
//   triangulated instead of tracing; when not null and empty, the traced outlines are written to it.
// - mesh: receives positions ((texel - pivot) / pixelsPerUnit), 16-bit indices and one sub-mesh;
//   without triangles (nothing opaque, nothing traced, more vertices than 16-bit indices can name)
//   the sub-mesh has no indices and the caller builds its quad.
// - bounds: the union of the outlines' bounds in texels of the cropped rectangle ((0, 0, w, h) with
//   no outline).
// - uvTransform: (pixelsPerUnit, pivot x in texels of the texture, pixelsPerUnit, pivot y).
// A rectangle outside the texture produces nothing; an unreadable texture logs an error.
void GenerateSpriteOutline(Texture2D& texture, const Rectf& rect, const Vector2f& offset, uint8_t alphaTolerance,
                           bool holeDetection, unsigned extrude, SpriteOutlineSimplification simplification,
                           bool isPolygon, float pixelsPerUnit, float detail, SpriteOutlineList* outlines,
                           SharedMeshData* mesh, Rectf* bounds, Vector4f* uvTransform);
