#pragma once
// The canvas module's layer: canvases, canvas renderers and groups fill the player-loop, camera and
// global hooks of the layers below.
void InstallUILayer();
