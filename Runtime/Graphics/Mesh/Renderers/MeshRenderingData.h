#pragma once
// The per-node data of a mesh render node: references on the meshes' shared geometry and GPU buffers
// that keep them alive while the node exists, and how one draw gathers its buffers from them.
#include <cstdint>

#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/Graphics/MeshVertexFormat.h"

class Mesh;
class MeshBuffers;
class SharedMeshData;
class RenderNodeQueue;
struct RenderNode;
struct BatchedDrawItem;

struct MeshRenderingData
{
    SharedMeshData* sharedMesh;
    SharedMeshData* additionalSharedMesh;
    MeshBuffers* buffers;
    MeshBuffers* additionalBuffers;
    int32_t rendererInstanceID;
    GfxBuffer* replacementStream0;   // skinned vertices, not owned
    GfxBuffer* previousPositions;    // last frame's skinned vertices, not owned

    // Takes one reference on each mesh's shared data and buffers.
    void Init(Mesh& mesh, Mesh* additional, int32_t instanceID, GfxBuffer* replacement, GfxBuffer* previous);
    void Release();
    // The index buffer and up to four streams with their declaration: the mesh's streams, then the
    // additional mesh's, the previous-position stream (motion vectors) and the default stream while
    // slots remain. True with an index buffer or a stream.
    [[nodiscard]] bool GetStreams(uint32_t requiredChannels, MeshDrawBuffers& out, bool motionVectors) const;
    // The streams and the range of one sub-mesh (past the last, or negative: the last); false when
    // there is nothing to draw, a sub-mesh whose range leaves the mesh's data among them. The streams
    // are GetStreams' with the motion-vector flag.
    [[nodiscard]] bool GetDrawBuffers(uint32_t requiredChannels, int subMeshIndex, MeshDrawBuffers& out, DrawBuffersRange& range,
                                      bool motionVectors = false) const;
};

// The node callbacks of mesh nodes. The draw callback's extra argument points to the channel mask the
// pass reads (null: the mesh's own channels).
void MeshNodeDraw(const RenderNode* nodes, int nodeIndex, int subMeshIndex, void* extra);
void MeshNodeDrawBatched(const RenderNode* nodes, const BatchedDrawItem* items, int itemCount, int batchOptions, void* extra);
void MeshNodeCleanup(RenderNodeQueue& queue, int nodeIndex);
// The vertex format of the previous-position stream: the fifth texture coordinate, three floats.
void RegisterPreviousPositionVertexFormat();
