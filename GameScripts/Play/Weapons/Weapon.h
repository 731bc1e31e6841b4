#pragma once
// The gun carrier of an armed actor (the player and armed enemies): the main guns (gun 0 the
// primary), the secondary guns and one optional special gun, the secondary ammunition (one shared
// reserve, or one magazine per secondary gun) and the special gun's magazine. Callers pull and
// release triggers and add ammunition; each gun decides for itself when a shot leaves.
//
// The heat the HUD's gauge shows (GetFirstGunHeat) is that of the hottest main gun that overheats:
// an automatic one with a heat capacity, its heat over its capacity; 0 when no main gun overheats.
// A semi-automatic gun never overheats, and gun 0 need not be the one that heats (the tutorial's
// heating step fires the automatic gun of the second mount).
//
// Rounds are prefab references (one entry per round), never instances. A gun index at or above the
// count of main guns is ignored, and so is a negative one.
//
// AmmoLoader adds a fixed number of rounds (15) of its prefabs to its weapon.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "Platform/ManagedRuntime/ManagedHandles.h"

namespace managed
{
    class ListObject;
}
class WeaponGun;

namespace GameWeapons
{
    inline constexpr int32_t kLoaderRounds = 15;
    // Log texts.
    inline constexpr const char* kLoadWithoutGunText = "Weapon: loading without a prefab or a secondary gun";
    inline constexpr const char* kFirstLoadText = "Weapon: the reserve holds ";
    inline constexpr const char* kSpecialRoundsText = "Weapon: special rounds added";
    inline constexpr const char* kSpecialShotText = "Weapon: special shot, ";
    inline constexpr const char* kNoSpecialRoundsText = "Weapon: no special rounds left";
}

class Weapon : public VeltoEngine::MonoBehaviour
{
public:
    managed::ListObject* guns;        // List<WeaponGun>
    managed::ListObject* gunMounts;   // List<Transform>
    int32_t reserveCapacity;
    VeltoEngine::Transform* reservePrefab;
    bool reserveInitialised;
    managed::ListObject* reserve;           // List<Transform>
    managed::ListObject* secondaryMounts;   // List<Transform>
    managed::ListObject* secondaryGuns;     // List<WeaponGun>
    bool fireSecondaryTogether;
    bool sharedReserve;
    bool sharedSound;
    int32_t nextSecondary;
    WeaponGun* specialGun;
    VeltoEngine::Transform* specialMount;
    VeltoEngine::MonoBehaviour* sound;  // PooledSound
};

class AmmoLoader : public VeltoEngine::MonoBehaviour
{
public:
    Weapon* weapon;
    VeltoEngine::Transform* reservePrefab;
    VeltoEngine::Transform* specialPrefab;
};

void Weapon_ctor(Weapon* self);
void Weapon_Start(Weapon* self);
void Weapon_OnDestroy(Weapon* self);
void Weapon_PullAllTriggers(Weapon* self);
void Weapon_PullTrigger(Weapon* self, int32_t index);
void Weapon_ReleaseTrigger(Weapon* self, int32_t index);
void Weapon_ResetGuns(Weapon* self);
void Weapon_UpdateSecondary(Weapon* self);
void Weapon_ResetSecondary(Weapon* self);
void Weapon_FireSpecial(Weapon* self);
float Weapon_GetFirstGunHeat(Weapon* self);
int32_t Weapon_CountReady(Weapon* self);
int32_t Weapon_CountReserve(Weapon* self);
void Weapon_Load(Weapon* self, VeltoEngine::Transform* prefab, int32_t count);
void Weapon_AddSpecialRounds(Weapon* self, VeltoEngine::Transform* prefab, int32_t count);
[[nodiscard]] bool Weapon_AddAmmoFraction(Weapon* self, float fraction);
// The shared-sound set-up (IEnumerator).
managed::Object* Weapon_SharedSoundRoutine(Weapon* self);

void AmmoLoader_LoadReserve(AmmoLoader* self);
void AmmoLoader_LoadSpecial(AmmoLoader* self);

// The class List<WeaponGun>.
managed::Class* WeaponGunListClass();

void DeclareWeaponClasses(managed::Image* image);
