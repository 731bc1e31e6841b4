#pragma once
// The sprites' layer: sprites, sprite renderers, atlases and sorting groups fill the camera, texture
// and player-loop hooks.
void InstallSpritesLayer();
