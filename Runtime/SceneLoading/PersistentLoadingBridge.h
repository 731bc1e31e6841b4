#pragma once
// Connects the load operations to the persistent manager, its awake-from-load queue and the memory
// manager.
#include "Runtime/SceneLoading/LoadingServices.h"

// The scene-loading layer's wiring of the layers below it, installed once at start-up: the bridge as
// the loading service record's persistence (the persistent manager must exist when loads run), the
// loading thread's temporary-allocator frame maintenance (the memory manager's), and the serialize
// service record's reading of a preload-data object's assets; and the scene manager's answers to the
// transform and object records (FillSceneManagerLayer in RuntimeSceneManager.h).
void InstallSceneLoadingLayer();
// What InstallSceneLoadingLayer writes into the records of the layers below (SceneLoadingLayer.cpp writes them).
struct LoadingServices;
struct SerializeServices;
void FillSceneLoadingLayer(LoadingServices& loading, SerializeServices& serialize);
// Takes them out of the records again (the loading record's members only while they are these).
void TakeOutSceneLoadingLayer(LoadingServices& loading, SerializeServices& serialize);
// Takes the bridge's members out of the installed records again (tests that put the records back);
// the scene manager's answers stay.
void RemoveSceneLoadingLayerServices();
