// The particle core's view of the renderer component on the system's game object.
#include "Modules/ParticleSystem/Core/ParticleRendererLink.h"

#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Rendering/ParticleSystemRenderer.h"

namespace
{
    // Looked up anew on each call and not cached, so a renderer added or removed between calls is
    // noticed. Callers must handle null, which covers both a missing game object and a missing
    // component.
    ParticleSystemRenderer* LinkRendererOf(const ParticleSystem& system)
    {
        GameObject* go = system.GetGameObjectPtr();
        return go != nullptr ? go->QueryComponent<ParticleSystemRenderer>() : nullptr;
    }
}

bool GetParticleRendererValues(const ParticleSystem& system, ParticleRendererValues& values)
{
    // Reset before the lookup, so a reused struct holds defaults on a false return;
    // EnsureArraysForModules reads the stream mask even then.
    values = ParticleRendererValues();
    const ParticleSystemRenderer* renderer = LinkRendererOf(system);
    if (renderer == nullptr)
        return false;
    const ParticleRendererSettings& s = renderer->GetSettings();
    values.renderMode = s.m_RenderMode;
    values.velocityScale = s.m_VelocityScale;
    values.lengthScale = s.m_LengthScale;
    values.pivot = s.m_Pivot;
    // A box inverted on any axis counts as no mesh bounds, while a flat one (min equal to max)
    // still counts.
    values.meshBoundsSet = s.m_MeshBoundsMin.x <= s.m_MeshBoundsMax.x && s.m_MeshBoundsMin.y <= s.m_MeshBoundsMax.y &&
                           s.m_MeshBoundsMin.z <= s.m_MeshBoundsMax.z;
    // Half the box: x from -1 to 3 gives an extent of 2. Without bounds the default of 1 per axis
    // stays.
    if (values.meshBoundsSet)
        values.meshExtent = (s.m_MeshBoundsMax - s.m_MeshBoundsMin) * 0.5f;
    values.vertexStreamMask = renderer->GetVertexStreamMask();
    return true;
}

bool HasParticleRenderer(const ParticleSystem& system) { return LinkRendererOf(system) != nullptr; }

bool IsParticleRendererVisible(const ParticleSystem& system)
{
    const ParticleSystemRenderer* renderer = LinkRendererOf(system);
    // A missing renderer reports not visible.
    return renderer != nullptr && (renderer->GetRendererData().flags & kRendererVisibleBit) != 0;
}

bool IsParticleRendererInScene(const ParticleSystem& system)
{
    const ParticleSystemRenderer* renderer = LinkRendererOf(system);
    return renderer != nullptr && renderer->IsInScene();
}

void RefreshParticleRendererSceneNode(ParticleSystem& system)
{
    if (ParticleSystemRenderer* renderer = LinkRendererOf(system))
        renderer->RefreshSceneNode();
}

void SetParticleRendererRenderingFlag(ParticleSystem& system, bool on)
{
    if (ParticleSystemRenderer* renderer = LinkRendererOf(system))
        renderer->SetParticleRenderingFlag(on);
}
