// The legacy deferred lighting loop: not drawn yet; every record is left to the forward loop.
#include "Runtime/Camera/RenderLoops/LegacyDeferredRenderLoop.h"

void RenderLegacyDeferredLoop(RenderLoopContext& context, const dynamic_array<RenderObjectData>& opaque, dynamic_array<RenderObjectData>& leftovers,
                              CullResults& results, RenderTexture*& depthTexture, RenderTexture*& depthNormalsTexture, bool& depthResolved)
{
    (void)context;
    (void)results;
    depthTexture = nullptr;
    depthNormalsTexture = nullptr;
    depthResolved = false;
    for (const RenderObjectData& record : opaque)
        leftovers.push_back(record);
}
