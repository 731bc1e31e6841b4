#pragma once
// The legacy deferred lighting loop (rendering path 2): a base pass draws every object with a legacy
// deferred subshader ("PREPASSBASE") into a normals-and-specular texture and the camera's depth and
// stencil, a lighting pass draws every visible light from that texture and the depth into a light
// buffer, and a final pass ("PREPASSFINAL") draws the objects again, combining the light buffer with
// their own materials into the camera target. Objects without a legacy deferred subshader are handed
// back as leftovers for the forward loop. Main thread only; draws directly through a BatchRenderer.
// Textures are instance ids of temporary built-in render textures (0: none).
#include <cstdint>

#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Utilities/dynamic_array.h"

struct CullResults;

// What the loop hands back besides the leftovers (all empty at the start).
struct LegacyDeferredOutputs
{
    int32_t depthTexture = 0;        // the normals texture paired with the target depth, or a depth texture of its own
    int32_t depthNormalsTexture = 0; // "Camera DepthNormals" when the camera asks for depth-normals
    bool depthResolved = false;      // the depth texture holds its own depth buffer
};

// Draws the opaque list on path 2 and appends the records without a legacy deferred subshader to
// `leftovers`.
void DoLegacyDeferredRenderLoop(RenderLoopContext& context, const dynamic_array<RenderObjectData>& opaque, dynamic_array<RenderObjectData>& leftovers,
                                CullResults& results, LegacyDeferredOutputs& outputs);

// The path-2 branch of the deferred loop service: the loop above, its depth outputs left with the
// camera stack's temporaries.
void RenderLegacyDeferredLoop(RenderLoopContext& context, CullResults& results, const dynamic_array<RenderObjectData>& opaque,
                              dynamic_array<RenderObjectData>& leftovers);
