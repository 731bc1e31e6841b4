#pragma once
// The surface and sky inputs of the realtime GI kit: re-rendering a system's albedo and emission
// through the materials' meta passes into its texture data, turning that data into the kit's albedo
// and emissive buffers and handing them to the kit system, the fast path that changes one
// renderer's emission colour without rendering, and the environment (sky) update. Main thread only.
#include <cstdint>
#include <functional>

#include "Runtime/Utilities/Hash128.h"

class EnlightenRuntimeManager;
class EnlightenSceneMapping;
struct RadiosityData;

// Re-renders one system (its GUID) for ProcessMaterialRenders; the clock answers milliseconds.
struct GIMaterialRenderHooks
{
    std::function<bool(const Hash128& systemGuid, const EnlightenSceneMapping& mapping, bool emission)> rerender;
    std::function<int64_t()> milliseconds;
};
// RerenderSystemMaterials over the steady clock.
GIMaterialRenderHooks MakeGIMaterialRenderHooks();

// Re-renders pending systems from the front, each erased whatever the outcome and, when it
// succeeded, queued for an albedo apply; false once the elapsed whole milliseconds reach the budget,
// true when the list was emptied.
[[nodiscard]] bool ProcessMaterialRenders(EnlightenRuntimeManager& manager, int budgetMilliseconds, const EnlightenSceneMapping& mapping,
                                          const GIMaterialRenderHooks& hooks);
[[nodiscard]] bool ProcessMaterialRenders(EnlightenRuntimeManager& manager, int budgetMilliseconds, const EnlightenSceneMapping& mapping);

// Renders the system's albedo (and emission when enabled; zeroed otherwise) at twice its albedo
// texture size into its texture data, then derives its kit buffers from it. False for a system
// without data, buffers or mapping entry, or when a render or a buffer fails.
[[nodiscard]] bool RerenderSystemMaterials(EnlightenRuntimeManager& manager, const Hash128& systemGuid, const EnlightenSceneMapping& mapping,
                                           bool emissionEnabled);

// Brings the system's buffers up to date from its workspace and queues them to its kit system.
// Failures log "Failed to apply albedo. SystemCoreData %s not found." or "ApplyAlbedo: missing
// buffer... albedo:%p emissive:%p materialWS:%p materialData:%p.".
[[nodiscard]] bool ApplyAlbedo(EnlightenRuntimeManager& manager, const Hash128& systemGuid);

// An emission colour as the kit takes it: red, green and blue converted to linear space, alpha as is.
void GIEmissionToLinear(const float* rgba, float* linear);

// Marks the renderer's materials in the system dynamic and sets their emission (rgba, converted to
// linear space) without rendering, then re-derives the emissive buffer from the texture data.
[[nodiscard]] bool FastAlbedoUpdates(const Hash128& instanceHash, const Hash128& systemHash, RadiosityData* data, const float* rgba);

// The emission colour of one renderer of the scene mapping; false (nothing queued) for a renderer
// outside realtime GI.
[[nodiscard]] bool UpdateRendererEmissionOfManager(EnlightenRuntimeManager& manager, int32_t rendererInstanceID, const float* rgba);

// Sends the sky to the kit when its fingerprint changed (cleared when it cannot be captured or the
// fingerprint is (0, 0)), then marks the kit's inputs changed.
void UpdateEnvironment(EnlightenRuntimeManager& manager);
