#pragma once
// The geometry side of dynamic batching: small meshes are transformed into world space and written
// one after another into one dynamic-VBO chunk, their indices rebased onto the chunk (strips joined
// by degenerate triangles, quads split into triangles). Used by the device's immediate dynamic
// batching and by the batching jobs of the render loops.
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Matrix4x4.h"

// One vertex channel, byte for byte the channel record of a vertex layout: stream, byte offset,
// format, dimension (low 3 bits; 0 absent). Twelve make a layout.
struct BatchChannel
{
    uint8_t stream;
    uint8_t offset;
    uint8_t format;
    uint8_t dimension;
};
enum { kBatchChannelCount = 12, kBatchMaxStreams = 4 };

// Where a mesh's CPU vertices are: up to four streams and the channel layout.
struct BatchVertexSource
{
    const uint8_t* streams[kBatchMaxStreams] = {};
    uint32_t strides[kBatchMaxStreams] = {};
    BatchChannel channels[kBatchChannelCount] = {};
};

// The chunk's vertex layout: one stream.
struct BatchVertexLayout
{
    BatchChannel channels[kBatchChannelCount] = {};
    uint32_t stride = 0;
};

// Transform mode word of a batched mesh.
enum BatchTransformBits : uint32_t
{
    kBatchHasNormals = 1u << 0,
    kBatchHasTangents = 1u << 1,
    kBatchFillNormals = 1u << 2,
    kBatchFillColor = 1u << 3,
    kBatchFillTexCoord = 1u << 4,
    kBatchFillTangents = 1u << 5,
    kBatchRenormalize = 1u << 6,
};

// Bytes of one component of a vertex format (0 for an unknown one).
uint32_t GetBatchFormatSize(uint32_t format);
// The channels the shader reads that the mesh lacks, limited to normal, tangent and colour, plus the
// first texture coordinate when the mesh has none and the shader reads any.
uint32_t GetBatchMissingChannels(uint32_t meshChannels, uint32_t shaderChannels);
// The chunk layout: position and the shader's channels the mesh has (their source formats), then
// defaults for the missing ones (float normal and tangent, 4-byte colour, two-float texture
// coordinate). The stride.
uint32_t BuildBatchVertexLayout(BatchVertexLayout& out, const BatchChannel source[kBatchChannelCount], uint32_t meshChannels, uint32_t shaderChannels);
// The mode word of a mesh for the chunk layout.
uint32_t GetBatchTransformMode(uint32_t meshChannels, uint32_t shaderChannels, int transformType);

// Transforms vertices first .. first + count - 1 into destination (count x the layout's stride).
void TransformBatchVertices(const Matrix4x4f& matrix, const BatchVertexSource& source, uint32_t firstVertex, uint32_t count, const BatchVertexLayout& layout,
                            uint8_t* destination, uint32_t mode);

// Indices a mesh adds to a chunk: strips made even and, after the first mesh, 2 joining indices;
// quads 6 per 4; others as they are.
uint32_t GetBatchIndexCount(GfxPrimitiveType topology, uint32_t indexCount, bool firstInChunk);
// Writes the mesh's indices rebased by `rebase` (output position - first vertex); quads become
// triangles; a strip after another gets the joining pair (previous last index, first new index) and
// an odd strip repeats its last index. The count written.
uint32_t WriteBatchIndices(uint16_t* destination, const uint16_t* source, uint32_t indexCount, GfxPrimitiveType topology, int32_t rebase,
                           bool firstInChunk);
