// Placeholder until the geometry jobs and render nodes land.
#include "Modules/ParticleSystem/Rendering/ParticleGeometryJob.h"
#include "Modules/ParticleSystem/Rendering/ParticleSystemRenderer.h"

// Hands node filling to the base renderer, naming Renderer::FillRenderNode with its class so that
// no override is entered, and returns its result unchanged. The other entry points do nothing, and
// Allocate reports false for any size, so a caller gets no scratch memory.
void PrepareParticleRenderers(BaseRenderer* const*, int, const CameraRenderInfo&) {}
void WriteParticleGeometry(ParticleRenderJobData&, void*, void*) {}
void ReleaseParticleRenderJob(ParticleRenderJobData&) {}
void PrepareParticleRenderNodesMainThread(RenderNodePrepareContext&) {}
void PrepareParticleRenderNodesJob(RenderNodePrepareContext&) {}
int FillParticleRenderNode(ParticleSystemRenderer& renderer, RenderNodeQueue& queue, const RenderNodeAddContext& context)
{
    return renderer.Renderer::FillRenderNode(queue, context);
}
void BuildParticleStencilStates() {}
void ReleaseParticleStencilStates() {}
bool ParticleRenderScratch::Allocate(size_t, bool, bool) { return false; }
void ParticleRenderScratch::Free() {}
