#pragma once
// The key-driven test spawner ("Assembly-CSharp.dll", global namespace), kept out of the shipped
// levels: while left control is held it spawns prefabOnHold at spawnsPerMinute by the game clock
// (the first at once); space spawns prefabOnSpace once per press; left alt spawns projectileOnAlt once
// per press and launches it with its own record. All at the spawner's position and rotation, in that
// order within a frame.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "Platform/ManagedRuntime/ManagedHandles.h"

namespace GameDamage
{
    inline constexpr int32_t kKeyLeftControl = 306;
    inline constexpr int32_t kKeySpace = 32;
    inline constexpr int32_t kKeyLeftAlt = 308;
    inline constexpr float kSpawnerDefaultPerMinute = 200.0f;
}

class DebugSpawner : public VeltoEngine::MonoBehaviour
{
public:
    VeltoEngine::Transform* prefabOnSpace;
    VeltoEngine::Transform* prefabOnHold;
    VeltoEngine::Transform* projectileOnAlt;
    float spawnsPerMinute;  // [200]
    float repeatInterval;   // 60 / spawnsPerMinute
    float lastSpawnTime;
};

void DebugSpawner_ctor(DebugSpawner* self);
void DebugSpawner_Awake(DebugSpawner* self);
void DebugSpawner_Update(DebugSpawner* self);

void DeclareDebugSpawnerClasses(managed::Image* image);
