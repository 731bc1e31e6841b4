#pragma once
// The game's scripts, declared into the game's image "Assembly-CSharp.dll" in the global namespace:
// the managers' singleton base and the logging utility (Core/SingletonBehaviour.h, Core/LogTool.h),
// the game clock (Core/TimeScaler.h), the typed game events (Core/GameEvents.h), the scene-load
// survivor (Core/PersistAcrossScenes.h) and what the next files add to GameClasses.cpp.

// Registers the image contents (once; the engine's module images the scripts build on first). The
// player's main, the bundle tool and the tests call it.
void RegisterGameScripts();
