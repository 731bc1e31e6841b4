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

// The batch callback of renderer type 8 (the camera's will-render list).
void PrepareParticleRenderers(BaseRenderer* const* renderers, int count, const CameraRenderInfo& camera);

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
