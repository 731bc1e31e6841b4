#pragma once
// Drawing without a renderer's own pipeline: procedural geometry without vertex buffers, a mesh or
// its sub-meshes straight on the device (optionally through the dynamic vertex buffer), and the draw
// callbacks of line and trail render nodes (mesh renderer nodes draw through their renderers' layer). Each node draw hands the node's own shader
// properties to the device first.
#include <cstdint>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Matrix4x4.h"

class GfxDevice;
class Mesh;
struct MeshDrawBuffers;
struct RenderNode;
class RenderNodeQueue;
struct StaticVertexFormat;

// Topology codes of the procedural draws: 0 triangles, 2 quads (the others as the device has them).
void DrawProcedural(GfxPrimitiveType topology, int vertexCount, int instanceCount);
void DrawProceduralIndirect(GfxPrimitiveType topology, ComputeBufferID argumentBuffer, uint32_t argumentOffset);

// The node's sheet for the material index (its one sheet, or with per-material sheets the entry of
// that material) handed to the device.
void ApplyRenderNodeCustomProperties(GfxDevice& device, const RenderNode& node, int materialIndex);

// One sub-mesh; an index past the last draws the last, a negative one the first.
void DrawMeshRaw(uint32_t channels, Mesh& mesh, int subMeshIndex, const MeshDrawBuffers* extraStreams);
// Every sub-mesh for -1, else the one; between setting the node world matrix and restoring the
// device's world matrix.
void DrawMeshWithMatrix(uint32_t channels, Mesh& mesh, int subMeshIndex, const Matrix4x4f& matrix, int transformType);
void DrawMeshWithWorldMatrix(uint32_t channels, Mesh& mesh, const Matrix4x4f& matrix, int subMeshIndex);
void DrawMeshThroughDynamicVBO(uint32_t channels, Mesh& mesh, uint32_t channelMask, StaticVertexFormat& format);

// The data a line or trail renderer's geometry job leaves in its node.
struct LineRenderNodeData
{
    DynamicVBOChunkHandle chunk;
    uint32_t vertexOffset = 0;
    uint8_t hasLightingData = 0;
    uint32_t vertexCount = 0;
};
struct LineBatchEntry
{
    int nodeIndex;
    int materialIndex;
};
void LineRenderNodeDraw(const RenderNode* nodes, int nodeIndex, uint32_t channels, int materialIndex);
void LineRenderNodeDrawBatched(const RenderNode* nodes, const LineBatchEntry* batch, int count, uint32_t channels);

// The line vertex formats: 24-byte vertices (channels 25) and lit 52-byte ones (channels 31).
StaticVertexFormat& GetLineVertexFormat();
StaticVertexFormat& GetLitLineVertexFormat();
