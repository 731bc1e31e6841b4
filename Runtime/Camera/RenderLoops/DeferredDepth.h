#pragma once
// The depth textures the deferred paths make from what they already drew, instead of a separate
// depth pass: a resolved copy of the G-buffer's depth ("Deferred Depth") on the devices that cannot
// sample the depth they render into, the depth of objects left to the forward loop added to the
// deferred depth, the base-pass depth of the legacy deferred lighting path ("Deferred BasePassDepth")
// and the camera's depth-normals texture combined from depth and G-buffer normals ("Camera
// DepthNormals"). Textures are instance ids of temporary built-in render textures (0: none).
#include <cstdint>

#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Utilities/dynamic_array.h"

class GfxDevice;
struct CullResults;
struct RenderSurfaceBase;
struct ShaderPassContext;

// Where a resolved depth texture went.
struct DeferredDepthTexture
{
    int32_t texture = 0;   // instance id of "Deferred Depth" (0: none made)
    TextureID textureID;   // its device texture
    bool resolved = false; // the active depth was resolved into it
};

// Only on the devices with renderer id 11 or 17: makes "Deferred Depth" (camera size, the given depth
// code) and resolves the active depth surface into it. Elsewhere (and when the pool has no texture)
// `out` stays empty.
void ResolveDeferredDepth(GfxDevice& device, RenderSurfaceBase* depthSurface, int depthCode, DeferredDepthTexture& out);

// Draws the depth of the leftover objects (the camera depth pass) into the deferred depth surface,
// with the colour surface bound: every leftover when `all` (the camera wants a depth texture), else
// only the shadow receivers with a forward subshader. Nothing happens for an empty selection. With
// the caps' depth-bias flag a global depth bias of 1 is set during the draw. `target` is the camera
// target's instance id (0 the back buffer).
void RenderLeftoverDepth(RenderLoopContext& context, CullResults& results, int32_t target, const dynamic_array<RenderObjectData>& leftovers,
                         RenderSurfaceBase* colorSurface, RenderSurfaceBase* depthSurface, bool all);

// Makes "Deferred BasePassDepth", binds and clears it, and draws every "PREPASSBASE" pass of the
// records (in draw order) whose shaders have a base-pass subshader, one node at a time. Returns the
// texture (0 when the pool had none).
int32_t RenderBasePassDepth(RenderLoopContext& context, const RenderObjectData* records, const int32_t* drawOrder, int count,
                            ShaderPassContext& passContext);

// Combines the bound depth and G-buffer normals into "Camera DepthNormals" with
// "Hidden/Internal-CombineDepthNormals" (its material made once and kept), binds it as
// "_CameraDepthNormalsTexture" and "_LastCameraDepthNormalsTexture" and returns it; 0 when the shader
// cannot be found or the pool has no texture.
int32_t CombineDepthNormals(ShaderPassContext& passContext);
// Drops the kept combine material (process shutdown and tests).
void ReleaseDepthNormalsCombineMaterial();
