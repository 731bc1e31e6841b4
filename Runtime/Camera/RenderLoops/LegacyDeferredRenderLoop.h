#pragma once
// The legacy deferred lighting loop (rendering path 2): a base pass draws every object with a legacy
// deferred subshader ("PREPASSBASE") into a normals-and-specular texture and the camera's depth and
// stencil, a lighting pass draws every visible light from that texture and the depth into a light
// buffer, and a final pass ("PREPASSFINAL") draws the objects again, combining the light buffer with
// their own materials into the camera target. Objects without a legacy deferred subshader are handed
// back as leftovers for the forward loop. Main thread only; draws directly through a BatchRenderer.
#include <cstdint>

#include "Runtime/Camera/RenderLoops/DeferredLights.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/dynamic_array.h"

class Camera;
class GfxDevice;
class Material;
class RenderTexture;
struct ActiveLights;
struct CullResults;
struct RenderSurfaceBase;
struct ShaderPassContext;

// Draws the opaque list on path 2 and appends the records without a legacy deferred subshader to
// `leftovers`. The outputs start empty: `depthTexture` is the camera's depth texture (the normals
// texture paired with the target depth, or a depth texture of its own), `depthNormalsTexture` the
// combined depth-normals texture when the camera asks for one, `depthResolved` whether the depth
// texture holds its own depth buffer. All are temporaries of the camera stack.
void RenderLegacyDeferredLoop(RenderLoopContext& context, const dynamic_array<RenderObjectData>& opaque, dynamic_array<RenderObjectData>& leftovers,
                              CullResults& results, RenderTexture*& depthTexture, RenderTexture*& depthNormalsTexture, bool& depthResolved);

// ---- The steps, for the loop and its tests --------------------------------------------------------

// The opaque order of the loop (true when a goes first): sorting key, render queue (signed), with
// coarse distance the top byte of the sort distance, then static batches (material, batch id, first
// sub-mesh) before the rest, which go by lightmaps, material, static-batch key (descending), sort
// distance (nearer first) and canvas order (descending).
bool CompareLegacyDeferredObjects(const RenderNodeQueue& queue, const RenderObjectData& a, const RenderObjectData& b, bool coarseDistance);
// The introsort of the render loops with that order.
void SortLegacyDeferredObjects(const RenderNodeQueue& queue, RenderObjectData* records, int count, bool coarseDistance);

// The layers at least one light excludes (the complement of the AND of the non-zero culling masks)
// get, for the first four from layer 0 upwards, the stencil bits 3, 2, 1 and 0.
void BuildLegacyDeferredLayerTable(const ActiveLights& lights, DeferredLayerStencilTable& out);

// "velto_LightmapFade" from the camera's shadow distance d and fade distance e (the sphere fade
// distance when sphere fading, else d): (0, far / d, 1 / (0.2 d), -(e - 0.2 d) / (0.2 d)), or
// (0, +infinity, 0, 1) without a fade distance.
Vector4f MakeLegacyDeferredShadowFade(float farPlane, float shadowDistance, float fadeDistance);
// The ambient colour converted to linear space per channel (alpha kept).
Vector4f LinearizeLegacyDeferredAmbient(const Vector4f& color);

// The state the three steps share within one run of the loop.
struct LegacyDeferredPass
{
    RenderLoopContext* context = nullptr;
    CullResults* results = nullptr;
    Camera* camera = nullptr;
    ShaderPassContext* passContext = nullptr;
    // The sorted opaque records and the draw order over them.
    const RenderObjectData* records = nullptr;
    const int32_t* drawOrder = nullptr;
    int count = 0;
    DeferredLayerStencilTable layers;
    // The camera target (null: the back buffer) and the depth surface the steps draw with.
    RenderTexture* target = nullptr;
    RenderSurfaceBase* targetDepth = nullptr;
    // The loop's "velto_LightmapFade" vector and whether the camera renders with high dynamic range.
    Vector4f shadowFade = Vector4f(0, 0, 0, 1);
    bool highDynamicRange = false;
    // What the base pass found.
    MinMaxAABB receiverBounds;
    bool leftoversHaveReceivers = false;
    // The normals texture of the base pass, the light buffer of the lighting pass (or the fake one)
    // and the depth source the lights read.
    RenderTexture* normals = nullptr;
    RenderTexture* lightBuffer = nullptr;
    RenderSurfaceBase* depthSourceColor = nullptr;
    RenderSurfaceBase* depthSourceDepth = nullptr;
    int lightsDrawn = 0;
};

// Step 1: draws the "PREPASSBASE" passes into "Deferred NormalsSpec" (returned) and the target depth,
// appending the records without a legacy deferred subshader to `leftovers`; shadow receivers in
// shadow range grow the pass's receiver bounds.
RenderTexture* RenderLegacyDeferredBasePass(LegacyDeferredPass& pass, dynamic_array<RenderObjectData>& leftovers);
// Step 2: every light of the list into "Light Buffer" (the main light last); without any light
// drawn, a 16 x 16 "Fake Light Buffer". Nothing without the lighting material.
void RenderLegacyDeferredLighting(LegacyDeferredPass& pass, DeferredLightList& lights);
// Step 3: the "PREPASSFINAL" passes into the camera target with the light buffer bound as
// "_LightBuffer" (the built-in black or white texture when there is none).
void RenderLegacyDeferredFinalPass(LegacyDeferredPass& pass);

// The graphics settings' legacy deferred lighting material, made once (at least two passes); null
// when the setting's mode is 0 or it cannot be made. Forgotten at engine clean-up; destroyed by
// ReleaseLegacyDeferredLightingMaterial (tests and shutdown paths that keep the object system).
Material* GetLegacyDeferredLightingMaterial();
void ReleaseLegacyDeferredLightingMaterial();
