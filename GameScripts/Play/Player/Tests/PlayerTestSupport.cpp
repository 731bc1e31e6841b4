/*
 * Builds and clears the world that the player and weapon tests run in. Setting up empties one
 * shared record, points seven engine calls at functions that answer from that record or from the
 * test clock, installs the play layer with the tutorial's services, and creates the prefab pool
 * last. A test then changes the record or the clock and sees the effect at the script's next call,
 * because the replacements look the values up when called. Tearing down puts the saved engine
 * calls back before the base fixture ends. The remaining helpers make guns, weapons and prefabs
 * and count what the pool has handed out.
 */
#include "GameScripts/Play/Player/Tests/PlayerTestSupport.h"

#include <iterator>

#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Play/GamePlayScripts.h"
#include "GameScripts/Play/Pool/PrefabPool.h"
#include "GameScripts/Play/Weapons/Weapon.h"
#include "GameScripts/Play/Weapons/WeaponGun.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/UI/UIToolkit.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Export/System/SystemCalls.h"

namespace
{
    namespace ve = VeltoEngine;
    PlayerTestRecord g_PlayerTestRecord;

    // Outlives a single InstallStandIns call, so installing twice in one test reuses the object.
    // TearDown nulls it, which makes the next test create one in its own world.
    ve::MonoBehaviour* g_PlayerTestTutorial = nullptr;

    // Takes the address of a string reference, as the replaced calls receive it. Both the address
    // and the reference may be null; the early return keeps null away from the conversion.
    std::string PlayerTestKey(managed::String* const* key)
    {
        if (key == nullptr || *key == nullptr)
            return "";
        char* utf8 = managed::StringToUtf8(*key);
        // The text is copied before the converted buffer is freed; the other order would read
        // released memory.
        std::string text(utf8 != nullptr ? utf8 : "");
        managed::FreeText(utf8);
        return text;
    }
    int32_t PlayerTestGetInt(managed::String* const* key, int32_t fallback)
    {
        // Uses find instead of the index operator, so reading an unset key adds no entry to the
        // map a test may inspect.
        auto found = g_PlayerTestRecord.intPreferences.find(PlayerTestKey(key));
        return found != g_PlayerTestRecord.intPreferences.end() ? found->second : fallback;
    }
    bool PlayerTestSetInt(managed::String* const* key, int32_t value)
    {
        g_PlayerTestRecord.intPreferences[PlayerTestKey(key)] = value;
        return true;
    }
    bool PlayerTestSetString(managed::String* const* key, managed::String* const* value)
    {
        g_PlayerTestRecord.textPreferences[PlayerTestKey(key)] = PlayerTestKey(value);
        return true;
    }
    void PlayerTestSave() {}
    // Nothing here clears a key between frames: it reads as pressed on each query until the test
    // erases it or the next set-up replaces the record.
    bool PlayerTestKeyDown(int32_t key) { return g_PlayerTestRecord.keysDown.count(key) != 0; }
    // The engine's time scale is the test clock's, which scales the engine deltas as the engine does.
    float PlayerTestGetTimeScale() { return GameClock().engineTimeScale; }
    void PlayerTestSetTimeScale(float scale) { GameClock().engineTimeScale = scale; }

    // Paired by index with the function table below. Both loops take their length from this table,
    // so an entry must be added to both, at the same position.
    const char* const kPlayerTestCalls[] = {"VeltoEngine.PlayerPrefs::GetInt", "VeltoEngine.PlayerPrefs::TrySetInt",
                                            "VeltoEngine.PlayerPrefs::TrySetSetString", "VeltoEngine.PlayerPrefs::Save",
                                            "VeltoEngine.Input::GetKeyDownInt", "VeltoEngine.Time::get_timeScale",
                                            "VeltoEngine.Time::set_timeScale"};
    // The casts erase the signatures, so the compiler can't check them: each function has to match
    // the parameters of the call at the same index.
    const void* const kPlayerTestStandIns[] = {reinterpret_cast<const void*>(&PlayerTestGetInt), reinterpret_cast<const void*>(&PlayerTestSetInt),
                                               reinterpret_cast<const void*>(&PlayerTestSetString), reinterpret_cast<const void*>(&PlayerTestSave),
                                               reinterpret_cast<const void*>(&PlayerTestKeyDown), reinterpret_cast<const void*>(&PlayerTestGetTimeScale),
                                               reinterpret_cast<const void*>(&PlayerTestSetTimeScale)};
}

PlayerTestRecord& PlayerRecord() { return g_PlayerTestRecord; }

// The play library's image refers to the UI toolkit's classes (the touch schemes), so the toolkit's
// images load with it.
PlayerPlayTest::PlayerPlayTest()
    : GameCoreTest({"VeltoEngine.TextRenderingModule.dll", "VeltoEngine.UIModule.dll", "VeltoEngine.IMGUIModule.dll", "VeltoEngine.AudioModule.dll", "VeltoEngine.AnimationModule.dll", "VeltoEngine.ParticleSystemModule.dll", kUIToolkitImageName})
{
    // gtest constructs the fixture before it calls SetUp, so these registrations are in place when
    // the base set-up runs.
    RegisterUIToolkitImage();
    RegisterGamePlayScripts();
    RegisterRandomMathCurveCalls();  // the guns' spread, Euler angles and curves
}

void PlayerPlayTest::SetUp()
{
    GameCoreTest::SetUp();
    g_PlayerTestRecord = PlayerTestRecord{};
    // The instance slots are static and survive a test; clearing them keeps a script from finding
    // an object of an earlier world.
    GameDirector::InstanceSlot() = nullptr;
    m_Clock = nullptr;
    PrefabPool::InstanceSlot() = nullptr;
    m_SavedCalls.assign(std::size(kPlayerTestCalls), nullptr);
    for (size_t i = 0; i < std::size(kPlayerTestCalls); ++i)
    {
        // The lookup has to come before the replacement, or the saved pointer would be the
        // replacement itself. It is null when nothing was registered, and TearDown skips such an
        // entry.
        m_SavedCalls[i] = managed::LookupInternalCall(kPlayerTestCalls[i]);
        managed::AddInternalCall(kPlayerTestCalls[i], kPlayerTestStandIns[i]);
    }
    InstallGamePlayLayer();
    InstallStandIns();
    m_Pool = AddGame<PrefabPool>("PrefabPool");
}

void PlayerPlayTest::TearDown()
{
    PrefabPool::InstanceSlot() = nullptr;
    GameDirector::InstanceSlot() = nullptr;
    g_PlayerTestTutorial = nullptr;
    for (size_t i = 0; i < std::size(kPlayerTestCalls); ++i)
        if (m_SavedCalls[i] != nullptr)
            managed::AddInternalCall(kPlayerTestCalls[i], m_SavedCalls[i]);
    GameCoreTest::TearDown();
}

void PlayerPlayTest::InstallStandIns()
{
    // Works on a copy of the current services and changes four entries, so whatever else was
    // installed stays in force.
    GameServices services = GetGameServices();
    services.findTutorialDirector = []() -> ve::MonoBehaviour* { return g_PlayerTestRecord.tutorialPresent ? g_PlayerTestTutorial : nullptr; };
    services.getTutorialDirectorFinished = []() { return !g_PlayerTestRecord.tutorialPresent; };
    services.tutorialDirectorMarkStep4EventA = []() { ++g_PlayerTestRecord.overheatMarks; };
    services.tutorialDirectorMarkStep4EventB = []() { ++g_PlayerTestRecord.cooledMarks; };
    InstallGameServices(services);
    // Any script component will do as the director, since callers get it as a plain MonoBehaviour.
    if (g_PlayerTestTutorial == nullptr)
        g_PlayerTestTutorial = AddGame<AmmoLoader>("AmmoLoader", NewGameObject("Tutorial"));
}

// Created on first use and then shared, so SetGameTime also brings a clock into the world if there
// was none.
TimeScaler* PlayerPlayTest::Clock()
{
    if (m_Clock == nullptr)
        m_Clock = AddGame<TimeScaler>("TimeScaler");
    return m_Clock;
}

ve::Transform* PlayerPlayTest::Prefab(const char* name, int32_t preload)
{
    ve::Transform* prefab = ve::Component_get_transform(AddGame<AmmoLoader>("AmmoLoader", NewGameObject(name)));
    // With a preload of 0 or less the pool is not told of the prefab.
    if (preload > 0)
        PrefabPool_RegisterPrefab(m_Pool, prefab, preload);
    return prefab;
}

// Sums the counts of the active records. With 2 instances of one prefab and 3 of another, a null
// argument gives 5 and the first prefab gives 2.
int PlayerPlayTest::Spawned(ve::Transform* prefab) const
{
    if (m_Pool->activeRecords == nullptr)
        return 0;
    int count = 0;
    managed::ListOf<PoolRecord*> records(m_Pool->activeRecords);
    for (int32_t i = 0; i < records.Count(); ++i)
        if (records[i] != nullptr && (prefab == nullptr || records[i]->prefab == prefab))
            count += PoolRecord_Count(records[i]);
    return count;
}

int32_t PlayerPlayTest::PreloadOf(ve::Transform* prefab) const
{
    // The pool's prefab and preload lists run in parallel: the index found in one reads the other.
    managed::ListOf<ve::Transform*> prefabs(m_Pool->prefabs);
    for (int32_t i = 0; i < prefabs.Count(); ++i)
        if (prefabs[i] == prefab)
            return managed::ListOf<int32_t>(m_Pool->preloadCounts)[i];
    return -1;
}

WeaponGun* PlayerPlayTest::NewGun(bool automatic)
{
    WeaponGun* gun = AddGame<WeaponGun>("WeaponGun");
    gun->automatic = automatic;
    WeaponGun_SetFireRate(gun);
    return gun;
}

Weapon* PlayerPlayTest::NewWeapon() { return AddGame<Weapon>("Weapon"); }

WeaponGun* PlayerPlayTest::AddGun(Weapon* weapon, int32_t list, bool automatic)
{
    WeaponGun* gun = NewGun(automatic);
    gun->weapon = weapon;
    // Any list value other than 0 selects the secondary guns.
    managed::ListOf<WeaponGun*>(list == 0 ? weapon->guns : weapon->secondaryGuns).Add(gun);
    return gun;
}

GameDirector* PlayerPlayTest::NewDirector()
{
    // Gives null when the image has no such class, so that AddGame is not asked for it.
    if (managed::ClassFromName(managed::ImageFromName("Assembly-CSharp.dll"), "", "GameDirector") == nullptr)
        return nullptr;
    return AddGame<GameDirector>("GameDirector");
}
