#pragma once
// The engine side of the player's start: the once-per-process core start, the start without a
// graphics device (engine classes, the player data archive, the early managers), the start with one
// (the remaining managers and their assets) and the load of the first scene. Main thread only.
#include "Runtime/Utilities/CoreString.h"

// Records the main thread, gives it its temporary allocator, creates the file system and runs the
// registered runtime initialisations. A second call does nothing until EngineCoreShutdown.
void EngineCoreStartup();
// Once per started core, last: runs every registered clean-up once (the highest order first), then
// destroys the file system, releases the player loop's buffers and runs the allocators' frame
// maintenance for the clean-up (the allocators themselves stay until the process ends).
void EngineCoreShutdown();
[[nodiscard]] bool IsEngineCoreStarted();

// Starts the managed runtime once per process with the engine's internal calls and core module;
// managedFolder is the data folder joined with "Managed". The game's assemblies register their
// contents before or after. False when the runtime cannot start.
[[nodiscard]] bool InitializePlayerScriptingRuntime(const core::string& managedFolder);

// Opens the player's preference store, "<persistent data folder>/<name>.prefs" with the application
// named by its bundle folder (applicationFolder's last component), before the managers that read it
// load. False, logged, when there is no persistent data folder (the store stays closed: preferences
// are then not kept) or the stored file is damaged (the store opens empty).
[[nodiscard]] bool OpenPlayerPreferences(const core::string& applicationFolder);

// Gives the type registry the classes the player data holds (transforms, settings, input, script
// manager and scripts, time, preload data, resources, start-up methods) and the conversions.
void ProvidePlayerClassImplementations();
// What the player's own installer (InstallPlayerStartupLayer, PlayerStartupLayer.cpp) writes.
struct SettingsServices;
struct MonoServices;
struct AssetsServices;
struct PlayerServices;
void FillPlayerStartupLayer(SettingsServices& settings, MonoServices& mono, AssetsServices& assets, PlayerServices& player);
// The frame rendering's loop steps and the screen manager's cursor and display answers.
struct PlayerLoopServices;
struct ExportSystemServices;
void FillScreenAndFrameServices(PlayerLoopServices& loop, PlayerServices& player, ExportSystemServices& exports);
void InstallPlayerStartupLayer();
// Registers every engine class, builds the message and manager tables and wires the layers (the
// player's own part: batch deletion behind the asset collection, the built-in resources' unload and
// the managed runtime's stop at clean-up). Runs its steps once per process; always true.
[[nodiscard]] bool InitializeEngine();
// dataFolder is the bundle folder joined with "Data", applicationFolder the bundle folder. False,
// with the reason printed, when the engine or the early managers cannot start.
[[nodiscard]] bool PlayerInitEngineNoGraphics(const core::string& dataFolder, const core::string& applicationFolder);
void RemapDefaultResourcePaths(const core::string& applicationFolder);
// After the graphics device exists: the remaining managers and the preloaded manager assets.
[[nodiscard]] bool PlayerInitEngineGraphics();
[[nodiscard]] bool InitializeEngineGraphics();
// Creates the active empty scene, runs the before-first-scene-load callbacks, then LoadFirstScene.
[[nodiscard]] bool StartFirstSceneLoad();
// Resets the time for the start of play, then loads the build's first scene as "level0" with
// "sharedassets0.assets" in first-scene mode, synchronously (there is no splash screen to hold it).
// False when the build lists no scene.
[[nodiscard]] bool LoadFirstScene();
