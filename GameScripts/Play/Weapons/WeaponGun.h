#pragma once
// One gun of a weapon: decides when a shot may leave, spawns its projectile from the prefab pool,
// aims it with a random spread, hands it its shot record and launches it; plays the shot sound and
// the muzzle flash; counts rounds, heat and overheating, and the run's shot counters while it is
// mounted on the player. All timing is the game clock's, so slow motion and pause slow or stop it.
//
// A semi-automatic gun fires at most one shot per trigger pull, at the pull; an automatic gun fires
// from its Update while its trigger is held, and only an automatic gun overheats (at heatCapacity)
// and cools (coolingRate × heatCapacity per second, coolDelay after its last shot).
//
// Three ways to fire: its own projectile (rounds count down unless maxRounds is 0 or less), the
// gun's magazine (special rounds, one prefab per round) or the weapon's shared reserve.
//
// The special gun (shot kind 2) loaded with special rounds fires what the HUD counts, its magazine's
// rounds: with none left it fires nothing (it never draws on the secondary guns' reserve), and one
// with its own projectile spends one round of its magazine with each shot of that projectile. A
// special gun never loaded fires as any gun does.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "Platform/ManagedRuntime/ManagedHandles.h"

namespace managed
{
    class ListObject;
}
namespace VeltoEngine
{
    class AudioClip;
    class Sprite;
}
class Weapon;
class WeaponGun;

namespace GameWeapons
{
    // The sound-board name of a gun's (and a weapon's shared) audio object.
    inline constexpr const char* kGunSoundKey = "GunSound";
    // The shot kind of the special gun.
    inline constexpr int32_t kSpecialShotKind = 2;
    // Log texts.
    inline constexpr const char* kSpawnFailedText = "WeaponGun: the pool gave no instance of ";
    inline constexpr const char* kMuzzleFailedText = "WeaponGun: the pool gave no muzzle flash of ";
    inline constexpr const char* kRoundFailedText = "WeaponGun: the pool gave no instance of a round";
    inline constexpr const char* kNoPrefabText = "WeaponGun: fired without a prefab";
    // The pool's preload count for a prefab fired at this rate: 10 below 40 rounds a minute, else a
    // quarter of the rate.
    int32_t PreloadCountFor(int32_t roundsPerMinute);
    // Whether the gun fires only its magazine's rounds: the special gun once special rounds were
    // loaded into it.
    bool FiresItsRounds(const WeaponGun* gun);
}

class WeaponGun : public VeltoEngine::MonoBehaviour
{
public:
    bool automatic;
    bool triggerHeld;
    int32_t roundsPerMinute;
    float shotInterval;
    float lastShotTime;
    VeltoEngine::Transform* projectilePrefab;
    managed::ListObject* magazine;  // List<Transform>
    int32_t magazineCapacity;
    VeltoEngine::Transform* magazinePrefab;
    bool magazineInitialised;
    managed::Array* muzzleEffects;  // Transform[]
    managed::Array* shotSounds;     // AudioClip[]
    VeltoEngine::AudioClip* loopSound;
    bool useLoopSound;
    bool loopPlaying;
    int32_t rounds;
    int32_t maxRounds;
    bool outOfAmmo;
    float heatCapacity;
    float coolingRate;
    float heat;
    float heatPerShot;
    float coolDelay;
    bool overheated;
    VeltoEngine::Transform* muzzle;
    VeltoEngine::MonoBehaviour* sound;  // PooledSound
    bool audible;
    managed::String* soundKey;
    bool attached;
    bool tutorialTracked;
    int32_t shotKind;  // 0 main, 1 secondary, 2 special
    float spreadX;
    float spreadY;
    int32_t damageOverride;
    VeltoEngine::Sprite* icon;
    Weapon* weapon;
    VeltoEngine::MonoBehaviour* owner;  // the player controller
};

void WeaponGun_ctor(WeaponGun* self);
void WeaponGun_Start(WeaponGun* self);
void WeaponGun_Update(WeaponGun* self);
void WeaponGun_OnDestroy(WeaponGun* self);
void WeaponGun_SetFiring(WeaponGun* self, bool audible);
void WeaponGun_StopFiring(WeaponGun* self);
void WeaponGun_TryFire(WeaponGun* self);
[[nodiscard]] bool WeaponGun_CanFire(WeaponGun* self);
void WeaponGun_FireProjectile(WeaponGun* self, VeltoEngine::Transform* prefab);
int32_t WeaponGun_GetRoundsLeft(WeaponGun* self);
void WeaponGun_SetRounds(WeaponGun* self, int32_t n);
float WeaponGun_GetHeatRatio(WeaponGun* self);
void WeaponGun_SetFireRate(WeaponGun* self);
void WeaponGun_AttachToOwner(WeaponGun* self);
// The gun's start-up routine (IEnumerator).
managed::Object* WeaponGun_StartUpRoutine(WeaponGun* self);

// The class List<Transform> the guns and the weapon keep their rounds in.
managed::Class* WeaponTransformListClass();

void DeclareWeaponGunClasses(managed::Image* image);
