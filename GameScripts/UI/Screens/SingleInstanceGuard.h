#pragma once
// Keeps one copy of an object that lives across scene loads ("Assembly-CSharp.dll", global
// namespace): a component without fields that guards its own type. When it starts and another live
// guard exists, a later scene brought a second copy of the object: that copy removes its own game
// object, and the first one, whose start ran long before, stays.
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"

class SingleInstanceGuard : public VeltoEngine::MonoBehaviour
{
};

void SingleInstanceGuard_Start(SingleInstanceGuard* self);

void DeclareSingleInstanceGuardClasses(managed::Image* image);
