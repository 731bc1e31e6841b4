#pragma once
// The camera layer's installer: the player loop's update of all renderers and the player's
// per-frame update of renderers and lights run UpdateRenderersAndLights; the player's shutdown waits
// for the device's geometry jobs and finishes rendering (FinishGraphicsAtShutdown).
struct PlayerLoopServices;
struct PlayerServices;

void FinishGraphicsAtShutdown();
void FillCameraLayer(PlayerLoopServices& loop, PlayerServices& player);
void InstallCameraLayer();
