#pragma once
// The wind layer's installer: the zone list becomes the particles' wind sources.

void InstallWindLayer();
