#pragma once
// Batched drawing of a run of mesh render nodes that share a material pass: statically batched
// meshes as merged index ranges of their shared buffers, small dynamic meshes combined into one
// dynamic-VBO chunk by worker jobs, the rest node by node; a run with an instancing layout goes out
// as instanced draws.
#include <cstdint>

#include "Runtime/Camera/InstancedDrawing.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Graphics/MeshVertexFormat.h"

class GfxDevice;
class SharedMeshData;
struct SubMesh;

// What the batching reads of a node's mesh.
struct MeshBatchSource
{
    SharedMeshData* mesh = nullptr;
    bool additionalStreams = false;
    uint32_t channelMask = 0;  // the channels the mesh's vertices have
    MeshDrawBuffers buffers;
};

// The shared record of a run: the instancing handler (null layout: none) and whether small meshes
// may be combined.
struct MeshBatchRun
{
    const BatchedDrawItem* items = nullptr;
    int count = 0;
    bool allowDynamicBatching = true;
    const InstancedPropertyLayout* instancing = nullptr;
    const InstanceEntrySlot* instanceEntries = nullptr;
    int instanceSlotCount = 0;
};

enum
{
    kDynamicBatchMaxVertices = 300,
    kDynamicBatchMaxComponents = 900,
    kDynamicBatchMaxIndices = 32000,
    kStaticBatchMaxIndices = 0x60000,
    kDynamicBatchMeshesPerJob = 64,
    kDynamicBatchJobsPerChunk = 88,
};

// Whether a mesh of vertexCount vertices may be combined with others for the channels.
bool CanDynamicBatchMesh(const SharedMeshData& mesh, uint32_t channels, uint32_t vertexCount, uint32_t baseVertex);
// The index budget of one batching job.
uint32_t GetDynamicBatchJobIndexBudget(int workerThreads);

// The main routine: nodes drawn by the run's items with the shader's channels.
void DrawMeshNodesBatched(RenderNodeQueue& nodes, const MeshBatchRun& run, uint32_t channels);
// One statically batched run of sub-meshes of one mesh, merged into as few index ranges as the drawn
// index ranges allow, drawn in one call.
void DrawStaticBatch(GfxDevice& device, const Matrix4x4f& matrix, const SubMesh* subMeshes, int subMeshCount, const MeshDrawBuffers& buffers,
                     const BatchedDrawItem* items, int count, int indexSize);
// The instancing draw-buffers getter of mesh nodes (through the mesh data hook).
int GetMeshNodeDrawBuffers(const RenderNode& node, uint32_t channels, int subMesh, MeshDrawBuffers& buffers, DrawBuffersRange& range);
