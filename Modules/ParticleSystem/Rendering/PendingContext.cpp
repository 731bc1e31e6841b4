// Placeholder until the render context and sorting land.
#include "Modules/ParticleSystem/Rendering/ParticleSystemRenderer.h"

// Resets the render context to its defaults and hands out a copy of the renderer's own settings,
// so nothing from an earlier call survives in either; the attribute and sorting steps leave their
// arguments untouched.
void ParticleSystemRenderer::PrepareRenderContext(ParticleSystem&, const CameraRenderInfo&, ParticleStore&, ParticleRenderContext& context,
                                                  ParticleRendererSettings& settings)
{
    context = ParticleRenderContext();
    settings = m_Settings;
}
void PrepareParticleJobAttributes(const ParticleModuleBlock&, ParticleRenderScratch&, const ParticleStore&, ParticleRenderContext&, const ParticleRendererSettings&) {}
void SortParticles(const Matrix4x4f&, const Matrix4x4f&, const ParticleStore&, int, ParticleRenderScratch&) {}
