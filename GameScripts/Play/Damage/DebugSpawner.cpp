#include "GameScripts/Play/Damage/DebugSpawner.h"

#include "GameScripts/Play/Actors/Actor.h"
#include "GameScripts/Play/Damage/DamageRules.h"
#include "GameScripts/Play/Pool/PlayManaged.h"
#include "GameScripts/Play/Pool/PrefabPool.h"
#include "ManagedApi/CoreModule/InputApi.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;
    namespace pm = playmanaged;
    namespace gd = GameDamage;
    using ve::Transform;

    Transform* SpawnerSpawn(DebugSpawner* self, Transform* prefab)
    {
        PrefabPool* pool = PrefabPoolInstance();
        if (pool == nullptr || !pm::Exists(prefab))
            return nullptr;
        Transform* own = ve::Component_get_transform(self);
        return PrefabPool_Spawn(pool, prefab, ve::Transform_get_position(own), ve::Transform_get_rotation(own));
    }
}

void DebugSpawner_ctor(DebugSpawner* self) { self->spawnsPerMinute = gd::kSpawnerDefaultPerMinute; }

void DebugSpawner_Awake(DebugSpawner* self) { self->repeatInterval = 60.0f / self->spawnsPerMinute; }

void DebugSpawner_Update(DebugSpawner* self)
{
    if (ve::Input_GetKey(gd::kKeyLeftControl))
    {
        const float now = gd::GameTime();
        if (now >= self->lastSpawnTime + self->repeatInterval)
        {
            self->lastSpawnTime = now;
            (void)SpawnerSpawn(self, self->prefabOnHold);
        }
    }
    if (ve::Input_GetKeyDown(gd::kKeySpace))
        (void)SpawnerSpawn(self, self->prefabOnSpace);
    if (ve::Input_GetKeyDown(gd::kKeyLeftAlt))
    {
        Transform* spawned = SpawnerSpawn(self, self->projectileOnAlt);
        if (pm::Exists(spawned))
        {
            managed::Object* source = ve::Component_GetComponent(spawned, managed::ClassGetSystemType(IDamageSourceClass()));
            if (source != nullptr && pm::Exists(static_cast<ve::Object*>(source)))
                IDamageSource_Launch(source);
        }
    }
}

void DeclareDebugSpawnerClasses(managed::Image* image)
{
    using namespace managed;
    auto spawner = DeclareClass<DebugSpawner>(image, "", "DebugSpawner", ClassOf<ve::MonoBehaviour>());
    spawner.Field("prefabOnSpace", &DebugSpawner::prefabOnSpace);
    spawner.Field("prefabOnHold", &DebugSpawner::prefabOnHold);
    spawner.Field("projectileOnAlt", &DebugSpawner::projectileOnAlt);
    spawner.Field("spawnsPerMinute", &DebugSpawner::spawnsPerMinute);
    spawner.Field("repeatInterval", &DebugSpawner::repeatInterval, kFieldPrivate | kFieldNotSerialized);
    spawner.Field("lastSpawnTime", &DebugSpawner::lastSpawnTime, kFieldPrivate | kFieldNotSerialized);
    spawner.InstanceMethod<&DebugSpawner_ctor>(".ctor");
    spawner.InstanceMethod<&DebugSpawner_Awake>("Awake", kMethodPrivate);
    spawner.InstanceMethod<&DebugSpawner_Update>("Update", kMethodPrivate);
}
