/*
 * Gives weapon code one plain function per neighbour and keeps no state of its own. Pool, clock
 * and director calls look up the live instance when called, while sounds and the tutorial go
 * through function pointers in the GameServices table that may be unset. A missing neighbour
 * mostly turns a call into nothing, null or false, and the clock falls back to engine time. A shot
 * uses Spawn first and then Launch on the instance it returned, since Launch fills in the shot
 * record before it starts the projectile.
 */
#include "GameScripts/Play/Weapons/WeaponLinks.h"

#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Game/Core/TimeScaler.h"
#include "GameScripts/Game/Flow/GameDirector.h"
#include "GameScripts/Play/Actors/Actor.h"
#include "GameScripts/Play/Pool/PrefabPool.h"
#include "GameScripts/Play/Player/PlayerLinks.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;

    // A field of a managed object by name (the sound request and the pooled sound belong to the
    // effects library above this one); null when the object has no such field.
    template <class T>
    T* LinksFieldOf(managed::Object* object, const char* name)
    {
        // Looks the field up by name at each call and returns a pointer into the object itself, so
        // a write through it changes the object directly. T has to match the field's real type,
        // because nothing here checks it.
        if (object == nullptr)
            return nullptr;
        managed::Field* field = managed::ClassGetFieldFromName(managed::ObjectGetClass(object), name);
        if (field == nullptr)
            return nullptr;
        return reinterpret_cast<T*>(reinterpret_cast<char*>(object) + managed::FieldGetOffset(field));
    }

}

ve::Transform* WeaponLinks::Spawn(ve::Transform* prefab, ve::Vector3 position, ve::Quaternion rotation)
{
    PrefabPool* pool = PrefabPool::GetInstance();
    if (!ve::Object_op_Implicit(pool) || !ve::Object_op_Implicit(prefab))
        return nullptr;
    ve::Transform* instance = PrefabPool_Spawn(pool, prefab, position, rotation);
    // An instance that fails the engine's bool test becomes a plain null, so callers can compare
    // the pointer.
    return ve::Object_op_Implicit(instance) ? instance : nullptr;
}

void WeaponLinks::EnsurePooled(ve::Transform* prefab, int32_t preloadCount)
{
    PrefabPool* pool = PrefabPool::GetInstance();
    if (!ve::Object_op_Implicit(pool) || !ve::Object_op_Implicit(prefab) || pool->prefabs == nullptr)
        return;
    // Prefabs are matched by pointer identity. One already in the list keeps its earlier
    // registration, and the preloadCount passed now is ignored.
    managed::ListOf<ve::Transform*> known(pool->prefabs);
    for (int32_t i = 0; i < known.Count(); ++i)
        if (known[i] == prefab)
            return;
    PrefabPool_RegisterPrefab(pool, prefab, preloadCount);
}

bool WeaponLinks::Launch(ve::Transform* projectile, ve::Transform* shooter, int32_t damageOverride)
{
    if (!ve::Object_op_Implicit(projectile))
        return false;
    // The projectile is reached through the IDamageSource interface class, so the component's
    // concrete type doesn't matter here.
    ve::Component* source = ve::Component_GetComponent(projectile, managed::ClassGetSystemType(IDamageSourceClass()));
    if (!ve::Object_op_Implicit(source))
        return false;
    ShotInfo* shot = IDamageSource_GetShot(source);
    if (shot != nullptr)
    {
        // An override of 0 or less keeps the damage already in the record; 25 replaces it with
        // 25.0.
        if (damageOverride >= 1)
            shot->damage = float(damageOverride);
        shot->shooter = shooter;
    }
    // The record goes back through the setter before the launch, so the projectile starts with its
    // shooter and damage in place.
    IDamageSource_SetShot(source, shot);
    IDamageSource_Launch(source);
    // True means that a damage source was found and told to launch; the launch itself reports
    // nothing back.
    return true;
}

void WeaponLinks::CountShot(int32_t shotKind)
{
    // Without a director the shot goes uncounted; it is not kept for later.
    GameDirector* director = GameDirector_Find();
    if (director == nullptr)
        return;
    if (shotKind == 0)
        ++director->primaryShots;
    else if (shotKind == 1)
        ++director->secondaryShots;
    else if (shotKind == 2)
        ++director->specialShots;
}

void WeaponLinks::NotePlayerEvent()
{
    if (GameDirector* director = GameDirector_Find())
        director->EnableBossPhase();
}

bool WeaponLinks::TutorialRunning()
{
    const GameServices& services = GetGameServices();
    if (services.findTutorialDirector == nullptr || !ve::Object_op_Implicit(services.findTutorialDirector()))
        return false;
    // Without the getter for the finished state the tutorial counts as not running, even when its
    // director exists.
    return services.getTutorialDirectorFinished != nullptr && !services.getTutorialDirectorFinished();
}

void WeaponLinks::TutorialOverheated()
{
    // Unlike TutorialRunning, this doesn't ask whether the tutorial has finished; the mark is
    // passed on whenever the director is there. TutorialCooled works the same way.
    const GameServices& services = GetGameServices();
    if (services.findTutorialDirector != nullptr && ve::Object_op_Implicit(services.findTutorialDirector()) &&
        services.tutorialDirectorMarkStep4EventA != nullptr)
        services.tutorialDirectorMarkStep4EventA();
}

void WeaponLinks::TutorialCooled()
{
    const GameServices& services = GetGameServices();
    if (services.findTutorialDirector != nullptr && ve::Object_op_Implicit(services.findTutorialDirector()) &&
        services.tutorialDirectorMarkStep4EventB != nullptr)
        services.tutorialDirectorMarkStep4EventB();
}

ve::MonoBehaviour* WeaponLinks::FindOwner(ve::GameObject* object) { return PlayerLinks::FindControllerInParent(object); }
ve::Transform* WeaponLinks::PowerShotPrefab(ve::MonoBehaviour* owner) { return PlayerLinks::ActivePowerShotPrefab(owner); }

ve::MonoBehaviour* WeaponLinks::PlayAttached(ve::AudioClip* clip, ve::Transform* parent, managed::String* key)
{
    const GameServices& services = GetGameServices();
    return services.soundBoardPlayAttached != nullptr ? services.soundBoardPlayAttached(clip, parent, -1, key, 1.0f, 1.0f) : nullptr;
}

ve::MonoBehaviour* WeaponLinks::PlayNewRequest(ve::Transform* parent, managed::String* key)
{
    const GameServices& services = GetGameServices();
    // Both entries are tested before a request is made, so none is created that couldn't be
    // played. The request is passed on just as it was created, with no clip added here.
    if (services.newSoundRequest == nullptr || services.soundBoardPlayRequest == nullptr)
        return nullptr;
    return services.soundBoardPlayRequest(services.newSoundRequest(), parent, -1, key);
}

void WeaponLinks::StopNow(ve::MonoBehaviour* sound)
{
    const GameServices& services = GetGameServices();
    if (ve::Object_op_Implicit(sound) && services.pooledSoundStopNow != nullptr)
        services.pooledSoundStopNow(sound);
}

void WeaponLinks::Release(ve::MonoBehaviour* sound)
{
    const GameServices& services = GetGameServices();
    if (ve::Object_op_Implicit(sound) && services.pooledSoundRelease != nullptr)
        services.pooledSoundRelease(sound, false);
}

void WeaponLinks::PlayClip(ve::MonoBehaviour* sound, ve::AudioClip* clip)
{
    const GameServices& services = GetGameServices();
    if (ve::Object_op_Implicit(sound) && services.pooledSoundPlayClip != nullptr)
        services.pooledSoundPlayClip(sound, clip, 1.0f);
}

void WeaponLinks::PlayOneShot(ve::AudioClip* clip, float volumeScale)
{
    const GameServices& services = GetGameServices();
    if (services.soundBoardPlayOneShot != nullptr)
        services.soundBoardPlayOneShot(clip, volumeScale);
}

void WeaponLinks::SetVaried(ve::MonoBehaviour* sound, bool varied)
{
    if (!ve::Object_op_Implicit(sound))
        return;
    // The flag is written straight into the sound's field. A sound whose class has no field of
    // that name is left unchanged.
    if (bool* vary = LinksFieldOf<bool>(sound, "vary"))
        *vary = varied;
}

void WeaponLinks::PlayLoop(ve::MonoBehaviour* sound, ve::AudioClip* clip)
{
    const GameServices& services = GetGameServices();
    if (!ve::Object_op_Implicit(sound) || services.newSoundRequest == nullptr || services.pooledSoundPlay == nullptr)
        return;
    // The loop flag and the clip have to be in the request before pooledSoundPlay receives it.
    managed::Object* request = services.newSoundRequest();
    if (bool* loop = LinksFieldOf<bool>(request, "loop"))
        *loop = true;
    // Two null cases are covered: the request has no such field, or the field holds no list yet.
    // Either way the clip isn't added, but the request is still played.
    if (managed::ListObject** clips = LinksFieldOf<managed::ListObject*>(request, "clips"); clips != nullptr && *clips != nullptr)
        managed::ListOf<ve::AudioClip*>(*clips).Add(clip);
    services.pooledSoundPlay(sound, request);
}

float WeaponLinks::GameTime()
{
    // GameDelta picks its source by the same test, so a time stamp and a delta taken in one frame
    // come from the same clock.
    TimeScaler* clock = TimeScaler::GetInstance();
    return ve::Object_op_Implicit(clock) ? TimeScaler_GetGameTime(clock) : ve::Time_get_time();
}

float WeaponLinks::GameDelta()
{
    TimeScaler* clock = TimeScaler::GetInstance();
    return ve::Object_op_Implicit(clock) ? TimeScaler_GetDeltaTime(clock) : ve::Time_get_deltaTime();
}
