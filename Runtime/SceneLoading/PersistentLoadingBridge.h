#pragma once
// Connects the load operations to the persistent manager and its awake-from-load queue.
#include "Runtime/SceneLoading/LoadingServices.h"

// The scene-loading layer's wiring of the layers below it, installed once at start-up: the bridge as
// the loading service record's persistence (the persistent manager must exist when loads run) and the
// serialize service record's reading of a preload-data object's assets.
void InstallSceneLoadingLayerServices();
// Takes both out again (the persistence only while it is the bridge).
void RemoveSceneLoadingLayerServices();
