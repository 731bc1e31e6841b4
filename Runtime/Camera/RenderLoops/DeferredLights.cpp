// The deferred paths' lights (see DeferredLights.h).
#include "Runtime/Camera/RenderLoops/DeferredLights.h"

#include "Runtime/Camera/Lighting/LightCulling.h"

int GetDeferredLightmappingMode(const CulledLight& light)
{
    if (light.type == 3 || (light.isBaked && light.lightmapBakeType == 2))
        return kDeferredLightBaked;
    if (light.lightmapBakeType == 1 && light.mixedLightingMode == 1)
        return kDeferredLightMixedLightmapped;
    return kDeferredLightRealtime;
}

DeferredLightList* BuildDeferredLightList(const ActiveLights&, CullResults&, ShadowMapCache*, const MinMaxAABB& receiverBounds)
{
    DeferredLightList* list = new DeferredLightList();
    list->receiverBounds = receiverBounds;
    return list;
}

void FreeDeferredLightList(DeferredLightList* list)
{
    delete list;
}

uint32_t GetExcludedLayerStencilBits(uint32_t cullingMask, const DeferredLayerStencilTable& layers)
{
    uint32_t bits = 0;
    for (int layer = 0; layer < 32; ++layer)
        if ((cullingMask & (1u << layer)) == 0 && layers.bits[layer] >= 0)
            bits |= 1u << layers.bits[layer];
    return bits;
}

const DeferredLightMeshes& LoadDeferredLightMeshes()
{
    static DeferredLightMeshes meshes;
    return meshes;
}

void DrawFullScreenQuad(GfxDevice&, const Camera&, float) {}
void DrawFullScreenQuadForEye(GfxDevice&, const Camera&, float, int) {}
void DrawDeferredLightShape(GfxDevice&, const Camera&, const CulledLight&, const Vector3f&, float, const Matrix4x4f&, bool, uint32_t) {}

// Not drawn yet.
void RenderDeferredLights(RenderLoopContext&, CullResults&, DeferredLightList&, RenderTexture*, RenderTexture* const[kDeferredGBufferCount], const Vector4f&,
                          const DeferredLayerStencilTable&, bool, RenderSurfaceBase*)
{
}

void RenderDeferredLight(DeferredLightPassState&, const DeferredLightEntry&) {}
