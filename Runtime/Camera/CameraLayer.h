#pragma once
// The camera layer's installer: the player loop's update of all renderers and the player's
// per-frame update of renderers and lights run UpdateRenderersAndLights; the player's shutdown waits
// for the device's geometry jobs and finishes rendering (FinishGraphicsAtShutdown); the renderer
// scene's became-invisible notifications and the release of the frame's intermediate renderers are
// player-loop services; the engine's clean-up empties the scene.
struct PlayerLoopServices;
struct PlayerServices;

void FinishGraphicsAtShutdown();
void FillCameraLayer(PlayerLoopServices& loop, PlayerServices& player);
void InstallCameraLayer();
