#pragma once
// The engine side of the player's start: the once-per-process core start, the start without a
// graphics device (engine classes, the player data archive, the early managers), the start with one
// (the remaining managers and their assets) and the load of the first scene. Main thread only.
#include "Runtime/Utilities/CoreString.h"

// Records the main thread, gives it its temporary allocator, creates the file system and runs the
// registered runtime initialisations. A second call does nothing until EngineCoreShutdown.
void EngineCoreStartup();
void EngineCoreShutdown();
[[nodiscard]] bool IsEngineCoreStarted();

// Starts the managed runtime once per process with the engine's internal calls and core module;
// managedFolder is the data folder joined with "Managed". The game's assemblies register their
// contents before or after. False when the runtime cannot start.
[[nodiscard]] bool InitializePlayerScriptingRuntime(const core::string& managedFolder);

// Gives the type registry the classes the player data holds (transforms, settings, input, script
// manager and scripts, time, preload data, resources, start-up methods) and the conversions.
void ProvidePlayerClassImplementations();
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
// Creates the active empty scene, then loads "level0" with "sharedassets0.assets" synchronously.
// False when the build lists no scene.
[[nodiscard]] bool StartFirstSceneLoad();
