#pragma once
// Per camera pass: one geometry job per visible particle renderer, all writing into one chunk of
// the device's dynamic vertex buffer, plus the shared quad index run; and the render nodes and draw
// callbacks that draw from the ranges recorded in each renderer's render data.
#include <cstdint>

#include "Modules/ParticleSystem/Rendering/ParticleRenderTypes.h"

class BaseRenderer;
class ParticleSystemRenderer;
struct CameraRenderInfo;
struct RenderNodePrepareContext;
class RenderNodeQueue;
struct RenderNodeAddContext;
struct GeometryJobData;
struct RenderNode;
struct BatchedDrawItem;
struct DeviceStencilState;

// The batch callback of renderer type 8 (the camera's will-render list).
void PrepareParticleRenderers(BaseRenderer* const* renderers, int count, const CameraRenderInfo& camera);

// The job function of the particle batch: the shared quad index run or one renderer's vertices,
// then the release of the job's record.
void ParticleGeometryJob(GeometryJobData* record);
// The job function of an instanced mesh renderer: its instance records into the temporary memory
// the device uploads into the renderer's instance buffer, then the release and the job's block.
void ParticleInstanceDataJob(GeometryJobData* record);
// The body shared by the particle and instance jobs: scratch, job attributes, the writer.
void WriteParticleGeometry(ParticleRenderJobData& job, void* vertexOutput, void* indexOutput);
// The end of every particle job: drops the job's reference on the store and the module block.
void ReleaseParticleRenderJob(ParticleRenderJobData& job);

// Render-node preparation of type 8: with materials loaded on demand (main thread) or only loaded
// ones (jobs).
void PrepareParticleRenderNodesMainThread(RenderNodePrepareContext& context);
void PrepareParticleRenderNodesJob(RenderNodePrepareContext& context);
// The particle part of one node, after the common part (the renderer's FillRenderNode).
int FillParticleRenderNode(ParticleSystemRenderer& renderer, RenderNodeQueue& queue, const RenderNodeAddContext& context);

// The three mask stencil states, built at graphics start-up and on device rebuilds, forgotten on
// release; and the trail vertex formats.
void BuildParticleStencilStates();
void ReleaseParticleStencilStates();
// State 0 (no stencil), 1 (VisibleInsideMask) or 2 (VisibleOutsideMask); null until built.
const DeviceStencilState* GetParticleStencilState(int maskInteraction);

// What a particle render node carries: the renderer's render data of the pass and its render mode.
struct ParticleRenderNodeData
{
    ParticleRenderData data;
    uint32_t renderMode;
};

// The draw callbacks of billboard nodes (every render mode but Mesh), one pair per mask
// interaction (None, VisibleInsideMask, VisibleOutsideMask); the batch callback receives the
// entries {node, material index} and the pass's channel mask through extra.
typedef void ParticleNodeDrawFunction(const RenderNode* nodes, int nodeIndex, int subsetIndex, void* extra);
typedef void ParticleNodeBatchDrawFunction(const RenderNode* nodes, const BatchedDrawItem* items, int itemCount, int batchOptions, void* extra);
ParticleNodeDrawFunction* GetParticleBillboardDrawCallback(int maskInteraction);
ParticleNodeBatchDrawFunction* GetParticleBillboardBatchDrawCallback(int maskInteraction);
// The same for Mesh-mode nodes: instanced meshes drawn per mesh from the instance buffer, or the
// per-particle copies the geometry job wrote into the pass's chunk.
ParticleNodeDrawFunction* GetParticleMeshDrawCallback(int maskInteraction);
ParticleNodeBatchDrawFunction* GetParticleMeshBatchDrawCallback(int maskInteraction);
