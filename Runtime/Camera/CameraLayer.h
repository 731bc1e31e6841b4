#pragma once
// The camera layer's installer: the player loop's update of all renderers and the player's
// per-frame update of renderers and lights run UpdateRenderersAndLights.
struct PlayerLoopServices;
struct PlayerServices;

void FillCameraLayer(PlayerLoopServices& loop, PlayerServices& player);
void InstallCameraLayer();
