#pragma once
// The shop and the inventory in the export layer's world: real game objects with rect transforms,
// UI texts and images, cloning through the managed serialization, the real data store holding the
// shipped definitions and a save the test writes, and real player preferences in a folder of the
// test's own. The engine's frame delta, time, pointer position and Escape key are the test's; the
// engine log is recorded. The fixture builds the shop's screen (its texts, panels, stages, upgrade
// list and entry prefab), the display models of the three characters (each with a model part per
// upgrade part key of its character) and the inventory with four equipped places and a slot prefab.
#include <memory>
#include <string>
#include <vector>

#include "GameScripts/Game/Data/DataStore.h"
#include "GameScripts/UI/Shop/InventoryPanel.h"
#include "GameScripts/UI/Shop/ShopCharacterModel.h"
#include "GameScripts/UI/Shop/ShopScreen.h"
#include "GameScripts/UI/Shop/ShopUpgradeEntry.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "Runtime/Export/Tests/ExportCallTest.h"

namespace VeltoEngine::UI
{
    class Graphic;
    class ImageGraphic;
    class Text;
}

// The engine as the test sets it.
struct ShopEngine
{
    float delta = 0.0f;
    float time = 0.0f;
    float mouseX = 0.0f, mouseY = 0.0f;
    bool escapeDown = false;
};
ShopEngine& ShopWorld();

class ShopTest : public ExportCallTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // One frame of the engine delta; frames covering the seconds.
    void Step(float delta = 0.1f);
    void StepFor(float seconds, float delta = 0.1f);

    // The data store (registered, its own Awake not run) with the shipped definitions and a new
    // save; the save's coins as given.
    DataStore* AddStore(int32_t coins = GameData::kNewSaveCoins);
    SaveData* Save() const;
    BalanceTables* Definitions() const;
    CharacterDefinition* Character(int32_t index) const;
    // Owns the character (an owned record appended, no upgrades), and makes it current when asked.
    CharacterRecord* Own(int32_t index, bool current = false);
    // The stored preferences copy of the progress ("" when none).
    std::string StoredProgress() const;
    // The data store's save log lines so far.
    int Saves() const;

    // A UI object (a rect transform) under the parent, active or not.
    VeltoEngine::GameObject* NewUIObject(const char* name, VeltoEngine::GameObject* parent = nullptr, bool active = true);
    VeltoEngine::UI::Text* NewText(const char* name, VeltoEngine::GameObject* parent);
    VeltoEngine::UI::ImageGraphic* NewImage(const char* name, VeltoEngine::GameObject* parent);
    VeltoEngine::Transform* NewPose(const char* name, VeltoEngine::Vector3 position, float yawDegrees);
    // A script of the game's class on the object; its instance.
    template <class T>
    T* AddGameScript(const char* className, VeltoEngine::GameObject* object)
    {
        return static_cast<T*>(AddScript(Native(object), GameClass(className))->GetInstance());
    }
    static ::GameObject* Native(VeltoEngine::GameObject* object);
    static managed::Class* GameClass(const char* className);
    static managed::String* Text(const char* text);
    static std::string Std(managed::String* text);
    static std::string TextOf(VeltoEngine::UI::Text* text);
    static bool Active(VeltoEngine::GameObject* object);
    static bool Active(VeltoEngine::Component* component);
    // The tutorial double: present (running unless finished) or absent.
    void SetTutorial(bool present, bool finished = false);

    // The display models in the registry: one prefab "<key>Display" per character whose model is
    // wanted (index order), each with a ShopCharacterModel, its badge and info panel with markers,
    // and one part per upgrade part key of the character.
    void AddRegistry(std::vector<int> withModels = {0, 1, 2});
    // The shop on an inactive screen content, wired; activate with OpenShop (Awake, then OnShow).
    ShopScreen* BuildShop();
    void OpenShop();
    ShopCharacterModel* ModelOf(int32_t index);
    // The upgrade entries under the list content that are not about to be destroyed.
    std::vector<ShopUpgradeEntry*> Entries();

    // The inventory on its content with four places and a slot prefab; activate with OpenInventory
    // (Awake, then Rebuild and RefreshHeader).
    InventoryPanel* BuildInventory();
    void OpenInventory();
    ItemSlot* SlotOf(const char* key);

    // The engine log's lines (texts) and those containing the part.
    std::vector<std::string>& LogLines();
    int LogCount(const std::string& part) const;

    ShopScreen* shop = nullptr;
    InventoryPanel* inventory = nullptr;
    VeltoEngine::GameObject* shopContent = nullptr;
    VeltoEngine::GameObject* inventoryContent = nullptr;
    VeltoEngine::GameObject* entryPrefab = nullptr;

private:
    std::vector<std::unique_ptr<CallDouble>> m_Calls;
    std::string m_PrefsFolder;
    DataStore* m_Store = nullptr;
};

// The tutorial double's shop steps so far.
int& ShopTutorialSteps();
