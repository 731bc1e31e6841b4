#pragma once
// The engine-wide events: one CallbackArray per event, 63 of them in a fixed order (the member
// number is the position in the record). Each list takes the arguments its raiser passes; the
// comments say when it is raised and with what.
#include <cstdint>
#include "Runtime/Utilities/CallbackArray.h"
#include "Runtime/Logging/LogAssert.h"

class AwakeFromLoadQueue;
class GameObject;
class GenericSlowGarbageCollector;
class MonoScriptCache;
class Camera;
class BaseRenderer;
struct CameraRenderInfo;
struct CullingOutput;
struct SceneCullingParameters;
struct LightCullingJobData;
struct CallbackLights;
class RuntimeScene;

enum { kGlobalCallbackRendererTypeCount = 13 };

struct GlobalCallbacks
{
    // 0: a scene loaded on the single path has been awakened (after "OnLevelWasLoaded").
    CallbackArray<> onSingleSceneLoaded;
    // 1: managed classes or methods became invalid; not raised in the player.
    CallbackArray<> onManagedClassesInvalidated;
    // 2: a scene was unloaded from the scene manager (scene handle).
    CallbackArray<int> onSceneUnloaded;
    // 3: the root objects of unloaded scenes have been destroyed.
    CallbackArray<> onAfterSceneUnload;
    // 4: the loading thread woke up for work (raised on the loading thread).
    CallbackArray<> onLoadingThreadWake;
    // 5, 6: a scene load completes, before (5) and after (6) its objects are awakened
    // (scene handle, the loaded objects, load mode).
    CallbackArray<int, AwakeFromLoadQueue&, int> onBeforeSceneAwake;
    CallbackArray<int, AwakeFromLoadQueue&, int> onAfterSceneAwake;
    // 7: a root transform entered a scene (its game object).
    CallbackArray<GameObject*> onRootTransformEnteredScene;
    // 8: a global texture setting changed (the new value).
    CallbackArray<int> onGlobalTextureSettingChanged;
    // 9: unused-asset collection asks for extra roots (the marker).
    CallbackArray<GenericSlowGarbageCollector&> onCollectUnusedAssetRoots;
    // 10: the script cache of a class has been built.
    CallbackArray<MonoScriptCache*> onScriptCacheBuilt;
    // 11: scenes are about to be unloaded.
    CallbackArray<> onBeforeSceneUnload;
    // 12: unused.
    CallbackArray<> reserved12;
    // 13: end of the engine start without graphics.
    CallbackArray<> onEarlyManagersLoaded;
    // 14: graphics device initialisation.
    CallbackArray<> onGfxDeviceInitialize;
    // 15: engine graphics initialisation.
    CallbackArray<> onGraphicsInitialized;
    // 16: end of the engine start with graphics.
    CallbackArray<> onGameManagersLoaded;
    // 17: the graphics capabilities have been evaluated.
    CallbackArray<> onGraphicsCapsEvaluated;
    // 18: all reflection probes should refresh; not raised in the player.
    CallbackArray<> onRefreshReflectionProbes;
    // 19, 20, 21: destroying all objects at shutdown: start, script objects gone, end.
    CallbackArray<> onBeforeDestroyAllObjects;
    CallbackArray<> onAfterDestroyGameObjects;
    CallbackArray<> onAfterDestroyAllObjects;
    // 22: the managed domain is about to unload; not raised in the player.
    CallbackArray<> onBeforeDomainUnload;
    // 23: unused.
    CallbackArray<> reserved23;
    // 24: managed assemblies loaded; not raised in the player.
    CallbackArray<> onAssembliesLoaded;
    // 25: the script manager has loaded (managed serialization is initialised).
    CallbackArray<> onScriptManagerLoaded;
    // 26, 27: managed domain reloaded (26) and created (27); not raised in the player.
    CallbackArray<> onDomainReloaded;
    CallbackArray<> onDomainCreated;
    // 28: the audio configuration changed.
    CallbackArray<> onAudioConfigurationChanged;
    // 29: the analytics session state changed (state, session id, elapsed milliseconds).
    CallbackArray<int, uint64_t, uint64_t> onAnalyticsSessionStateChanged;
    // 30: the player's pause state changed (true when pausing).
    CallbackArray<bool> onPauseChanged;
    // 31: unused.
    CallbackArray<> reserved31;
    // 32: low memory.
    CallbackArray<> onLowMemory;
    // 33: player cleanup.
    CallbackArray<> onPlayerShutdown;
    // 34: unused.
    CallbackArray<> reserved34;
    // 35: play mode entered; not raised in the player.
    CallbackArray<> onEnterPlayMode;
    // 36: unused.
    CallbackArray<> reserved36;
    // 37: the VR device changed; not raised in the player.
    CallbackArray<> onVRDeviceChanged;
    // 38: play mode left; not raised in the player.
    CallbackArray<> onPlayStopped;
    // 39: before the first scene (or splash) is loaded.
    CallbackArray<> onBeforeFirstSceneLoad;
    // 40: a camera is asked to render on its own (the camera).
    CallbackArray<Camera&> onCameraRenderRequested;
    // 41: a camera starts rendering a frame (the camera).
    CallbackArray<Camera&> onCameraRender;
    // 42: a camera's culling results are ready (visible lists, scene culling parameters).
    CallbackArray<CullingOutput&, const SceneCullingParameters&> onAfterCulling;
    // 43 to 55: renderers of type 0 to 12 are about to be drawn (renderers, count, render information).
    CallbackArray<BaseRenderer* const*, int, const CameraRenderInfo&> rendererWillRender[kGlobalCallbackRendererTypeCount];
    // 56: every log entry (entry, log type, posted on the main thread); raised on the posting thread.
    CallbackArray<const LogEntry&, LogType, bool> onLogEntry;
    // 57: the active scene changed (previous, new).
    CallbackArray<RuntimeScene*, RuntimeScene*> onActiveSceneChanged;
    // 58: the root objects of one scene were moved into another (source, destination).
    CallbackArray<RuntimeScene*, RuntimeScene*> onScenesMerged;
    // 59: light culling gathers extra lights (work block, culling output, lights, counter, light type).
    CallbackArray<LightCullingJobData&, CullingOutput&, CallbackLights&, int&, int> cullLights;
    // 60: light probes changed.
    CallbackArray<> lightProbesChanged;
    // 61: scene loading state (true around the integration of a loaded scene, false after a preload step).
    CallbackArray<bool> onLoadingStateChanged;
    // 62: graphics device event (the event).
    CallbackArray<int> onGfxDeviceEvent;
};

enum { kGlobalCallbackCount = 63 };

// The record, constructed empty before any code runs.
GlobalCallbacks& GetGlobalCallbacks();

