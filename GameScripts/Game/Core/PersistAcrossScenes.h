#pragma once
// A marker that keeps its game object (and so the object's children) alive across scene loads: its
// Awake hands the object to the engine's DontDestroyOnLoad. It has no data.
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"

#include "Platform/ManagedRuntime/ManagedHandles.h"

class PersistAcrossScenes : public VeltoEngine::MonoBehaviour {};
void PersistAcrossScenes_Awake(PersistAcrossScenes* self);

void DeclarePersistAcrossScenesClasses(managed::Image* image);
