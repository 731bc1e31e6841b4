#pragma once
// The camera layer's installer: the renderer members of the camera services; the player loop's
// update of all renderers and the player's
// per-frame update of renderers and lights run UpdateRenderersAndLights; the player's shutdown waits
// for the device's geometry jobs and finishes rendering (FinishGraphicsAtShutdown); the renderer
// scene's became-invisible notifications and the release of the frame's intermediate renderers are
// player-loop services; the engine's clean-up empties the scene. The render manager: the graphics
// settings make and destroy it, the frame renders its cameras, the time step prepares them and
// the batch-mode step clears their intermediate renderers.
struct CameraServices;
struct SettingsServices;
struct PlayerLoopServices;
struct PlayerServices;

void FinishGraphicsAtShutdown();
// The camera layer's own members: the per-frame renderer update and the renderer of a game object
// with its bounds update and reference matrix.
void FillCameraServices(CameraServices& camera);
void FillCameraLayer(PlayerLoopServices& loop, PlayerServices& player, SettingsServices& settings);
void InstallCameraLayer();
