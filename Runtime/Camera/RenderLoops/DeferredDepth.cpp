#include "Runtime/Camera/RenderLoops/DeferredDepth.h"

#include "Runtime/Camera/RenderLoops/RenderLoop.h"

// Not drawn yet: the deferred paths get their depth textures in a following change.
void ResolveDeferredDepth(GfxDevice&, RenderSurfaceBase*, int, DeferredDepthTexture& out) { out = DeferredDepthTexture(); }

void RenderLeftoverDepth(RenderLoopContext&, CullResults&, int32_t, const dynamic_array<RenderObjectData>&, RenderSurfaceBase*, RenderSurfaceBase*, bool) {}

int32_t RenderBasePassDepth(RenderLoopContext&, const RenderObjectData*, const int32_t*, int, ShaderPassContext&) { return 0; }

int32_t CombineDepthNormals(ShaderPassContext&) { return 0; }

void ReleaseDepthNormalsCombineMaterial() {}
