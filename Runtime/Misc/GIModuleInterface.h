#pragma once
// What engine classes see of the realtime global-illumination module (its slot: GetIEnlighten). The
// scene loader drives it while it integrates a scene, the lightmap settings when a scene finished
// loading or unloads, and the material-property animation binding when an animated emission colour
// changes. All operations run on the main thread.
#include <cstdint>

#include "Runtime/Utilities/CoreString.h"

class Object;
class LightmapSettings;

class IEnlighten
{
public:
    // The renderer's emissive colour (r, g, b, a as scripts read it) in the realtime global
    // illumination; true when the renderer has a realtime GI entry, its emission was updated and its
    // system queued.
    [[nodiscard]] virtual bool UpdateRendererEmission(Object& renderer, const float* rgba) = 0;
    // Queues the albedo and emission of the renderer's GI system for rendering again; false when the
    // renderer is not in the scene's GI mapping.
    [[nodiscard]] virtual bool QueueRendererMaterialUpdate(int32_t rendererInstanceID) = 0;
    // After a scene became active: its systems are synchronised, added to the others for load modes
    // 1 and 5, replacing them for every other mode.
    virtual void OnSceneLoaded(int sceneHandle, int loadMode) = 0;
    // Brings the GI kit's systems and probe sets in line with the loaded scenes' GI mapping; only
    // adds the scene's systems when additive.
    virtual void SyncSceneSystems(int sceneHandle, bool additive, const core::string& folder) = 0;
    // Loads the GI data of a loading scene within the budget; true when all of it is loaded (which
    // also resumes the frame updates), false to be called again.
    [[nodiscard]] virtual bool LoadSceneData(int milliseconds, int sceneHandle, LightmapSettings* settings, int loadMode) = 0;
    virtual void QueueAllSystemsForMaterialUpdate() = 0;
    // The environment is sent to the kit again on the next frame.
    virtual void InvalidateEnvironment() = 0;
    // The frame updates pause until the loading scene's GI data is loaded.
    virtual void SuspendUpdates() = 0;
    virtual void Reserved() = 0;

protected:
    // The module owns its implementation; nobody deletes it through this interface.
    ~IEnlighten() = default;
};
