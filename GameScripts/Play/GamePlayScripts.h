#pragma once
// The game's play library ("VeltoGamePlay"): the pooled world objects, the actors, the input hub,
// the player, the enemies, the damage dealers, the track and the pick-ups. Its scripts are declared
// into the game's image "Assembly-CSharp.dll" beside the game's own (GameScripts/Game), one line
// per file in GamePlayClasses.cpp.

// Registers the game's scripts (RegisterGameScripts) and then the play library's (once). The
// libraries above call it from their own registration; tests of this library call it.
void RegisterGamePlayScripts();

// Fills the game's service record members of the play library's classes (its layer installer, run
// at the player's start; tests that reset the record call it again).
void InstallGamePlayLayer();
