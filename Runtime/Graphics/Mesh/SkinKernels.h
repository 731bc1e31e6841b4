#pragma once
// The inner loops of CPU skinning: blend shapes added to a copy of the vertices, and positions,
// normals and tangents transformed by the bone matrices of a SkinRecord. They allocate nothing,
// touch only the record's arrays, and never read or write past either buffer's last vertex.
#include <cstdint>

struct SkinRecord;
struct BlendShapeData;

// Copies vertexCount x sourceStride bytes from the record's source to dest, then adds every active
// blend-shape channel.
void ApplyBlendShapes(const SkinRecord& record, void* dest);
// Adds one frame's deltas to dest scaled by the weight (nothing at 0.0001 or less, 1 at most).
void ApplyBlendShapeFrame(int frame, const BlendShapeData& data, const SkinRecord& record, void* dest, float weight);
// The general kernels for the record's bones per vertex (1, 2 or 4; nothing otherwise) and channel
// set, for any stride and channel offsets. Channels the kernels do not skin keep the source's
// values.
void SkinVertices(const SkinRecord& record);
// The same from another copy of the source vertices (laid out as the record's source).
void SkinVertices(const SkinRecord& record, const void* source);

// Blend shapes of four sampled vertices held as structure of arrays: positions are twelve floats
// (four x, four y, four z), normals the same and used only when the record has normals. The record
// gives the active channel count, the weights and the blend-shape data.
void ApplyBlendShapesToFourVertices(const SkinRecord& record, const uint32_t vertices[4], float* positions, float* normals);
void ApplyBlendShapeFrameToFourVertices(int frame, const BlendShapeData& data, const SkinRecord& record, const uint32_t vertices[4],
                                        float* positions, float* normals, float weight);
