#include "Runtime/Camera/RenderLoops/DeferredDepth.h"

// Not drawn yet: the deferred paths get their depth textures in a following change.
void ResolveDeferredDepth(GfxDevice&, RenderSurfaceBase*, int, RenderTexture*&, TextureID&, bool&) {}

void RenderLeftoverDepth(RenderLoopContext&, CullResults&, RenderTexture*, const dynamic_array<RenderObjectData>&, RenderSurfaceBase*, RenderSurfaceBase*,
                         bool)
{
}

RenderTexture* RenderBasePassDepth(RenderLoopContext&, const RenderObjectData*, const int32_t*, int, ShaderPassContext&) { return nullptr; }

RenderTexture* CombineDepthNormals(ShaderPassContext&) { return nullptr; }

void ReleaseDepthNormalsCombineMaterial() {}
