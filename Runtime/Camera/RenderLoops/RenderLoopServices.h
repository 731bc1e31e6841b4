#pragma once
// What the render loop driver needs from the loops and passes built above or after it: the deferred
// loops, the camera's motion-vector pass and the light halos. Each provider fills its members once
// at start-up (copy the current record, set the members, install it). Without a provider a member
// does what its comment names.
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Utilities/dynamic_array.h"

struct CullResults;

struct RenderLoopServices
{
    // Draws the opaque list with the deferred shading loop (path 3) or the legacy deferred lighting
    // loop (path 2) and appends what it leaves to the forward loop to `leftovers`. Null: the opaque
    // list is drawn by the forward loop.
    // Filled by VeltoRenderLoops.
    void (*renderDeferredLoop)(int renderingPath, RenderLoopContext& context, CullResults& results, const dynamic_array<RenderObjectData>& opaque,
                               dynamic_array<RenderObjectData>& leftovers) = nullptr;
    // The camera's motion-vector pass after the skybox. Null: none.
    // Filled by VeltoRenderLoops.
    void (*renderMotionVectors)(RenderLoopContext& context, CullResults& results) = nullptr;
    // The light halos after the motion vectors. Null: none.
    // Filled by VeltoRenderLoops.
    void (*renderHalos)(RenderLoopContext& context) = nullptr;
};

const RenderLoopServices& GetRenderLoopServices();
// Replaces the whole record.
void InstallRenderLoopServices(const RenderLoopServices& services);
// Back to the defaults (all null).
void ResetRenderLoopServices();
