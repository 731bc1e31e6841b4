#pragma once
// What the weapons reach of their neighbours, each behind one function: the prefab pool (spawn,
// its prefab list), the damage source contract of a spawned projectile, the game director's shot
// counters and player-event notification, the tutorial's step-4 marks, the sound board, and the
// player controller that owns a gun.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/VectorTypes.h"

namespace VeltoEngine
{
    class AudioClip;
}

namespace WeaponLinks
{
    // An instance of the prefab from the pool at the pose (null without a pool or on a failure).
    VeltoEngine::Transform* Spawn(VeltoEngine::Transform* prefab, VeltoEngine::Vector3 position, VeltoEngine::Quaternion rotation);
    // Registers the prefab with the pool and its preload count unless the pool already knows it.
    void EnsurePooled(VeltoEngine::Transform* prefab, int32_t preloadCount);
    // Arms the spawned projectile's damage source with the shot record (damage replaced when the
    // override is 1 or more, the shooter set) and launches it; false when the instance carries no
    // damage source.
    [[nodiscard]] bool Launch(VeltoEngine::Transform* projectile, VeltoEngine::Transform* shooter, int32_t damageOverride);
    // The director's per-run count of the shot kind (0 main, 1 secondary, 2 special; others none).
    void CountShot(int32_t shotKind);
    // The director's player-event notification, the one a trigger zone the player enters and a used
    // item slot give it too: from then on the turrets may fire.
    void NotePlayerEvent();
    // The tutorial: present and not finished; its overheat and cooled marks.
    bool TutorialRunning();
    void TutorialOverheated();
    void TutorialCooled();
    // The player controller among the parents of the object (null without one), its power-shot
    // flag and prefab.
    VeltoEngine::MonoBehaviour* FindOwner(VeltoEngine::GameObject* object);
    VeltoEngine::Transform* PowerShotPrefab(VeltoEngine::MonoBehaviour* owner);  // null unless active
    // The sound board and pooled sounds (nothing without them).
    VeltoEngine::MonoBehaviour* PlayAttached(VeltoEngine::AudioClip* clip, VeltoEngine::Transform* parent, managed::String* key);
    VeltoEngine::MonoBehaviour* PlayNewRequest(VeltoEngine::Transform* parent, managed::String* key);
    void StopNow(VeltoEngine::MonoBehaviour* sound);
    void Release(VeltoEngine::MonoBehaviour* sound);
    void PlayClip(VeltoEngine::MonoBehaviour* sound, VeltoEngine::AudioClip* clip);
    void PlayOneShot(VeltoEngine::AudioClip* clip, float volumeScale);
    void SetVaried(VeltoEngine::MonoBehaviour* sound, bool varied);
    void PlayLoop(VeltoEngine::MonoBehaviour* sound, VeltoEngine::AudioClip* clip);
    // The game clock (engine time without a time scaler).
    float GameTime();
    float GameDelta();
}
