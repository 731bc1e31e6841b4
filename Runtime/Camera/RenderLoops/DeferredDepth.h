#pragma once
// The depth textures the deferred paths make from what they already drew, instead of a separate
// depth pass: a resolved copy of the G-buffer's depth ("Deferred Depth") on the devices that cannot
// sample the depth they render into, the depth of objects left to the forward loop added to the
// deferred depth, the base-pass depth of the legacy deferred lighting path ("Deferred BasePassDepth")
// and the camera's depth-normals texture combined from depth and G-buffer normals ("Camera
// DepthNormals"). All four are temporary built-in render textures of the camera stack.
#include <cstdint>

#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Utilities/dynamic_array.h"

class GfxDevice;
class RenderTexture;
struct CullResults;
struct RenderSurfaceBase;
struct ShaderPassContext;

// Only on the devices with renderer id 11 or 17: makes "Deferred Depth" (camera size, the given depth
// code) and resolves the depth surface into it; `texture`, `textureID` and `resolved` then name it.
// Elsewhere (and when the pool has no texture) the outputs are left as they are.
void ResolveDeferredDepth(GfxDevice& device, RenderSurfaceBase* depthSurface, int depthCode, RenderTexture*& texture, TextureID& textureID,
                          bool& resolved);

// Draws the depth of the leftover objects (the camera depth pass) into the deferred depth surface,
// with the colour surface bound: every leftover when `all` (the camera wants a depth texture), else
// only the shadow receivers with a forward subshader. Nothing happens for an empty selection. With
// the caps' depth-bias flag a global depth bias of 1 is set during the draw. `target` is the camera
// target (null the back buffer).
void RenderLeftoverDepth(RenderLoopContext& context, CullResults& results, RenderTexture* target, const dynamic_array<RenderObjectData>& leftovers,
                         RenderSurfaceBase* colorSurface, RenderSurfaceBase* depthSurface, bool all);

// Makes "Deferred BasePassDepth", binds and clears it, and draws every "PREPASSBASE" pass of the
// records (in draw order) whose shaders have a base-pass subshader, one node at a time. Returns the
// texture (null when the pool had none).
RenderTexture* RenderBasePassDepth(RenderLoopContext& context, const RenderObjectData* records, const int32_t* drawOrder, int count,
                            ShaderPassContext& passContext);

// Combines the bound depth and G-buffer normals into "Camera DepthNormals" with
// "Hidden/Internal-CombineDepthNormals" (its material made once and kept), binds it as
// "_CameraDepthNormalsTexture" and "_LastCameraDepthNormalsTexture" and returns it; null when the
// shader cannot be found or the pool has no texture.
RenderTexture* CombineDepthNormals(ShaderPassContext& passContext);
// Drops the kept combine material (process shutdown and tests).
void ReleaseDepthNormalsCombineMaterial();
