#include "GameScripts/Play/Player/Tests/PlayerTestSupport.h"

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

    ve::MonoBehaviour* g_PlayerTestTutorial = nullptr;
}

PlayerTestRecord& PlayerRecord() { return g_PlayerTestRecord; }

// The play library's image refers to the UI toolkit's classes (the touch schemes), so the toolkit's
// images load with it.
PlayerPlayTest::PlayerPlayTest()
    : GameCoreTest({"VeltoEngine.TextRenderingModule.dll", "VeltoEngine.UIModule.dll", "VeltoEngine.IMGUIModule.dll", "VeltoEngine.AudioModule.dll", kUIToolkitImageName})
{
    RegisterUIToolkitImage();
    RegisterGamePlayScripts();
    RegisterRandomMathCurveCalls();  // the guns' spread, Euler angles and curves
}

void PlayerPlayTest::SetUp()
{
    GameCoreTest::SetUp();
    g_PlayerTestRecord = PlayerTestRecord{};
    GameDirector::InstanceSlot() = nullptr;
    m_Clock = nullptr;
    PrefabPool::InstanceSlot() = nullptr;
    InstallGamePlayLayer();
    InstallStandIns();
    m_Pool = AddGame<PrefabPool>("PrefabPool");
}

void PlayerPlayTest::TearDown()
{
    PrefabPool::InstanceSlot() = nullptr;
    GameDirector::InstanceSlot() = nullptr;
    g_PlayerTestTutorial = nullptr;
    GameCoreTest::TearDown();
}

void PlayerPlayTest::InstallStandIns()
{
    GameServices services = GetGameServices();
    services.findTutorialDirector = []() -> ve::MonoBehaviour* { return g_PlayerTestRecord.tutorialPresent ? g_PlayerTestTutorial : nullptr; };
    services.getTutorialDirectorFinished = []() { return !g_PlayerTestRecord.tutorialPresent; };
    services.tutorialDirectorMarkStep4EventA = []() { ++g_PlayerTestRecord.overheatMarks; };
    services.tutorialDirectorMarkStep4EventB = []() { ++g_PlayerTestRecord.cooledMarks; };
    InstallGameServices(services);
    if (g_PlayerTestTutorial == nullptr)
        g_PlayerTestTutorial = AddGame<AmmoLoader>("AmmoLoader", NewGameObject("Tutorial"));
}

TimeScaler* PlayerPlayTest::Clock()
{
    if (m_Clock == nullptr)
        m_Clock = AddGame<TimeScaler>("TimeScaler");
    return m_Clock;
}

ve::Transform* PlayerPlayTest::Prefab(const char* name, int32_t preload)
{
    ve::Transform* prefab = ve::Component_get_transform(AddGame<AmmoLoader>("AmmoLoader", NewGameObject(name)));
    if (preload > 0)
        PrefabPool_RegisterPrefab(m_Pool, prefab, preload);
    return prefab;
}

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
    managed::ListOf<WeaponGun*>(list == 0 ? weapon->guns : weapon->secondaryGuns).Add(gun);
    return gun;
}

GameDirector* PlayerPlayTest::NewDirector()
{
    if (managed::ClassFromName(managed::ImageFromName("Assembly-CSharp.dll"), "", "GameDirector") == nullptr)
        return nullptr;
    return AddGame<GameDirector>("GameDirector");
}
