#include "GameScripts/Play/Player/Tests/PlayerTestSupport.h"

#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Play/GamePlayScripts.h"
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

    std::string PlayerTestName(ve::Object* object)
    {
        char* utf8 = managed::StringToUtf8(ve::Object_get_name(object));
        std::string name(utf8 != nullptr ? utf8 : "");
        managed::FreeText(utf8);
        return name;
    }

    ve::GameObject* PlayerTestSpawnAt(ve::GameObject* prefab, const ve::Vector3& position)
    {
        g_PlayerTestRecord.spawned.push_back(PlayerTestName(prefab));
        ve::Transform_set_position(ve::GameObject_get_transform(prefab), position);
        return prefab;
    }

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
    InstallGamePlayLayer();
    InstallStandIns();
}

void PlayerPlayTest::TearDown()
{
    GameDirector::InstanceSlot() = nullptr;
    g_PlayerTestTutorial = nullptr;
    GameCoreTest::TearDown();
}

void PlayerPlayTest::InstallStandIns()
{
    GameServices services = GetGameServices();
    services.prefabPoolSpawnAt = &PlayerTestSpawnAt;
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

ve::Transform* PlayerPlayTest::Prefab(const char* name)
{
    return ve::Component_get_transform(AddGame<AmmoLoader>("AmmoLoader", NewGameObject(name)));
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
