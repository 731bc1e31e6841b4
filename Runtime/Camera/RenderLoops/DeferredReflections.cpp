// The deferred reflections (see DeferredReflections.h).
#include "Runtime/Camera/RenderLoops/DeferredReflections.h"

bool CompareReflectionProbes(const CulledReflectionProbe& a, const CulledReflectionProbe& b)
{
    if (a.data.importance != b.data.importance)
        return a.data.importance < b.data.importance;
    return SqrMagnitude(a.bounds.m_Extent) > SqrMagnitude(b.bounds.m_Extent);
}

// Not drawn yet.
void RenderDeferredReflections(RenderLoopContext&, CullResults&, RenderTexture*, RenderSurfaceBase*, RenderTexture*& reflections)
{
    reflections = nullptr;
}

void ComposeDeferredReflections(RenderLoopContext&, RenderTexture*, RenderTexture*, RenderSurfaceBase*) {}
