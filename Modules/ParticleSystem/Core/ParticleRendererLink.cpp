// No renderer component is registered for particle systems yet: every system answers as one
// without a renderer.
#include "Modules/ParticleSystem/Core/ParticleRendererLink.h"

bool GetParticleRendererValues(const ParticleSystem&, ParticleRendererValues& values)
{
    values = ParticleRendererValues();
    return false;
}

bool HasParticleRenderer(const ParticleSystem&) { return false; }
bool IsParticleRendererVisible(const ParticleSystem&) { return false; }
bool IsParticleRendererInScene(const ParticleSystem&) { return false; }
void RefreshParticleRendererSceneNode(ParticleSystem&) {}
void SetParticleRendererRenderingFlag(ParticleSystem&, bool) {}
