#pragma once
// Connects the load operations to the persistent manager and its awake-from-load queue.
#include "Runtime/SceneLoading/LoadingServices.h"

// Installs the bridge as the loading persistence (the persistent manager must exist when loads run)
// and tells the persistent manager how to read a preload-data object's assets.
void InstallPersistentLoadingBridge();
void RemovePersistentLoadingBridge();
