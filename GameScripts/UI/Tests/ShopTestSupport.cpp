/*
 * Builds the world that the shop and inventory tests run in: replaced engine calls for time, input
 * and logging, a store filled from the game's own definitions, and UI trees wired by hand. SetUp
 * installs the replacements and empties the singleton slots; a test then calls AddStore, because
 * the characters, the registry models and the tracker are built from that store's data. After that
 * come AddRegistry, BuildShop or BuildInventory, and the matching Open call. The replacements are
 * plain function pointers, so the state they report lives in file-level globals that are reset for
 * each test. Step moves that clock and runs one frame, and log lines are collected so that tests
 * can count events such as saves.
 */
#include "GameScripts/UI/Tests/ShopTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Core/ResourceRegistry.h"
#include "GameScripts/Game/Data/AnalyticsFacade.h"
#include "GameScripts/Game/Data/DataText.h"
#include "GameScripts/Game/Flow/AchievementTracker.h"
#include "GameScripts/UI/GameUIScripts.h"
#include "GameScripts/UI/Screens/NamedSprite.h"
#include "GameScripts/UI/Screens/UIScreenStack.h"
#include "GameScripts/UI/Tests/UITestObjects.h"
#include "ManagedApi/AnimationModule/AnimationModule.h"
#include "ManagedApi/AudioModule/AudioModule.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/JsonUtility.h"
#include "ManagedApi/CoreModule/PlayerPrefs.h"
#include "ManagedApi/CoreModule/QuaternionMatrix.h"
#include "ManagedApi/CoreModule/RectTransformApi.h"
#include "ManagedApi/UI/Image.h"
#include "ManagedApi/UI/Text.h"
#include "ManagedApi/UI/UIToolkit.h"
#include "Modules/JSONSerialize/JSONScriptFields.h"
#include "Modules/JSONSerialize/JsonUtility.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Platform/Preferences/PlayerPreferences.h"
#include "Runtime/2D/Sprite.h"
#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Export/System/DebugCalls.h"
#include "Runtime/Export/System/ManagedSystemCalls.h"
#include "Runtime/Export/System/SystemCalls.h"
#include "Runtime/Mono/ManagedSerialization/SerializationCommands.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchyOps.h"

namespace ve = VeltoEngine;

namespace
{
    // Adds to the base environment the native calls, the managed images and the serialization that
    // UI scripts need before a test can create them.
    class ShopTestEnvironment : public ExportTestEnvironment
    {
    protected:
        void AfterEngineClasses() override
        {
            ExportTestEnvironment::AfterEngineClasses();
            RegisterManagedSystemCalls();
            RegisterDebugCalls();
            RegisterRandomMathCurveCalls();
            RegisterAudioModuleImage();
            RegisterAnimationModuleImage();
            RegisterUIToolkitImage();
            RegisterGameUIScripts();
            // Instantiate copies the scripts' fields; the definitions document is read with the
            // engine's JSON utility.
            InstallManagedSerializationLayer();
            InitializeManagedSerialization();
            RegisterJsonUtilityInternalCalls();
            // Taking the builder out before adding it keeps an earlier registration from leaving
            // it in the list twice.
            UnregisterSerializationCommandListBuilder(&AddJSONSerializationCommandLists);
            RegisterSerializationCommandListBuilder(&AddJSONSerializationCommandLists);
            CreateJSONTransferCallbackTables();
        }
    };

    // What the replaced time and input calls report. Tests change it through ShopWorld, and the
    // next engine call sees the change at once.
    ShopEngine g_ShopEngine;
    std::vector<std::string> g_ShopLog;
    int g_ShopTutorialSteps = 0;
    // Null means that the scene has no tutorial. It points at an object of the current test, so
    // both SetUp and TearDown clear it.
    ve::MonoBehaviour* g_ShopTutorial = nullptr;
    bool g_ShopTutorialFinished = false;

    float ShopDelta() { return g_ShopEngine.delta; }
    // Fixed at 1, so the delta given to Step is the delta that scripts work with, whatever scale a
    // script sets.
    float ShopTimeScale() { return 1.0f; }
    float ShopFixedDelta() { return 0.02f; }
    float ShopTime() { return g_ShopEngine.time; }
    // The managed side passes the vector by reference, so the result is written through the
    // pointer; z stays 0.
    void ShopMouse(ve::Vector3* position) { *position = ve::Vector3{g_ShopEngine.mouseX, g_ShopEngine.mouseY, 0.0f}; }
    // Only key 27 can read as pressed. The flag is not cleared here, so the key reads as newly
    // pressed on each call and in each frame until the test resets escapeDown.
    bool ShopKeyDown(int32_t key) { return key == 27 && g_ShopEngine.escapeDown; }
    // Receives each message whatever its type, so errors and plain lines land in the same list.
    // The string arrives as a pointer to its reference. The UTF-8 buffer is copied into the list
    // before it is freed.
    void ShopLogLine(int32_t, managed::String* const* message, managed::Object*)
    {
        char* utf8 = managed::StringToUtf8(message != nullptr ? *message : nullptr);
        g_ShopLog.emplace_back(utf8);
        managed::FreeText(utf8);
    }

    ve::MonoBehaviour* ShopFindTutorial() { return g_ShopTutorial; }
    bool ShopTutorialFinished() { return g_ShopTutorialFinished; }
    void ShopTutorialStep() { ++g_ShopTutorialSteps; }

    // A file that can't be opened gives an empty string rather than an error, so the caller has to
    // check for that, as AddStore does.
    std::string ShopReadFile(const std::string& path)
    {
        std::ifstream file(path);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // The cast is unchecked: T has to be the managed type that belongs to the native object.
    template <class T>
    T* ShopWrap(::Object* object)
    {
        return reinterpret_cast<T*>(GetOrCreateScriptingWrapper(object));
    }

    // The element class is passed in rather than taken from the items, so images can fill an array
    // typed as their base graphic class. No items gives an array of length zero.
    managed::Array* ShopObjectArray(managed::Class* element, const std::vector<managed::Object*>& items)
    {
        managed::Array* array = managed::ArrayNew(element, items.size());
        for (size_t i = 0; i < items.size(); ++i)
            array->Elements<managed::Object*>()[i] = items[i];
        return array;
    }
}

VELTO_TEST_ENVIRONMENT(ShopTestEnvironment);

ShopEngine& ShopWorld() { return g_ShopEngine; }
int& ShopTutorialSteps() { return g_ShopTutorialSteps; }

void ShopTest::SetUp()
{
    ExportCallTest::SetUp();
    // Clock, mouse and keys go back to their defaults, so that nothing a previous test set carries
    // over.
    g_ShopEngine = ShopEngine{};
    g_ShopLog.clear();
    g_ShopTutorialSteps = 0;
    g_ShopTutorial = nullptr;
    g_ShopTutorialFinished = false;
    // Each double ties an engine call, named by its managed signature, to a function above. The
    // function travels as an untyped pointer, so the compiler can't check that its parameters fit
    // the signature. The doubles last until TearDown clears m_Calls.
    m_Calls.push_back(std::make_unique<CallDouble>("VeltoEngine.Time::get_deltaTime()", reinterpret_cast<const void*>(&ShopDelta)));
    m_Calls.push_back(std::make_unique<CallDouble>("VeltoEngine.Time::get_timeScale()", reinterpret_cast<const void*>(&ShopTimeScale)));
    m_Calls.push_back(std::make_unique<CallDouble>("VeltoEngine.Time::get_fixedDeltaTime()", reinterpret_cast<const void*>(&ShopFixedDelta)));
    m_Calls.push_back(std::make_unique<CallDouble>("VeltoEngine.Time::get_time()", reinterpret_cast<const void*>(&ShopTime)));
    m_Calls.push_back(std::make_unique<CallDouble>("VeltoEngine.Input::INTERNAL_get_mousePosition(VeltoEngine.Vector3&)",
                                                   reinterpret_cast<const void*>(&ShopMouse)));
    m_Calls.push_back(std::make_unique<CallDouble>("VeltoEngine.Input::GetKeyDownInt(System.Int32)", reinterpret_cast<const void*>(&ShopKeyDown)));
    m_Calls.push_back(std::make_unique<CallDouble>("VeltoEngine.DebugLogHandler::Internal_Log(VeltoEngine.LogType,System.String,VeltoEngine.Object)",
                                                   reinterpret_cast<const void*>(&ShopLogLine)));
    // mkdtemp writes the unique name over the X characters, so this has to be a writable array and
    // not a string literal. A folder per test keeps saved progress from leaking between tests.
    char folder[] = "/tmp/velto-shopprefs-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    // Stored before the preferences are opened, so that TearDown can remove the folder even if
    // opening fails and SetUp returns early.
    m_PrefsFolder = folder;
    ASSERT_TRUE(PlayerPrefsOpen(folder, "ShopTests"));
    ResetGameServices();
    InstallGameUILayer();
    // Starts from the table as it stands after InstallGameUILayer and replaces just the tutorial
    // entries, so the other services keep their installed functions. Done before that call, the UI
    // layer could overwrite these entries.
    GameServices services = GetGameServices();
    services.findTutorialDirector = &ShopFindTutorial;
    services.getTutorialDirectorFinished = &ShopTutorialFinished;
    services.tutorialDirectorOnShopStep = &ShopTutorialStep;
    InstallGameServices(services);
    // With empty slots a test sees only the singletons it adds. AddStore, AddRegistry and
    // AddTracker each fill their own slot.
    DataStore::InstanceSlot() = nullptr;
    ShopScreen::InstanceSlot() = nullptr;
    InventoryPanel::InstanceSlot() = nullptr;
    ResourceRegistry::InstanceSlot() = nullptr;
    AchievementTracker::InstanceSlot() = nullptr;
    AnalyticsFacade::InstanceSlot() = nullptr;
    UIScreenStack::InstanceSlot() = nullptr;
    // Saves and LogCount work from logged lines, so logging has to be on while a test runs.
    LogTool::enabled = true;
}

void ShopTest::TearDown()
{
    // Objects destroyed in the test's last frame go now, while their scripts still live.
    delayedCalls->ClearAll();
    ResetGameServices();
    DataStore::InstanceSlot() = nullptr;
    ShopScreen::InstanceSlot() = nullptr;
    InventoryPanel::InstanceSlot() = nullptr;
    ResourceRegistry::InstanceSlot() = nullptr;
    AchievementTracker::InstanceSlot() = nullptr;
    AnalyticsFacade::InstanceSlot() = nullptr;
    UIScreenStack::InstanceSlot() = nullptr;
    g_ShopTutorial = nullptr;
    LogTool::enabled = false;
    ExportCallTest::TearDown();
    // Released after the base teardown, so scripts that log or read the time while being destroyed
    // still reach the replacements.
    m_Calls.clear();
    // The preferences are closed before their folder is deleted, so that closing can't write into
    // a folder that is gone.
    PlayerPrefsClose();
    std::filesystem::remove_all(m_PrefsFolder);
}

// The clock moves before the frame runs, so scripts in that frame already see the new time
// together with the delta that led to it.
void ShopTest::Step(float delta)
{
    g_ShopEngine.delta = delta;
    g_ShopEngine.time += delta;
    RunFrame(double(delta));
}

// Rounds to the nearest whole number of frames, so the time covered can differ a little from the
// request. One second at 0.03 gives 33.3 + 0.5, cut to 33 frames, or 0.99 seconds. The delta must
// be above zero.
void ShopTest::StepFor(float seconds, float delta)
{
    const int frames = int(seconds / delta + 0.5f);
    for (int i = 0; i < frames; ++i)
        Step(delta);
}

void ShopTest::SetTutorial(bool present, bool finished)
{
    // The director is handed out as a plain MonoBehaviour, so a TargetMarker script can take its
    // place. Each call with present set adds a new object; the finished flag is stored either way.
    g_ShopTutorial = present ? static_cast<ve::MonoBehaviour*>(AddGameScript<ve::MonoBehaviour>("TargetMarker", NewUIObject("Tutorial"))) : nullptr;
    g_ShopTutorialFinished = finished;
}

// ---- The data ----
DataStore* ShopTest::AddStore(int32_t coins)
{
    // The store sits on an inactive object and is filled here by hand: first the slot, then the
    // definitions, then the save.
    ve::GameObject* holder = NewUIObject("Store", nullptr, false);
    m_Store = AddGameScript<DataStore>("DataStore", holder);
    DataStore::InstanceSlot() = m_Store;
    const std::string shipped = ShopReadFile(std::string(VELTO_GAME_BUNDLE) + "/Data/Raw/" + GameNames::kDefinitionsFile);
    EXPECT_FALSE(shipped.empty());
    m_Store->definitions = ve::JsonUtility_FromJson<BalanceTables>(GameData::NewText(shipped));
    // The shop sells the game's three characters; the player's test character after them stays out.
    auto* characters = static_cast<managed::ListObject*>(m_Store->definitions->characterDefs);
    // Removes from the end, so the first three keep their indices. With five entries it removes
    // index 4 and then 3; with three or fewer it does nothing.
    while (GameData::ListCount(characters) > 3)
        managed::ListRemoveAtRaw(characters, GameData::ListCount(characters) - 1);
    // Made after the definitions are loaded and trimmed, because the new save is created from this
    // store.
    m_Store->save = DataStore_CreateNewSave(m_Store);
    SaveData_SetCoins(m_Store->save, coins);
    return m_Store;
}

// Null until AddStore has run. Own and AddTracker use the result without a check, so they need the
// store first.
SaveData* ShopTest::Save() const { return m_Store != nullptr ? m_Store->save : nullptr; }
BalanceTables* ShopTest::Definitions() const { return m_Store != nullptr ? m_Store->definitions : nullptr; }

// The index counts in the order of the definitions, not in the order in which characters are
// owned.
CharacterDefinition* ShopTest::Character(int32_t index) const
{
    return static_cast<CharacterDefinition*>(GameData::ListItem(Definitions()->characterDefs, index));
}

// Appends without looking for an existing record, so owning the same index twice leaves two
// records in the save.
CharacterRecord* ShopTest::Own(int32_t index, bool current)
{
    CharacterRecord* record = NewCharacterRecord(Character(index)->key);
    GameData::ListAdd(SaveData_GetCharacters(Save()), record);
    // The current character is a position in the owned list, not a definition index. If the save
    // holds one record, Own(2, true) makes it two and sets the current character to 1.
    if (current)
        Save()->currentCharacter = GameData::ListCount(SaveData_GetCharacters(Save())) - 1;
    return record;
}

// Reads what was written to the preferences, not the live save object. It is empty if no progress
// has been stored.
std::string ShopTest::StoredProgress() const
{
    return Std(ve::PlayerPrefs_GetString(Text(GameNames::kProgressKey), Text("")));
}

// Counts log lines, so it depends on the exact wording of the store's message; a reworded message
// would make the count 0.
int ShopTest::Saves() const { return LogCount("DataStore: saving"); }

// ---- Objects ----
::GameObject* ShopTest::Native(ve::GameObject* object) { return ScriptingObjectGetCachedPtr<::GameObject>(reinterpret_cast<ScriptingObjectPtr>(object)); }

ve::GameObject* ShopTest::NewUIObject(const char* name, ve::GameObject* parent, bool active) { return NewUITestObject(name, parent, active); }

// The script is added to the native object, and the managed instance is returned because that is
// what the script fields hold. NewImage works the same way.
ve::UI::Text* ShopTest::NewText(const char* name, ve::GameObject* parent)
{
    return static_cast<ve::UI::Text*>(AddScript(Native(NewUIObject(name, parent)), ve::UI::TextClass())->GetInstance());
}

ve::UI::ImageGraphic* ShopTest::NewImage(const char* name, ve::GameObject* parent)
{
    return static_cast<ve::UI::ImageGraphic*>(AddScript(Native(NewUIObject(name, parent)), ve::UI::ImageClass())->GetInstance());
}

// The yaw is in degrees around the y axis, so a pose can turn left or right but doesn't tilt.
ve::Transform* ShopTest::NewPose(const char* name, ve::Vector3 position, float yawDegrees)
{
    ve::Transform* pose = ve::GameObject_get_transform(NewUIObject(name));
    ve::Transform_set_position(pose, position);
    ve::Transform_set_rotation(pose, ve::Quaternion_AngleAxis(yawDegrees, ve::Vector3{0.0f, 1.0f, 0.0f}));
    return pose;
}

// A missing class is recorded as a failure with its name, but the test goes on and the caller
// receives null.
managed::Class* ShopTest::GameClass(const char* className)
{
    managed::Class* klass = managed::ClassFromName(managed::ImageFromName("Assembly-CSharp.dll"), "", className);
    EXPECT_NE(nullptr, klass) << className;
    return klass;
}

managed::String* ShopTest::Text(const char* text) { return managed::StringNew(text); }
std::string ShopTest::Std(managed::String* text) { return GameData::TextOf(text); }
std::string ShopTest::TextOf(ve::UI::Text* text) { return Std(ve::UI::Text_get_text(text)); }
// Looks at the object's own flag and not at its parents, so a text inside a hidden panel still
// counts as active.
bool ShopTest::Active(ve::GameObject* object) { return ve::GameObject_get_activeSelf(object); }
bool ShopTest::Active(ve::Component* component) { return ve::GameObject_get_activeSelf(ve::Component_get_gameObject(component)); }

ve::Sprite* ShopTest::NewSprite()
{
    return ShopWrap<ve::Sprite>(CreateObjectOfType<::Sprite>());
}

// Needs AddStore first, because the level unlock is added to the current save.
AchievementTracker* ShopTest::AddTracker(const char* characterKey)
{
    auto* tracker = AddGameScript<AchievementTracker>("AchievementTracker", NewUIObject("Tracker", nullptr, false));
    AchievementTracker::InstanceSlot() = tracker;
    tracker->triggerCharacterKey = Text(characterKey);
    LevelUnlock* unlock = NewLevelUnlock(Text(kShopBonusLevel));
    GameData::ListAdd(Save()->levelUnlocks, unlock);
    // Takes the key from the unlock record itself, so the tracker and the save are sure to name
    // the same level.
    tracker->bonusLevelKey = unlock->key;
    return tracker;
}

// ---- The shop ----
void ShopTest::AddRegistry(std::vector<int> withModels)
{
    // Characters left out of withModels get no entry, which lets a test cover a character without
    // a display model.
    ve::GameObject* holder = NewUIObject("Registry", nullptr, false);
    auto* registry = AddGameScript<ResourceRegistry>("ResourceRegistry", holder);
    ResourceRegistry::InstanceSlot() = registry;
    for (int index : withModels)
    {
        CharacterDefinition* character = Character(index);
        // The same name goes on the prefab and into the registry entry below. It is built from the
        // character's own text and the shared suffix, so renamed definitions still match.
        const std::string name = Std(character->charA) + GameNames::kDisplayModelSuffix;
        ve::GameObject* prefab = NewUIObject(name.c_str());
        auto* model = AddGameScript<ShopCharacterModel>("ShopCharacterModel", prefab);
        ve::GameObject* canvas = NewUIObject("Canvas", prefab);
        model->badge = NewImage("Badge", canvas);
        // Starts inactive, so a test can notice when the panel is opened.
        ve::GameObject* panel = NewUIObject("Info", canvas, false);
        model->infoPanel = ve::GameObject_get_transform(panel);
        model->infoHiddenMarker = ve::GameObject_get_transform(NewUIObject("Hidden", canvas));
        model->infoShownMarker = ve::GameObject_get_transform(NewUIObject("Shown", canvas));
        // The markers lie at local heights -2 and 1, so the panel's height tells whether it is
        // hidden, shown or between the two.
        ve::Transform_set_localPosition(model->infoHiddenMarker, ve::Vector3{0.0f, -2.0f, 0.0f});
        ve::Transform_set_localPosition(model->infoShownMarker, ve::Vector3{0.0f, 1.0f, 0.0f});
        std::vector<managed::Object*> parts;
        const int32_t upgrades = GameData::ListCount(character->keyListC);
        for (int32_t u = 0; u < upgrades; ++u)
        {
            // Every upgrade key of the character must have a definition, since the result is used
            // without a check. Each upgrade gives one part, in the order of the key list.
            auto* upgrade = DataStore_FindUpgradeDefinition(static_cast<managed::String*>(GameData::ListItem(character->keyListC, u)));
            ModelPart* part = NewModelPart(upgrade->upgradeD);
            // Each part has its own pair of images, so a change to one upgrade's graphics can't be
            // mistaken for another's.
            part->blinkGraphics = ShopObjectArray(ve::UI::GraphicClass(), {NewImage("Blink", canvas)});
            part->ownedGraphics = ShopObjectArray(ve::UI::GraphicClass(), {NewImage("Owned", canvas)});
            parts.push_back(part);
        }
        model->parts = ShopObjectArray(managed::ClassOf<ModelPart>(), parts);
        managed::ListOf<PrefabEntry*>(registry->displayModels).Add(NewPrefabEntry(Text(name.c_str()), prefab));
    }
}

// Only builds and wires the objects; the content stays inactive until OpenShop. The shop's
// references are set by hand here, so a new reference in ShopScreen needs a line here too if a
// test relies on it.
ShopScreen* ShopTest::BuildShop()
{
    shopContent = NewUIObject("ShopContent", nullptr, false);
    shop = AddGameScript<ShopScreen>("ShopScreen", shopContent);
    shop->statText1 = NewText("Stat1", shopContent);
    shop->statText2 = NewText("Stat2", shopContent);
    shop->statText3 = NewText("Stat3", shopContent);
    shop->statText4 = NewText("Stat4", shopContent);
    shop->statText5 = NewText("Stat5", shopContent);
    shop->statText6 = NewText("Stat6", shopContent);
    shop->statText7 = NewText("Stat7", shopContent);
    shop->equipmentCountText = NewText("EquipmentCount", shopContent);
    shop->equipmentValueText = NewText("EquipmentValue", shopContent);
    shop->characterNameText = NewText("Name", shopContent);
    shop->coinsText = NewText("Coins", shopContent);
    shop->ownedPanel = NewUIObject("Owned", shopContent);
    shop->ownedStateText = NewText("OwnedState", shop->ownedPanel);
    shop->buyPanel = NewUIObject("Buy", shopContent);
    shop->pricePanel = NewUIObject("PricePanel", shopContent);
    shop->priceText = NewText("Price", shop->pricePanel);
    shop->selectButton = NewUIObject("Select", shopContent);
    shop->infoPanel = NewUIObject("InfoPanel", shopContent, false);
    shop->detailsPanel = NewUIObject("Details", shopContent);
    shop->hintObjectA = NewUIObject("HintA", shopContent);
    shop->hintObjectB = NewUIObject("HintB", shopContent);
    shop->tutorialHintA = NewUIObject("TutorialA", shopContent);
    shop->tutorialHintB = NewUIObject("TutorialB", shopContent);
    shop->tutorialHintC = NewUIObject("TutorialC", shopContent);
    ve::GameObject* content = NewUIObject("UpgradeList", shopContent);
    shop->upgradeListContent = ve::GameObject_get_transform(content);
    // The list starts with no height, so any height a test finds later was set after the build.
    // The cast relies on UI objects having a RectTransform.
    ve::RectTransform_set_sizeDelta(static_cast<ve::RectTransform*>(shop->upgradeListContent), ve::Vector2{300.0f, 0.0f});
    shop->modelStage = NewPose("Stage", ve::Vector3{0.0f, 0.0f, 5.0f}, 0.0f);
    // The neighbour's stage waits below the stage, away from both side poses.
    shop->neighbourStage = NewPose("Neighbour", ve::Vector3{0.0f, -10.0f, 5.0f}, 0.0f);
    // The side poses mirror each other: x is -4 and 4, yaw -60 and 60, both at the stage's depth
    // of 5. Position or rotation alone tells which side a model is on.
    shop->leftPose = NewPose("Left", ve::Vector3{-4.0f, 0.0f, 5.0f}, -60.0f);
    shop->rightPose = NewPose("Right", ve::Vector3{4.0f, 0.0f, 5.0f}, 60.0f);

    // The entry prefab: collapsed 100, expanded 160 or 200 with drawbacks.
    entryPrefab = NewUIObject("Entry");
    // The prefab starts at its collapsed height. Expanding adds 60, or 100 with drawbacks, so a
    // test can tell the two cases apart by size.
    ve::RectTransform_set_sizeDelta(static_cast<ve::RectTransform*>(ve::GameObject_get_transform(entryPrefab)), ve::Vector2{200.0f, 100.0f});
    auto* entry = AddGameScript<ShopUpgradeEntry>("ShopUpgradeEntry", entryPrefab);
    entry->collapsedHeight = 100.0f;
    entry->expandedHeight = 160.0f;
    entry->expandedHeightWithDrawbacks = 200.0f;
    entry->iconImage = NewImage("Icon", entryPrefab);
    entry->buyButton = NewUIObject("BuyButton", entryPrefab);
    entry->priceText = NewText("Price", entryPrefab);
    entry->statusText = NewText("Status", entryPrefab);
    entry->benefitsText = NewText("Benefits", entryPrefab);
    entry->drawbacksText = NewText("Drawbacks", entryPrefab);
    shop->upgradeEntryPrefab = entryPrefab;
    return shop;
}

// The content is made active before OnShow, so the shop fills itself while its objects are live.
// BuildShop has to come first.
void ShopTest::OpenShop()
{
    ve::GameObject_SetActive(shopContent, true);
    ShopScreen_OnShow(shop);
}

// Null when the shop has no model for this index, so tests can also check that a model is absent.
ShopCharacterModel* ShopTest::ModelOf(int32_t index)
{
    ve::GameObject* model = ShopScreen_FindCharacterModel(shop, index);
    return model != nullptr ? ve::GameObject_GetComponent<ShopCharacterModel>(model) : nullptr;
}

std::vector<ShopUpgradeEntry*> ShopTest::Entries()
{
    std::vector<ShopUpgradeEntry*> entries;
    // The true argument includes inactive objects, so entries are found even while the list or a
    // parent is hidden.
    managed::Array* found = ve::GameObject_GetComponentsInChildren<ShopUpgradeEntry>(ve::Component_get_gameObject(shop->upgradeListContent), true);
    for (size_t i = 0; i < found->Length(); ++i)
    {
        auto* entry = static_cast<ShopUpgradeEntry*>(found->Elements<managed::Object*>()[i]);
        // Drops entries that are switched off themselves, leaving those that the list currently
        // uses.
        if (ve::GameObject_get_activeSelf(ve::Component_get_gameObject(entry)))
            entries.push_back(entry);
    }
    return entries;
}

// ---- The inventory ----
InventoryPanel* ShopTest::BuildInventory()
{
    inventoryContent = NewUIObject("InventoryContent", nullptr, false);
    inventory = AddGameScript<InventoryPanel>("InventoryPanel", inventoryContent);
    inventory->unlockedTint = ve::Color{1.0f, 1.0f, 1.0f, 1.0f};
    inventory->lockedTint = ve::Color{0.3f, 0.3f, 0.3f, 1.0f};
    std::vector<managed::Object*> frames, icons, locks;
    // Builds four places. Index i in the frames, the icons and the locks belongs to the same
    // place, so the three lists must grow together.
    for (int i = 0; i < 4; ++i)
    {
        ve::GameObject* place = NewUIObject("Place", inventoryContent);
        frames.push_back(NewImage("Frame", place));
        icons.push_back(NewImage("Icon", place));
        locks.push_back(NewUIObject("Lock", place));
    }
    inventory->slotFrames = ShopObjectArray(ve::UI::GraphicClass(), frames);
    inventory->equippedIcons = ShopObjectArray(ve::UI::ImageClass(), icons);
    // The locks are whole game objects and not graphics, hence the different element class.
    inventory->slotLocks = ShopObjectArray(managed::ClassOf<ve::GameObject>(), locks);
    inventory->slotContainer = ve::GameObject_get_transform(NewUIObject("Slots", inventoryContent));
    inventory->coinsText = NewText("Coins", inventoryContent);
    // A picture for every item key.
    for (const char* key : GameNames::kItemKeys)
        managed::ListOf<NamedSprite*>(inventory->itemSprites).Add(NewNamedSprite(Text(key), NewSprite()));

    ve::GameObject* prefab = NewUIObject("Slot");
    auto* slot = AddGameScript<ItemSlot>("ItemSlot", prefab);
    slot->picture = NewImage("Picture", prefab);
    // The two tints differ clearly, so a test can read the held state from the picture's colour;
    // the panel's unlocked and locked tints work the same way.
    slot->heldTint = ve::Color{1.0f, 1.0f, 1.0f, 1.0f};
    slot->notHeldTint = ve::Color{0.5f, 0.5f, 0.5f, 1.0f};
    ve::GameObject* countParent = NewUIObject("CountBack", prefab);
    slot->countText = NewText("Count", countParent);
    slot->priceText = NewText("Price", prefab);
    slot->nameText = NewText("Name", prefab);
    slot->marker = NewUIObject("Marker", prefab);
    // This field holds the slot script, not its game object, unlike the shop's entry prefab.
    inventory->slotPrefab = slot;
    return inventory;
}

// Calls the two steps directly, so the slots exist and the header is up to date without waiting
// for a frame. BuildInventory has to come first.
void ShopTest::OpenInventory()
{
    ve::GameObject_SetActive(inventoryContent, true);
    InventoryPanel_Rebuild(inventory);
    InventoryPanel_RefreshHeader(inventory);
}

// Searches the slots the panel has built, so it finds nothing before OpenInventory. Returns the
// first slot with this item key, or null.
ItemSlot* ShopTest::SlotOf(const char* key)
{
    managed::ListOf<ve::MonoBehaviour*> slots(inventory->slots);
    for (int32_t i = 0; i < slots.Count(); ++i)
    {
        auto* slot = ve::GameObject_GetComponent<ItemSlot>(ve::Component_get_gameObject(slots[i]));
        if (slot != nullptr && Std(slot->itemKey) == key)
            return slot;
    }
    return nullptr;
}

// Hands out the live list, so a test can clear it to count only what is logged from then on.
std::vector<std::string>& ShopTest::LogLines() { return g_ShopLog; }

// Counts lines and not occurrences: a line that holds the text twice adds 1. An empty text matches
// every line.
int ShopTest::LogCount(const std::string& part) const
{
    int count = 0;
    for (const std::string& line : g_ShopLog)
        count += line.find(part) != std::string::npos;
    return count;
}
