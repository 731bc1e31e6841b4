#pragma once
// The canvas module's layer: canvases, canvas renderers and groups fill the player-loop, camera and
// global hooks of the layers below.
void InstallUILayer();

// Hands the canvas module's engine classes (canvas, canvas group) to the class registration; runs
// before the engine classes register.
void ProvideUIClassImplementations();
