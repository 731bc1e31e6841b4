#pragma once
// The line and trail renderers' layer: their render-node callbacks and classes.
void InstallLineRenderersLayer();
