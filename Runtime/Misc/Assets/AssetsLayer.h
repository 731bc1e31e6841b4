#pragma once
// This layer's one wiring call: the loading services' unused-asset collection, its marking and the
// managed completion event of asynchronous operations, and the player loop's end-of-frame step.
void InstallAssetsLayer();
