#pragma once
// The engine as the player starts it, without data, with its job queue and a physics manager in its
// slot (whose start makes the physics scene and its queries). False when the engine does not start.
#include "Modules/Physics/PhysicsManager.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Utilities/EngineStart.h"

inline bool StartEngineWithPhysics()
{
    if (!StartEngine(EngineStartProfile::kEngine))
        return false;
    if (!IsJobQueueCreated())
        CreateJobSystem();
    PhysicsManager* manager = CreateObjectOfType<PhysicsManager>();
    manager->Reset();
    SetManagerInSlot(kPhysicsManagerSlot, manager);
    manager->AwakeAfterLoad(kDefaultAwakeFromLoad);
    return true;
}
