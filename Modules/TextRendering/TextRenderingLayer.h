#pragma once
// The text module's layer: fonts, the text module and its cached text meshes fill the player-loop,
// camera, device and loading hooks of the layers below.
void InstallTextRenderingLayer();
