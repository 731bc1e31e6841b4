#pragma once
// Drawing a prepared shadow map: the temporary "Shadowmap" texture, the light's caster parameters,
// one pass per cascade, cube face or spot frustum with the light's command buffers around it, and
// the casters of each pass divided among scratch jobs that sort and batch them with their materials'
// shadow caster passes.
#include <cstdint>

#include "Runtime/Camera/RenderLoops/ShadowMapJobs.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"

class RenderTexture;

// Indices into a light's command-buffer lists.
enum LightRenderEvent
{
    kLightEventBeforeShadowMap = 0,
    kLightEventAfterShadowMap = 1,
    kLightEventBeforeScreenspaceMask = 2,
    kLightEventAfterScreenspaceMask = 3,
    kLightEventBeforeShadowMapPass = 4,
    kLightEventAfterShadowMapPass = 5,
};

// Which passes a light's command buffer runs in.
enum ShadowPassMask : uint32_t
{
    kShadowPassPositiveX = 1,
    kShadowPassNegativeX = 2,
    kShadowPassPositiveY = 4,
    kShadowPassNegativeY = 8,
    kShadowPassPositiveZ = 16,
    kShadowPassNegativeZ = 32,
    kShadowPassAllCubeFaces = 63,
    kShadowPassCascade0 = 64,
    kShadowPassCascade1 = 128,
    kShadowPassCascade2 = 256,
    kShadowPassCascade3 = 512,
    kShadowPassAllCascades = 960,
    kShadowPassSpot = 1024,
    kShadowPassAll = 2047,
};

// Waits for the header's job and draws its map; the temporary texture (the caller gives it back to the
// pool when the light is done), or null: the light is then drawn without shadows. activeFlags are the
// caller's render-target flags.
[[nodiscard]] RenderTexture* RenderShadowMap(ShadowMapJobHeader& header, ShaderPassContext& passContext, uint32_t activeFlags);

// Runs the light's command buffers of one event whose shadow pass mask shares a bit with mask.
void ExecuteLightCommandBuffers(const SharedLightData& light, LightRenderEvent event, uint32_t mask, ShaderPassContext& passContext);
