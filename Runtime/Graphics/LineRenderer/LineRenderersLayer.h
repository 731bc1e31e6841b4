#pragma once
// The line and trail renderers' layer: their render-node callbacks and classes.
void InstallLineRenderersLayer();

// The line renderer (class 120) and trail renderer (class 96) with their type callbacks.
void ProvideLineRendererClassImplementations();
