// The legacy deferred lighting loop: not drawn yet; every record is left to the forward loop.
#include "Runtime/Camera/RenderLoops/LegacyDeferredRenderLoop.h"

void DoLegacyDeferredRenderLoop(RenderLoopContext& context, const dynamic_array<RenderObjectData>& opaque, dynamic_array<RenderObjectData>& leftovers,
                                CullResults& results, LegacyDeferredOutputs& outputs)
{
    (void)context;
    (void)results;
    outputs = LegacyDeferredOutputs();
    for (const RenderObjectData& record : opaque)
        leftovers.push_back(record);
}

void RenderLegacyDeferredLoop(RenderLoopContext& context, CullResults& results, const dynamic_array<RenderObjectData>& opaque,
                              dynamic_array<RenderObjectData>& leftovers)
{
    LegacyDeferredOutputs outputs;
    DoLegacyDeferredRenderLoop(context, opaque, leftovers, results, outputs);
}
