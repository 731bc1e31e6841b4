#pragma once
// The legacy deferred lighting loop (rendering path 2): a base pass draws every object with a legacy
// deferred subshader ("PREPASSBASE") into a normals-and-specular texture and the camera's depth and
// stencil, a lighting pass draws every visible light from that texture and the depth into a light
// buffer, and a final pass ("PREPASSFINAL") draws the objects again, combining the light buffer with
// their own materials into the camera target. Objects without a legacy deferred subshader are handed
// back as leftovers for the forward loop. Main thread only; draws directly through a BatchRenderer.
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Utilities/dynamic_array.h"

class RenderTexture;
struct CullResults;

// Draws the opaque list on path 2 and appends the records without a legacy deferred subshader to
// `leftovers`. The outputs start empty: `depthTexture` is the camera's depth texture (the normals
// texture paired with the target depth, or a depth texture of its own), `depthNormalsTexture` the
// combined depth-normals texture when the camera asks for one, `depthResolved` whether the depth
// texture holds its own depth buffer. All are temporaries of the camera stack.
void RenderLegacyDeferredLoop(RenderLoopContext& context, const dynamic_array<RenderObjectData>& opaque, dynamic_array<RenderObjectData>& leftovers,
                              CullResults& results, RenderTexture*& depthTexture, RenderTexture*& depthNormalsTexture, bool& depthResolved);
