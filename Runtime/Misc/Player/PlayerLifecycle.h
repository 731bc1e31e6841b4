#pragma once
// The player's life-cycle state: pause and focus as the shell reports them, low memory, the quit
// request with managed code's veto, and the teardown of the engine in a fixed order. Main thread
// only.

enum PlayerPauseState
{
    kPlayerRunning = 0,
    kPlayerPaused = 2,
};

// A change tells audio, playable graphs and the time manager, and (notify) the onPauseChanged
// callbacks. Nothing happens before the build settings are loaded or when the state is unchanged.
void SetPlayerPauseState(PlayerPauseState state, bool notify);
PlayerPauseState GetPlayerPauseState();

// Updates the screen manager's cursor lock each time; a changed value (once the build settings are
// loaded) sends "OnApplicationFocus" to every active game object.
void SetPlayerFocus(bool focused);

// Sends "OnApplicationPause" with the value to every active game object.
void SendApplicationPauseMessage(bool paused);

// The onLowMemory callbacks, then managed code's low-memory notice.
void HandleLowMemory();

// Pauses, asks for the quit and, unless refused, tears the engine down. False (running again) when
// the quit was cancelled.
[[nodiscard]] bool PlayerCleanup(bool forced);
// Sets the quit request, sends "OnApplicationQuit" and asks managed code; false when the quit is
// cancelled (unforced and refused: the request is cleared again).
[[nodiscard]] bool PrepareApplicationQuit(bool forced);
// Destroys every object (game objects first, managers last), runs the modules' clean-up list, then
// stops the batch deletion.
void CleanupEngine();
// The object teardown of CleanupEngine.
void DestroyAllObjectsAtShutdown();

// Before scenes are unloaded: the onBeforeSceneUnload callbacks, then the player's clean-up
// (temporary render textures, graphics state, once-only log messages, managed garbage, renderers and
// lights, the physics manager's reset, the current quality level applied again).
void BeforeSceneUnloadCleanup();

// Gives the scene loader the player's clean-up after a single load (the loader raises
// onBeforeSceneUnload itself), the player loop its behaviour steps (the fixed, normal and late
// behaviour managers) and its delayed-call passes, and fills this library's own record from the
// scripting layers: managed code's quit answer and notice and its low-memory notice, the execution
// order of behaviours and their OnDisable at shutdown.
void InstallPlayerLayer();
// What InstallPlayerLayer writes into the records of the layers below (PlayerLayer.cpp writes them).
struct LoadingServices;
struct PlayerLoopServices;
void FillPlayerLayer(LoadingServices& loading, PlayerLoopServices& loop);

// Puts the player's state back to running without focus (a new start in tests).
void ResetPlayerLifecycleState();
