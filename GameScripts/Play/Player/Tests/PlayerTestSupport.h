#pragma once
// The player's and the weapons' tests: the play library's scripts as script components of the
// script component's world, with a real prefab pool; the tutorial is a stand-in whose finished flag
// and step-4 marks the test reads; the game clock is a real TimeScaler whose time and delta the
// tests set directly; the player preferences and the keys that went down are the record's.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "GameScripts/Game/Core/TimeScaler.h"
#include "GameScripts/Game/Flow/GameDirector.h"
#include "GameScripts/Game/Tests/GameCoreTestSupport.h"

class PrefabPool;
class Weapon;
class WeaponGun;

struct PlayerTestRecord
{
    bool tutorialPresent = false;
    std::map<std::string, int32_t> intPreferences;
    std::map<std::string, std::string> textPreferences;
    std::set<int32_t> keysDown;  // keys that went down this frame
    int overheatMarks = 0;
    int cooledMarks = 0;
};
PlayerTestRecord& PlayerRecord();

class PlayerPlayTest : public GameCoreTest
{
protected:
    PlayerPlayTest();
    void SetUp() override;
    void TearDown() override;

    // The game clock: a time scaler whose game time and delta the test sets.
    TimeScaler* Clock();
    void SetGameTime(float time) { Clock()->gameTime = time; }
    // A prefab: a named object's managed transform, registered with the pool (its preload count
    // given, or none when 0).
    VeltoEngine::Transform* Prefab(const char* name, int32_t preload = 120);
    PrefabPool* Pool() { return m_Pool; }
    // Instances out of the pool: of one prefab, or of all.
    int Spawned(VeltoEngine::Transform* prefab = nullptr) const;
    // The preload count the pool keeps for the prefab (-1 when it does not know it).
    int32_t PreloadOf(VeltoEngine::Transform* prefab) const;
    // A gun (constructor defaults, its fire rate set) on a new object, and a weapon on a new object.
    WeaponGun* NewGun(bool automatic = false);
    Weapon* NewWeapon();
    // A gun added to one of the weapon's lists (0 main, 1 secondary) with its own object.
    WeaponGun* AddGun(Weapon* weapon, int32_t list, bool automatic = false);
    GameDirector* NewDirector();
    // Fills the record's stand-ins into the service record.
    void InstallStandIns();

private:
    std::vector<const void*> m_SavedCalls;
    TimeScaler* m_Clock = nullptr;
    PrefabPool* m_Pool = nullptr;
};
