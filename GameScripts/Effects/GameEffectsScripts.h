#pragma once
// The game's effects library ("VeltoGameEffects"): the sound board, the pooled sounds and the small
// world effects. Its scripts are declared into the game's image "Assembly-CSharp.dll" beside the
// game's and the play library's, one line per file in GameEffectsClasses.cpp.

// Registers the play library's scripts (RegisterGamePlayScripts, which registers the game's first)
// and then the effects library's (once). The player's main, the bundle tool and the tests call it.
void RegisterGameEffectsScripts();

// Fills the game's service record members of the effects library's classes (its layer installer,
// run at the player's start; tests that reset the record call it again).
void InstallGameEffectsLayer();
