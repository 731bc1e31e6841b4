#pragma once
// What the player's pause, focus, quit and shutdown need from subsystems above this layer or not
// built yet: audio, playable graphs, the screen manager's cursor, managed code's quit answers, and
// the shutdown steps of the modules that own resources. The start-up's owner fills the members once
// (copy the current record, set the members, install it); tests install doubles the same way.
// Without a provider each entry does what its comment names.
#include <cstddef>
#include <cstdint>

class Object;

struct PlayerServices
{
    // --- Audio module ------------------------------------------------------------------------------
    // Pauses or resumes all output. Null: no audio module.
    // Filled by VeltoAudio.
    void (*setAudioPaused)(bool paused) = nullptr;
    // Stops audio when the application quits. Null: nothing.
    // Filled by VeltoAudio.
    void (*stopAudio)() = nullptr;

    // --- Playable graphs ---------------------------------------------------------------------------
    // The paused value; resuming also empties the manager's pending per-frame lists. Null: nothing.
    // Filled by VeltoDirector.
    void (*setPlayablesPaused)(bool paused) = nullptr;

    // --- Screen manager: its cursor (null members: no screen manager) ------------------------------
    // Filled by VeltoPlayerStartup.
    void (*releaseCursor)(bool release) = nullptr;
    // Filled by VeltoPlayerStartup.
    void (*setCursorVisible)(bool visible) = nullptr;
    // Filled by VeltoPlayerStartup.
    void (*setRequestedCursorLock)(int mode) = nullptr;
    // Adds (add true) or removes a cursor-lock suspension reason; the effective lock follows.
    // Filled by VeltoPlayerStartup.
    void (*changeCursorLockSuspension)(int reason, bool add) = nullptr;
    // Filled by VeltoPlayerStartup.
    void (*destroyScreenManager)() = nullptr;

    // --- Frame rendering: the render manager's part of each frame (null: nothing drawn) ---------------
    // Prepares the frame's cameras before any display renders.
    // Filled by VeltoCamera.
    void (*prepareFrameRendering)() = nullptr;
    // Renders the cameras that target the display.
    // Filled by VeltoCamera.
    void (*renderDisplayCameras)(int displayIndex) = nullptr;
    // Draws the logo splash screen over the display while it has not finished.
    // Filled by VeltoSprites.
    void (*drawSplashScreen)(int displayIndex) = nullptr;
    // The frame-capture module's present hook: called with 1 before the frame is presented and with 0
    // after. Null: nothing.
    // Empty in the player: this system has no frame-capture module.
    void (*framePresentHook)(int beforePresent) = nullptr;

    // --- Managed code --------------------------------------------------------------------------------
    // Whether managed code lets the application quit. Null: true.
    // Filled by VeltoPlayer.
    bool (*applicationWantsToQuit)() = nullptr;
    // The managed quit notification. Null: nothing.
    // Filled by VeltoPlayer.
    void (*applicationQuit)() = nullptr;
    // Application.CallLowMemory, when the managed runtime is loaded. Null: nothing.
    // Filled by VeltoPlayer.
    void (*callLowMemory)() = nullptr;
    // Sorts behaviour instance ids by script execution order (stable). Null: id order kept.
    // Filled by VeltoPlayer.
    void (*sortByExecutionOrder)(int32_t* instanceIDs, size_t count) = nullptr;
    // Calls OnDisable of a behaviour that is not marked disabled. Null: nothing.
    // Filled by VeltoPlayer.
    void (*callOnDisable)(Object& behaviour) = nullptr;

    // --- Loading -------------------------------------------------------------------------------------
    // Filled by VeltoPlayerStartup.
    void (*stopPreloadManager)() = nullptr;
    // Empty in the player: no provider yet: the scene manager frees its scenes with its own clean-up.
    void (*releaseSceneRecords)() = nullptr;

    // --- Shutdown of modules that own resources ------------------------------------------------------
    // The graphics device: waits for its geometry jobs and finishes rendering. Null: no device.
    // Filled by VeltoCamera.
    void (*finishGraphics)() = nullptr;
    // Writes the player preferences to disk (at pause and at clean-up). Null: nothing is written.
    // Filled by VeltoPlayerStartup.
    void (*writePlayerPrefs)() = nullptr;
    // Filled by VeltoEngineEntry.
    void (*releaseTouches)() = nullptr;
    // Releases the text module's cached laid-out text. Null: nothing.
    // Filled by VeltoTextRendering.
    void (*releaseTextCaches)() = nullptr;
    // Deletes every temporary render texture of the render-buffer manager, in use or free.
    // Filled by VeltoMaterials.
    void (*releaseTemporaryRenderTextures)() = nullptr;
    // Filled by VeltoMaterials.
    void (*destroyRenderBufferManager)() = nullptr;
    // Filled by VeltoMaterials.
    void (*clearMaterialPropertySheets)() = nullptr;
    // The resource manager: unloads every loaded built-in resource.
    // Filled by VeltoPlayerStartup.
    void (*unloadBuiltinResources)() = nullptr;
    // --- Clean-up around a scene replacement ---------------------------------------------------------
    // The render-buffer manager: advances its frame and deletes its free temporary render textures
    // not used in this frame.
    // Filled by VeltoMaterials.
    void (*releaseUnusedTemporaryRenderTextures)() = nullptr;
    // The graphics device forgets its cached state.
    // Filled by VeltoCamera.
    void (*invalidateGraphicsState)() = nullptr;
    // Filled by VeltoPlayerStartup.
    void (*collectManagedGarbage)() = nullptr;
    // Updates renderers and lights once.
    // Filled by VeltoCamera.
    void (*updateRenderersAndLights)() = nullptr;
    // The physics manager's reset (called while manager slot 9 is loaded).
    // Filled by VeltoPhysics.
    void (*resetPhysicsManager)(int mode) = nullptr;

    // --- The start with graphics (null: nothing) ----------------------------------------------------
    // The dynamic-scale and frame-timing managers.
    // Filled by VeltoCamera.
    void (*createFrameManagers)() = nullptr;
    // The shader level-of-detail limit (first is true only the first time) and the process-wide
    // shader keyword and property state.
    // Filled by VeltoPlayerStartup.
    void (*initializeShaderGlobals)(bool first) = nullptr;
    // The registered static vertex formats, then the shader class's built-in error and default shaders.
    // Filled by VeltoPlayerStartup.
    void (*loadBuiltinGraphicsAssets)() = nullptr;
    // The graphics settings: their always-included shaders (before the first scene loads) and the
    // tier settings of the active renderer (the shader defines of the running device's platform).
    // Filled by VeltoCamera.
    void (*resolveAlwaysIncludedShaders)() = nullptr;
    // Filled by VeltoCamera.
    void (*selectGraphicsTierSettings)() = nullptr;
    // The render manager forgets its cached state when play stops.
    // Filled by VeltoCamera.
    void (*clearRenderManagerState)() = nullptr;
    // The global shader time parameters from the time manager (-1: its current time).
    // Filled by VeltoPlayerStartup.
    void (*setGlobalShaderTime)(double time) = nullptr;

    // After the objects are gone: the preload manager, the persistent manager and the asynchronous
    // reads, the scripting runtime, the job system and the serialization layer's name table.
    // Filled by VeltoPlayerStartup.
    void (*shutdownEngineServices)() = nullptr;
};

const PlayerServices& GetPlayerServices();
// Replaces the whole record.
void InstallPlayerServices(const PlayerServices& services);
// Back to the defaults (all null).
void ResetPlayerServices();
