#pragma once
// Picking four points at once on the shape module's source mesh: a vertex, a point on an edge or a
// point inside a triangle of the primitive table, with its position, normal and colour, skinned by
// the pose of a skinned source, tinted by the module's texture and pushed out along the normal. Two
// families read the mesh's vertex colours: four floats per vertex, or four bytes. Only the shape
// module's own sources include this.
#include <cstddef>
#include <cstdint>

struct RandomX4;
struct ShapePrimitive;
struct ShapePrimitiveBucket;
struct ShapeTextureSampler;
struct SkinPose;

// The address of a channel's value in vertex 0 and the bytes between vertices; a stride of 0 makes
// every vertex read the one value.
struct ShapeMeshView
{
    const uint8_t* data;
    uint32_t stride;
};

// What the cores read for one emission call.
struct ShapeMeshSource
{
    ShapeMeshView position;  // three floats
    ShapeMeshView normal;    // three floats, or one zero vector
    ShapeMeshView color;     // four floats or four bytes by family, or one white colour
    ShapeMeshView uv;        // two floats, or one (0, 0)
    const ShapePrimitive* primitives;
    uint32_t primitiveCount; // at least 1
    const ShapePrimitiveBucket* buckets;
    uint32_t bucketCount;
    const uint32_t* slotColors; // RGBA bytes in memory order, one per used sub-mesh
    uint32_t slotColorCount;
    float totalSize;
    int32_t verticesPerPrimitive;
    float normalOffset;
    const ShapeTextureSampler* texture; // a sampler holding pixels, or null
    const SkinPose* skinPose;           // or null
};

// Per lane: the shape-space position (already pushed out along the normal), the normal (not
// normalised) and the colour (RGBA bytes in memory order), by component for four lanes.
struct ShapeMeshSamples
{
    float position[3][4];
    float normal[3][4];
    uint32_t color[4];
};

// One corner of four lanes: its vertex, position, normal, texture coordinates (read only with a
// texture) and colour.
struct ShapeMeshCorners
{
    uint32_t vertex[4];
    float position[3][4];
    float normal[3][4];
    float uv[2][4];
    uint32_t color[4];
};

// Placement mode 0: an equally likely primitive per lane, then one of its corners.
void SampleMeshVertexFloatColors(const ShapeMeshSource& source, RandomX4& random, ShapeMeshSamples& out);
void SampleMeshVertexByteColors(const ShapeMeshSource& source, RandomX4& random, ShapeMeshSamples& out);
// Placement mode 1: a primitive by size, then a point on one of its three edges, each edge equally
// likely.
void SampleMeshEdgeFloatColors(const ShapeMeshSource& source, RandomX4& random, ShapeMeshSamples& out);
void SampleMeshEdgeByteColors(const ShapeMeshSource& source, RandomX4& random, ShapeMeshSamples& out);
// Placement mode 2: a primitive by size, then a point spread uniformly over it.
void SampleMeshTriangleFloatColors(const ShapeMeshSource& source, RandomX4& random, ShapeMeshSamples& out);
void SampleMeshTriangleByteColors(const ShapeMeshSource& source, RandomX4& random, ShapeMeshSamples& out);

// Reads corner corners[k] (0, 1 or 2) of primitive entries[k] for each lane, skinned when the
// source has a pose.
void GatherMeshCornersFloatColors(const ShapeMeshSource& source, const uint32_t entries[4], const uint32_t corners[4],
                                  ShapeMeshCorners& out);
void GatherMeshCornersByteColors(const ShapeMeshSource& source, const uint32_t entries[4], const uint32_t corners[4],
                                 ShapeMeshCorners& out);

// The primitive whose running size range holds totalSize × u, found from the nearest bucket.
uint32_t ShapeMeshPickBySize(const ShapeMeshSource& source, float u);

// round(a × b / 255) of two bytes: with p = a·b + 128, (p + (p >> 8)) >> 8.
inline uint32_t ShapeMeshMultiplyBytes(uint32_t a, uint32_t b)
{
    const uint32_t p = a * b + 128u;
    return (p + (p >> 8)) >> 8;
}

// The four channels of two RGBA byte colours multiplied channel by channel.
inline uint32_t ShapeMeshMultiplyColors(uint32_t a, uint32_t b)
{
    uint32_t out = 0;
    for (uint32_t shift = 0; shift < 32; shift += 8)
        out |= ShapeMeshMultiplyBytes((a >> shift) & 0xFFu, (b >> shift) & 0xFFu) << shift;
    return out;
}
