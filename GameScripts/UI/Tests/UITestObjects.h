#pragma once
// UI objects for the UI library's tests: a game object with a rect transform, made natively and
// handed out through its managed side.
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"

// A UI object named name under parent (none: a root), active when asked.
VeltoEngine::GameObject* NewUITestObject(const char* name, VeltoEngine::GameObject* parent, bool active);
