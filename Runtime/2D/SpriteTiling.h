#pragma once
// Nine-slice and tiled sprite geometry: a sprite (rectangle, border, pivot, pixels per unit) drawn at
// a requested size. Sliced, the border regions keep their size and the middle stretches; tiled, each
// region is repeated instead (continuously, the last tile partial, or adaptively, whole tiles
// stretched). The layout and the vertex and index counts are worked out on the calling thread, the
// mesh block is sized there, and a job fills the positions, texture coordinates and indices.
#include <cstdint>

#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"

class SharedMeshData;
class Sprite;

enum SpriteDrawMode : int32_t
{
    kSpriteDrawSimple = 0,
    kSpriteDrawSliced = 1,
    kSpriteDrawTiled = 2,
};

enum SpriteTileMode : int32_t
{
    kSpriteTileContinuous = 0,
    kSpriteTileAdaptive = 1,
};

// One of at most nine regions: index = column + 3 x row (column 0 left, row 0 bottom); positions are
// lower-left corners, the source measured from the sprite's lower-left corner, the destination in
// the renderer's local space.
struct SpriteTilingSection
{
    int32_t index;
    Vector2f sourcePosition;
    Vector2f sourceSize;
    Vector2f destinationPosition;
    Vector2f destinationSize;
};

// What the layout needs of a sprite, in its local units (texels / pixels per unit).
struct SpriteTilingShape
{
    Vector2f spriteSize{0, 0};
    Vector4f border{0, 0, 0, 0};  // x left, y bottom, z right, w top
    Vector2f pivot{0, 0};         // normalised
};

enum { kMaxSpriteTilingSections = 9, kMaxSpriteTilingVertices = 65534, kMaxSpriteTilingIndices = 65534 * 3 };

// The used sections for the requested size, bottom row first and left column first. Their count.
int ComputeSpriteTilingSections(const SpriteTilingShape& shape, const Vector2f& size, SpriteTilingSection out[kMaxSpriteTilingSections]);
// The tile counts of a section along one axis (whole in the sliced and adaptive modes; fractional,
// the last tile partial, in the continuous mode).
float SpriteTileCount(float sourceSize, float destinationSize, int drawMode, bool adaptive, float threshold);
// The vertex and index totals the sections need.
void CountSpriteTilingGeometry(const SpriteTilingSection* sections, int count, int drawMode, bool adaptive, float threshold, uint32_t& vertices,
                               uint32_t& indices);
// Fills an already sized mesh block (positions, first texture coordinates, 16-bit indices) from the
// sections; uvRect is (uMin, vMin, uMax, vMax) of the whole sprite. What the generation job runs.
void FillSpriteTilingGeometry(SharedMeshData& mesh, const SpriteTilingSection* sections, int count, int drawMode, bool adaptive, float threshold,
                              const Vector2f& spriteSize, const Vector4f& uvRect);

// Generates the sliced or tiled mesh of the sprite at the requested size into the mesh block, whose
// reference the call takes over (the caller made the block unique first). 1 when a job was scheduled
// on the fence (it then owns the reference and waits to be synced before the mesh is read or drawn);
// 0 when the mesh was completed at once: one quad over the whole size, with the error logged when
// the size needs more than 65,534 vertices. Either way the block's counts and sub-mesh are final.
int GenerateSlicedOrTiled(JobFence& fence, SharedMeshData* mesh, const Vector2f& size, int drawMode, bool adaptive, const Sprite& sprite,
                          float threshold);
