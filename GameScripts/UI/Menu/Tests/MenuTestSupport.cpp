/*
 * Gives menu tests a world whose key presses, clock and service record are under the test's
 * control. SetUp swaps in a key call and a clock that read file-level state, which a test changes
 * through keysDown and SetMenuClock. It then empties the singleton slots and installs the UI
 * layer, and TearDown restores the saved key call and services. The Add helpers append to the
 * lists of GameMenu::Definitions(), so AddMenuStore has to supply the empty tables first.
 */
#include "GameScripts/UI/Menu/Tests/MenuTestSupport.h"

#include <iterator>

#include "GameScripts/Game/Data/DataText.h"
#include "GameScripts/Game/Flow/AchievementTracker.h"
#include "GameScripts/Game/Online/AuthSocial.h"
#include "GameScripts/Game/Online/PushScheduler.h"
#include "GameScripts/Game/Online/SocialProfile.h"
#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Game/Core/TimeScaler.h"
#include "GameScripts/Effects/Sound/SoundBoard.h"
#include "GameScripts/UI/GameUIScripts.h"
#include "GameScripts/UI/Menu/CollectionScreen.h"
#include "GameScripts/UI/Menu/DailyRewardScreen.h"
#include "GameScripts/UI/Menu/LeaderboardPanel.h"
#include "GameScripts/UI/Menu/LobbyScreen.h"
#include "GameScripts/UI/Screens/UIScreenStack.h"
#include "ManagedApi/UI/Image.h"
#include "ManagedApi/UI/Text.h"
#include "ManagedApi/UI/UIToolkit.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Export/System/SystemCalls.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/RectTransform.h"

namespace
{
    namespace ve = VeltoEngine;

    // At file level because the key call and the clock are installed as plain function pointers,
    // which cannot carry the fixture.
    std::set<int32_t> g_MenuKeysDown;
    GameMenu::LocalTime g_MenuNow;

    // Asking does not consume the key: every script that asks in the same frame gets the same
    // answer.
    bool MenuKeyDown(int32_t key) { return g_MenuKeysDown.count(key) != 0; }
    GameMenu::LocalTime MenuTestClock() { return g_MenuNow; }

    constexpr const char* kMenuKeyCall = "VeltoEngine.Input::GetKeyDownInt(System.Int32)";
    // Null means no call was found under the name at SetUp, so TearDown has nothing to put back.
    const void* g_MenuSavedKeyCall = nullptr;
    GameServices g_MenuSavedServices;

    // The slots are static and outlive a single test, so both SetUp and TearDown empty them. Only
    // the pointers are dropped; no object is destroyed here.
    void MenuClearSlots()
    {
        LobbyScreen::InstanceSlot() = nullptr;
        DailyRewardScreen::InstanceSlot() = nullptr;
        CollectionScreen::InstanceSlot() = nullptr;
        LeaderboardPanel::InstanceSlot() = nullptr;
        UIScreenStack::InstanceSlot() = nullptr;
        AchievementTracker::InstanceSlot() = nullptr;
        PushScheduler::InstanceSlot() = nullptr;
        SocialProfile::InstanceSlot() = nullptr;
        AuthSocial::InstanceSlot() = nullptr;
        TimeScaler::InstanceSlot() = nullptr;
        SoundBoard::InstanceSlot() = nullptr;
    }
}

void SetMenuClock(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second)
{
    // Day number plus seconds into the day: 12:00:00 gives 43200, 23:59:59 gives 86399. Nothing
    // carries over, so a test that crosses midnight must pass the next date.
    g_MenuNow = GameMenu::LocalTime{GameMenu::DayNumber(year, month, day), hour * 3600 + minute * 60 + second};
}

// keysDown is a reference to the file-level set, so a key a test inserts is what MenuKeyDown
// finds.
MenuTest::MenuTest()
    : GameDataTest({"VeltoEngine.TextRenderingModule.dll", "VeltoEngine.UIModule.dll", "VeltoEngine.IMGUIModule.dll", kUIToolkitImageName}),
      keysDown(g_MenuKeysDown)
{
    RegisterUIToolkitImage();
    RegisterGameUIScripts();
    RegisterRandomMathCurveCalls();  // the rotations the pages set by Euler angles
}

void MenuTest::SetUp()
{
    GameDataTest::SetUp();
    g_MenuKeysDown.clear();
    SetMenuClock(2026, 12, 21, 12, 0);
    GameMenu::SetLocalClock(&MenuTestClock);
    // Looked up before the replacement is added; the other way round, the saved pointer would be
    // the test's own function.
    g_MenuSavedKeyCall = managed::LookupInternalCall(kMenuKeyCall);
    managed::AddInternalCall(kMenuKeyCall, reinterpret_cast<const void*>(&MenuKeyDown));
    MenuClearSlots();
    // Copied before the UI layer is installed, so the saved record holds nothing that the layer or
    // the test adds.
    g_MenuSavedServices = GetGameServices();
    InstallGameUILayer();
}

void MenuTest::TearDown()
{
    MenuClearSlots();
    // What a test installed in the service record goes with it.
    InstallGameServices(g_MenuSavedServices);
    GameMenu::SetLocalClock(nullptr);
    if (g_MenuSavedKeyCall != nullptr)
        managed::AddInternalCall(kMenuKeyCall, g_MenuSavedKeyCall);
    // The base fixture goes last, mirroring SetUp, where it comes first.
    GameDataTest::TearDown();
}

DataStore* MenuTest::AddMenuStore()
{
    DataStore* store = AddStore();
    store->definitions = NewBalanceTables();
    store->loaded = true;
    return store;
}

// The texts derive from the name so that a test can tell which field a page shows: "Cave" gives
// "Cave", "Cave text", "Cave hint" and "Cave info". Each goal becomes one stage in the same order;
// with no goals the stage array is empty, not null.
void MenuTest::AddLevel(const char* key, const char* name, int32_t kind, std::vector<std::string> goals)
{
    LevelDefinition* level = NewLevelDefinition(Text(key));
    level->levelA = Text(name);
    level->levelB = Text((std::string(name) + " text").c_str());
    level->levelC = Text((std::string(name) + " hint").c_str());
    level->levelD = Text((std::string(name) + " info").c_str());
    level->levelKind = kind;
    level->stages = managed::ArrayNew(managed::ClassOf<LevelStage>(), goals.size());
    for (size_t i = 0; i < goals.size(); ++i)
    {
        LevelStage* stage = NewLevelStage();
        stage->stageA = Text(goals[i].c_str());
        managed::ArraySetRef(level->stages, i, stage);
    }
    GameData::ListAdd(GameMenu::Definitions()->levelDefs, level);
}

void MenuTest::AddDailyReward(const char* kind, int32_t amount)
{
    PlainEntry* entry = NewPlainEntry();
    // A null kind leaves the key null, which differs from an entry with an empty text.
    entry->key = kind != nullptr ? Text(kind) : nullptr;
    entry->plainValue = amount;
    GameData::ListAdd(GameMenu::Definitions()->plainEntries, entry);
}

void MenuTest::AddItem(const char* key, const char* name, float value, const char* description)
{
    ItemDefinition* item = NewItemDefinition();
    // The seen list takes items and effects by their second key: the same text here.
    item->key = Text(key);
    item->altKey = Text(key);
    item->itemTextA = Text(name);
    item->itemScale = value;
    item->itemTextB = Text(description);
    GameData::ListAdd(GameMenu::Definitions()->itemDefs, item);
}

void MenuTest::AddEffect(const char* key, const char* name, float value, const char* description)
{
    EffectDefinition* effect = NewEffectDefinition();
    effect->key = Text(key);
    effect->altKey = Text(key);
    effect->effectName = Text(name);
    effect->effectScale = value;
    effect->effectText = Text(description);
    GameData::ListAdd(GameMenu::Definitions()->effectDefs, effect);
}

void MenuTest::AddEnemy(const char* key, const char* species)
{
    EnemyDefinition* enemy = NewEnemyDefinition(Text(key));
    enemy->speciesKey = Text(species);
    GameData::ListAdd(GameMenu::Definitions()->enemyDefs, enemy);
}

GameObject* MenuTest::NewRectObject(const char* name, bool active)
{
    // The rect transform is the object's only transform.
    GameObject* gameObject = CreateObjectOfType<GameObject>();
    gameObject->SetName(name);
    RectTransform* rect = CreateObjectOfType<RectTransform>();
    rect->Reset();
    gameObject->AddComponentInternal(rect);
    // Activated only once the transform is attached, so the object never becomes active without
    // one.
    if (active)
        gameObject->Activate();
    return gameObject;
}

ve::UI::Text* MenuTest::NewText(const char* name)
{
    // AddScript yields the engine-side component, and GetInstance its managed object; the cast
    // holds because the script is created from TextClass.
    return static_cast<ve::UI::Text*>(AddScript(NewRectObject(name), ve::UI::TextClass())->GetInstance());
}

ve::UI::ImageGraphic* MenuTest::NewImage(const char* name)
{
    return static_cast<ve::UI::ImageGraphic*>(AddScript(NewRectObject(name), ve::UI::ImageClass())->GetInstance());
}

ve::GameObject* MenuTest::Managed(GameObject* object) { return static_cast<ve::GameObject*>(GetScriptingWrapperForInstanceID(object->GetInstanceID())); }

ve::GameObject* MenuTest::NewFlag(const char* name, bool active)
{
    GameObject* object = NewGameObject(name, true);
    ve::GameObject* flag = Managed(object);
    // The object is created active and then switched through the managed call, so the flag's
    // starting state is set on the managed side.
    ve::GameObject_SetActive(flag, active);
    return flag;
}

std::string MenuTest::TextOf(ve::UI::Text* text) { return GameMenu::ToStd(ve::UI::Text_get_text(text)); }
bool MenuTest::On(ve::GameObject* object) { return GameMenu::ActiveSelf(object); }

void MenuTest::Frame(float rawDelta)
{
    Step(rawDelta);
    // Cleared after the step, so a key inserted before Frame is down for that one frame; insert it
    // again to press it in the next.
    g_MenuKeysDown.clear();
}
