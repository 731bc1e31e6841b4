#pragma once
// What lights and the render settings need from the layers above them: the global-illumination
// falloff table, the halo and lens-flare lists, the reflection probes' default reflection and the
// built-in spot cookie. A provider copies the current record, sets its members and installs it once
// at start-up. Without a provider a member does what its comment names.
#include <cstdint>

#include "Runtime/Math/Color.h"

class LightFalloffTable;
class Transform;

// What one lens-flare slot shows.
struct LightFlareSlot
{
    Transform* transform = nullptr;
    int32_t flareInstanceID = 0;
    bool infinite = false;
    float brightness = 1.0f;
    float fadeSpeed = 3.0f;
    ColorRGBAf color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    uint32_t layerMask = 0;
    uint32_t ignoredLayers = 0;
};

struct LightingServices
{
    // The realtime global-illumination manager's current falloff table with one reference taken for
    // the caller, created on the first request. Null member or result: records keep no table.
    // Filled by VeltoGI.
    LightFalloffTable* (*acquireFalloffTable)() = nullptr;
    // Whether the realtime GI irradiance output is shared-exponent RGB (texture format 22), which
    // realtime lightmaps then decode with scale 1 instead of the RGBM range 5. Null: false.
    // Filled by VeltoGI.
    bool (*isGIIrradianceRGB9e5)() = nullptr;

    // Adds a halo entry and returns its id (0: refused). Null: 0 (no halo).
    // Filled by VeltoRenderLoops.
    int32_t (*addHalo)() = nullptr;
    // Removes the entry with the id. Null: nothing.
    // Filled by VeltoRenderLoops.
    void (*removeHalo)(int32_t id) = nullptr;
    // Writes the entry with the id (no entry: nothing). Null: nothing.
    // Filled by VeltoRenderLoops.
    void (*setHalo)(int32_t id, Transform& transform, ColorRGBA32 color, float size, uint32_t layerMask) = nullptr;
    // A free lens-flare slot's index. Null: -1 (no flare).
    // Filled by VeltoRenderLoops.
    int32_t (*acquireFlareSlot)() = nullptr;
    // Frees the slot. Null: nothing.
    // Filled by VeltoRenderLoops.
    void (*releaseFlareSlot)(int32_t slot) = nullptr;
    // Fills the slot and marks it in use. Null: nothing.
    // Filled by VeltoRenderLoops.
    void (*fillFlareSlot)(int32_t slot, const LightFlareSlot& data) = nullptr;

    // The reflection probes' default reflection becomes the cubemap (instance id, 0: none) with the
    // intensity. Null: nothing.
    // Filled by VeltoRenderLoops.
    void (*setDefaultReflection)(int32_t cubemapInstanceID, float intensity) = nullptr;
    // The render settings' class initialisation makes the reflection probe manager and its clean-up
    // destroys it. Null: nothing (no manager; renderers get no probe data).
    // Filled by VeltoRenderLoops.
    void (*createReflectionProbes)() = nullptr;
    // Filled by VeltoRenderLoops.
    void (*destroyReflectionProbes)() = nullptr;
    // The instance id of the built-in spot cookie texture. Null: 0.
    // Empty in the player: the player's built-in resources carry no spot cookie, so spot lights have none.
    int32_t (*getBuiltinSpotCookie)() = nullptr;
};

const LightingServices& GetLightingServices();
// Replaces the whole record.
void InstallLightingServices(const LightingServices& services);
// Back to the defaults (all null).
void ResetLightingServices();
