#pragma once
// The sprite side of the render-node path: renderer type 3's two preparation callbacks (main thread
// and job), the per-node record that keeps the drawn mesh block and GPU buffer set alive for the
// frame, and the draw callbacks: one node through the device's dynamic vertex buffer, one node from
// its GPU buffers (colour and mirroring as "_RendererColor" and "_Flip"), and a batch that joins
// small meshes into dynamic-batch runs with colour and mirroring written into the vertices.
#include <cstdint>

#include "Runtime/Camera/RenderNode.h"

class GfxBuffer;
class MeshBuffers;
class SharedMeshData;
class SpriteRenderer;
class SpriteRenderData;
struct DrawBuffersRange;
struct MeshDrawBuffers;
struct RenderNodePrepareContext;

// The per-node data. Colour and flips lead: instancing reads them there (SpriteInstanceData).
struct SpriteNodeData
{
    float color[4];
    uint8_t flipX;
    uint8_t flipY;
    int32_t maskInteraction;
    MeshBuffers* buffers;      // one reference
    SharedMeshData* mesh;      // one reference
    GfxBuffer* ownVertexBuffer;
};

// Dynamic-batching limits of one node and of one run.
enum
{
    kSpriteBatchMaxNodeVertices = 300,
    kSpriteBatchMaxNodeChannelVertices = 900,
    kSpriteBatchMaxIndices = 32000,
    kSpriteBatchMaxRunVertices = 65536,
};

// Fills the sprite part of a node whose common part is built: the node data from the render data,
// the renderer's colour, flips, mask interaction and own vertex buffer, the mesh identity and the
// callbacks. False (nothing kept) when the data gets no page.
[[nodiscard]] bool FillSpriteNode(RenderNode& node, PerThreadPageAllocator& pages, const SpriteRenderer& renderer, const SpriteRenderData& data,
                                  SharedMeshData* mesh);

void PrepareSpriteNodesMainThread(RenderNodePrepareContext& context);
void PrepareSpriteNodesJob(RenderNodePrepareContext& context);

// The callbacks. The draw callbacks' extra argument leads with the channel mask the pass reads; the
// batched draw's is a BatchedDrawContext: with instancing data the batch goes to the instanced draw,
// each instance's buffers from FillSpriteInstanceDrawBuffers.
void DrawSpriteNodeDynamic(const RenderNode* nodes, int nodeIndex, int subsetIndex, void* extra);
void DrawSpriteNodeFromBuffers(const RenderNode* nodes, int nodeIndex, int subsetIndex, void* extra);
void DrawSpriteNodesBatched(const RenderNode* nodes, const BatchedDrawItem* items, int itemCount, int batchOptions, void* extra);
void ReleaseSpriteNodeData(RenderNodeQueue& queue, int nodeIndex);
// An instance's draw buffers: the sprite's GPU streams (no own vertex buffer), declaration and
// sub-mesh range. Bit 0 of the result set when filled; 0 without a vertex format, vertices, an index
// buffer or a stream.
int FillSpriteInstanceDrawBuffers(const RenderNode& node, uint32_t channelMask, int subMesh, MeshDrawBuffers& buffers, DrawBuffersRange& range);

// Whether the node is a sprite renderer's (its draw callback is one of the sprite draws).
bool IsSpriteRendererNode(const RenderNode& node);
// The shader property ids of "_RendererColor" and "_Flip".
int32_t GetSpriteRendererColorPropertyID();
int32_t GetSpriteFlipPropertyID();

// The widened channel mask of a batch (every channel from the lowest to the highest needed one at or
// above the colour channel, and the position) and whether a node with these counts may start a
// dynamic-batching run.
uint32_t WidenSpriteBatchChannels(uint32_t channels);
bool CanSpriteNodeStartBatch(uint32_t vertexCount, uint32_t indexCount, uint32_t channelCount, bool dynamicBatchingAllowed);
