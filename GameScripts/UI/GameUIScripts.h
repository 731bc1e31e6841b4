#pragma once
// The game's user-interface library ("VeltoGameUI"): the screen stack and its screens, the
// achievement screen, popup and badges, the weapon status panel and the menu pages built on them.
// Its scripts are declared into the game's image "Assembly-CSharp.dll" beside the lower game
// libraries', one line per file in GameUIClasses.cpp.

// Registers the effects library's scripts (RegisterGameEffectsScripts, which registers the lower
// libraries first) and then the UI library's (once). The player's main, the bundle tool and the
// tests call it.
void RegisterGameUIScripts();

// Fills the game's service record members of the UI library's classes (its layer installer, run at
// the player's start; tests that reset the record call it again).
void InstallGameUILayer();
