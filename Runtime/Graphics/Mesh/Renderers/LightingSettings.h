#pragma once
// Queries on the scene's global-illumination settings, and the renderers of the loaded scenes.
#include <cstdint>
#include <vector>

class Renderer;

enum { kLightmapBakeTypeRealtime = 4 };

struct GISettings
{
    float m_BounceScale;
    float m_IndirectOutputScale;
    float m_AlbedoBoost;
    float m_TemporalCoherenceThreshold;
    uint32_t m_EnvironmentLightingMode;
    bool m_EnableBakedLightmaps;
    bool m_EnableRealtimeLightmaps;

    GISettings() { Init(); }
    void Init();
    // Realtime lightmaps are on and the render pipeline supports realtime bakes.
    bool IsRealtimeGIEnabled() const;
    // The same, with environment lighting from realtime GI (mode 0) or no baked lightmaps.
    bool UsesRealtimeEnvironmentLighting() const;

    static const char* GetTypeString() { return "GISettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_BounceScale, "m_BounceScale");
        transfer.Transfer(m_IndirectOutputScale, "m_IndirectOutputScale");
        transfer.Transfer(m_AlbedoBoost, "m_AlbedoBoost");
        transfer.Transfer(m_TemporalCoherenceThreshold, "m_TemporalCoherenceThreshold");
        transfer.Transfer(m_EnvironmentLightingMode, "m_EnvironmentLightingMode");
        transfer.Transfer(m_EnableBakedLightmaps, "m_EnableBakedLightmaps");
        transfer.Transfer(m_EnableRealtimeLightmaps, "m_EnableRealtimeLightmaps");
        transfer.Align();
    }
};

// The scene's settings (through the lightmap settings when they exist).
GISettings& GetGISettings();
// Every live renderer that is not an asset (not persistent), appended.
void CollectSceneRenderers(std::vector<Renderer*>& out);
