#pragma once
// This layer's one wiring call: the loading services' unused-asset collection, its marking and the
// managed completion event of asynchronous operations, the player loop's end-of-frame step, and its
// own record's script-component members (the disable call of unloaded script objects, their script
// assets, their coroutines as roots of the collection).
void InstallAssetsLayer();
