#pragma once
// The deferred reflections: when the built-in deferred reflections shader is on, the deferred loop
// renders the scene's default reflection and then every visible reflection probe over the G-buffer
// pixels into the "Deferred Reflections" texture (blended one over another, least important first),
// and adds that texture into the light buffer afterwards.
#include "Runtime/Camera/ReflectionProbeTypes.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class RenderTexture;
struct CullResults;
struct RenderLoopContext;

// Importance ascending, then the larger box (squared length of its size) first.
bool CompareReflectionProbes(const CulledReflectionProbe& a, const CulledReflectionProbe& b);

// Renders the reflections into a new "Deferred Reflections" temporary texture (the camera target's
// size, bound with depthSurface, the camera target's depth carrying the G-buffer's stencil) between
// the camera events 21 and 22; the texture is returned in reflections (null when nothing could be
// drawn: no material or no texture). The caller gives the texture back to the temporary pool.
void RenderDeferredReflections(RenderLoopContext& context, CullResults& results, RenderTexture* cameraTarget, RenderSurfaceBase* depthSurface,
                               RenderTexture*& reflections);
// Adds the reflections texture into the light buffer (null: the back buffer), bound with
// depthSurface, with the material's second pass; nothing when the material has fewer than two
// passes or there is no texture.
void ComposeDeferredReflections(RenderLoopContext& context, RenderTexture* reflections, RenderTexture* lightBuffer, RenderSurfaceBase* depthSurface);
