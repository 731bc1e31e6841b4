/*
 * Answers whether realtime GI is in use by combining the settings' own flags with what the
 * services say the pipeline supports, hands out the current settings or a fallback, and gathers
 * the non-persistent renderers.
 */
#include "Runtime/Graphics/Mesh/Renderers/LightingSettings.h"

#include "Runtime/Camera/Renderer.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderersServices.h"

namespace
{
    bool IsRealtimeBakeSupported()
    {
        // The service pointer may be null; realtime bakes then count as unsupported, whatever the
        // settings' flags say.
        bool (*supported)(int) = GetMeshRenderersServices().isLightmapBakeTypeSupported;
        return supported != nullptr && supported(kLightmapBakeTypeRealtime);
    }
}

void GISettings::Init()
{
    m_BounceScale = 1;
    m_IndirectOutputScale = 1;
    m_AlbedoBoost = 1;
    m_TemporalCoherenceThreshold = 1;
    m_EnvironmentLightingMode = 0;
    m_EnableBakedLightmaps = true;
    m_EnableRealtimeLightmaps = true;
}

bool GISettings::IsRealtimeGIEnabled() const { return IsRealtimeBakeSupported() && m_EnableRealtimeLightmaps; }

bool GISettings::UsesRealtimeEnvironmentLighting() const
{
    // With realtime GI on, mode 1 gives false while baked lightmaps are enabled and true once they
    // are off.
    return IsRealtimeBakeSupported() && m_EnableRealtimeLightmaps && (m_EnvironmentLightingMode == 0 || !m_EnableBakedLightmaps);
}

GISettings& GetGISettings()
{
    if (GISettings* (*scene)() = GetMeshRenderersServices().getLightmapGISettings)
        if (GISettings* settings = scene())
            return *settings;
    // The fallback is one shared, writable object, so a change made through the returned reference
    // stays for later callers.
    static GISettings s_Defaults;
    return s_Defaults;
}

void CollectSceneRenderers(std::vector<Renderer*>& out)
{
    std::vector<Object*> renderers;
    Object::CollectObjectsOfType(TYPEOF(Renderer), renderers, false);
    out.reserve(out.size() + renderers.size());
    for (Object* object : renderers)
        if (!object->IsPersistent())
            out.push_back(static_cast<Renderer*>(object));
}
