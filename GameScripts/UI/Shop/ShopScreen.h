#pragma once
// The shop ("Assembly-CSharp.dll", global namespace): the screen where the player leafs through the
// playable characters on a 3D stage, buys characters and their upgrades with coins, makes an owned
// character the current one and reads its stats. A scene singleton on the shop screen's content;
// the screen's onShow runs OnShow.
//
// Every character definition with a display model gets one clone per visit (BuildCharacterModels);
// the selected one stands on `modelStage`. The carousel (a drag across the drag area, or the
// previous and next buttons) slides the stage toward a side pose while the neighbour comes in on
// `neighbourStage`, then steps or snaps back. `dragEnabled` is the carousel's lock: cleared while a
// snap back runs and for the instant part of a step, and a routine started while it is clear does
// nothing.
//
// Purchases: a character needs a balance of at least its price, an upgrade more than its price; both
// deduct the price and save at once. A character the player lacked the coins for is kept in the
// save's pending shop index and shown again on the next visit.
#include <cstdint>

#include "GameScripts/Game/Core/SingletonBehaviour.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"

namespace managed
{
    class ListObject;
}
namespace VeltoEngine
{
    class Sprite;
    namespace UI
    {
        class Text;
    }
}
class CharacterDefinition;
class UpgradeDefinition;
struct GameServices;

namespace ShopText
{
    // A character's price, which reads as a price beside the balance's "Coins: ": "Price: 1500 coins".
    inline constexpr const char* kPricePrefix = "Price: ";
    inline constexpr const char* kPriceSuffix = " coins";
    // The log lines (the shop's other fixed texts the player sees are the names table's).
    inline constexpr const char* kPendingSelected = "Shop: selected the pending character ";
    inline constexpr const char* kBuildingModels = "Shop: building the character models";
    inline constexpr const char* kModelsBuilt = "Shop: character models built";
    inline constexpr const char* kNoModelPrefab = "Shop: no display model for ";
    inline constexpr const char* kNoModels = "Shop: no character models";
    inline constexpr const char* kModelNotFound = "Shop: no model of ";
    inline constexpr const char* kModelsPresent = ", models: ";
    inline constexpr const char* kNoModelAtIndex = "Shop: nothing to show at index ";
    inline constexpr const char* kNoUpgradeDefinition = "Shop: no upgrade definition ";
    inline constexpr const char* kNoEntryClone = "Shop: the upgrade entry could not be made";
    inline constexpr const char* kNoEntryComponent = "Shop: the upgrade entry has no ShopUpgradeEntry";
    inline constexpr const char* kUnknownBoughtUpgrade = "Shop: an owned upgrade without definition: ";
    inline constexpr const char* kNotEnoughCoins = "Shop: the price ";
    inline constexpr const char* kNotEnoughCoinsBalance = " is more than the balance ";
    inline constexpr const char* kNoAnalytics = "Shop: no analytics to record the purchase";
    inline constexpr const char* kCharacterBought = "Shop: bought ";
    inline constexpr const char* kUpgradeRefused = "Shop: the upgrade costs ";
    inline constexpr const char* kUpgradeRefusedBalance = ", the balance is ";
    inline constexpr const char* kUpgradeWithoutCharacter = "Shop: the character is not owned: ";
    inline constexpr const char* kUpgradeOwned = "Shop: the upgrade is owned already";
    inline constexpr const char* kUpgradeBought = "Shop: bought the upgrade ";
    inline constexpr const char* kUpgradeBoughtFor = " for ";
    inline constexpr const char* kNoStarterData = "Shop: no character definitions for the starter";
    inline constexpr const char* kGrantingStarter = "Shop: granting the starter character";
    inline constexpr const char* kNoNamedObject = "Shop: no object named ";
    inline constexpr const char* kRelayoutStart = "Shop: laying out the upgrade list";
    inline constexpr const char* kRelayoutDone = "Shop: upgrade list laid out";
    inline constexpr const char* kNoNeighbourModel = "Shop: no neighbour model at index ";
    // What the starter grant leaves as the balance.
    inline constexpr int32_t kStarterBalance = 700;
    // The headings of an upgrade's details: one on sale, one owned, one just bought.
    inline constexpr const char* kDetailsOnSale = "On sale:";
    inline constexpr const char* kDetailsOwned = "Your upgrade:";
    inline constexpr const char* kDetailsBought = "Your new upgrade:";
    // Between the upgrade's name and what it gives: "Rifle: a rifle, +1 minimum speed".
    inline constexpr const char* kDetailsNameSeparator = ": ";
    // What an owned upgrade cost: "Bought for 500 coins" (one on sale shows its price as a
    // character's does, "Price: 500 coins").
    inline constexpr const char* kDetailsBoughtFor = "Bought for ";
}

// One character with a display model: its key and the model's clone for this visit.
class ShopListEntry : public managed::Object
{
public:
    managed::String* key;
    VeltoEngine::GameObject* model;
};

class ShopScreen : public SingletonBehaviour<ShopScreen>
{
public:
    managed::Array* upgradeIcons;                  // NamedSprite[]
    VeltoEngine::UI::Text* statText1;
    VeltoEngine::UI::Text* equipmentCountText;
    VeltoEngine::UI::Text* equipmentValueText;
    VeltoEngine::UI::Text* statText2;
    VeltoEngine::UI::Text* statText3;
    VeltoEngine::UI::Text* statText4;
    VeltoEngine::UI::Text* statText5;
    VeltoEngine::UI::Text* statText6;
    VeltoEngine::UI::Text* statText7;
    VeltoEngine::Transform* modelStage;
    VeltoEngine::Transform* neighbourStage;
    VeltoEngine::Transform* leftPose;
    VeltoEngine::Transform* rightPose;
    VeltoEngine::Quaternion stageRestRotation;     // [identity]
    VeltoEngine::Vector3 stageRestPosition;        // [zero]
    VeltoEngine::GameObject* infoPanel;
    VeltoEngine::GameObject* detailsPanel;
    VeltoEngine::Transform* upgradeListContent;    // with a RectTransform
    VeltoEngine::GameObject* upgradeEntryPrefab;
    VeltoEngine::UI::Text* characterNameText;
    VeltoEngine::UI::Text* coinsText;
    VeltoEngine::UI::Text* priceText;
    VeltoEngine::UI::Text* ownedStateText;
    VeltoEngine::GameObject* ownedPanel;
    VeltoEngine::GameObject* buyPanel;
    VeltoEngine::GameObject* pricePanel;
    VeltoEngine::GameObject* selectButton;
    int32_t selectedIndex;                         // [0]
    managed::Array* namedObjects;                  // Object[]
    managed::ListObject* characterModels;          // List<ShopListEntry> [empty]
    bool dragEnabled;                              // [true]
    bool dragging;                                 // [false]
    VeltoEngine::Vector2 dragStart;                // [(0, 0)]
    float dragFullDistance;                        // [400] pixels
    float swipeThreshold;                          // [80] pixels
    bool restPoseStored;                           // [false]
    VeltoEngine::GameObject* tutorialHintA;
    VeltoEngine::GameObject* tutorialHintB;
    VeltoEngine::GameObject* tutorialHintC;
    VeltoEngine::GameObject* hintObjectA;
    VeltoEngine::GameObject* hintObjectB;
};

void ShopScreen_ctor(ShopScreen* self);

// ---- Coming up, the models and the shown character ----
void ShopScreen_OnShow(ShopScreen* self);
void ShopScreen_BuildCharacterModels(ShopScreen* self);
void ShopScreen_RefreshSelection(ShopScreen* self);
int32_t ShopScreen_GetSelectedIndex(ShopScreen* self);
// Negative gives 0, the number of characters or more the last index.
void ShopScreen_SetSelectedIndex(ShopScreen* self, int32_t index);
VeltoEngine::GameObject* ShopScreen_FindCharacterModel(ShopScreen* self, int32_t index);
void ShopScreen_ShowCharacter(ShopScreen* self, CharacterDefinition* definition);
void ShopScreen_ShowStats(ShopScreen* self, CharacterDefinition* definition);
void ShopScreen_UpdateCoinsText(ShopScreen* self);

// ---- Purchases ----
void ShopScreen_BuySelected(ShopScreen* self);
void ShopScreen_BuyUpgrade(ShopScreen* self, managed::String* key);
// Gives a save without the first character that character (with its starter upgrade) and leaves a
// balance of ShopText::kStarterBalance; the lobby calls it when the save owns no character.
void ShopScreen_GrantStarterCharacter(ShopScreen* self);
void ShopScreen_SelectCharacter(ShopScreen* self);

// ---- The information panel and the upgrade list ----
void ShopScreen_ShowInfo(ShopScreen* self);
void ShopScreen_HideInfo(ShopScreen* self);
void ShopScreen_SyncInfoPanel(ShopScreen* self);
void ShopScreen_RelayoutLater(ShopScreen* self);
void ShopScreen_ClearUpgradeList(ShopScreen* self);
void ShopScreen_ResizeUpgradeList(ShopScreen* self);
void ShopScreen_PreviewUpgradeOnModel(ShopScreen* self, managed::String* partKey);
// The upgrade's details in the three rows left of the list (the tutorial's detail objects): a
// heading (on sale, owned or just bought), its name with what it gives, and its price or what it
// cost. An expanded entry and a purchase show them; a collapsed entry and a refresh outside the
// tutorial hide them.
void ShopScreen_ShowUpgradeDetails(ShopScreen* self, UpgradeDefinition* definition, bool owned, bool justBought);
void ShopScreen_HideUpgradeDetails(ShopScreen* self);
VeltoEngine::Sprite* ShopScreen_FindUpgradeIcon(ShopScreen* self, managed::String* key);
VeltoEngine::Object* ShopScreen_FindNamedObject(ShopScreen* self, managed::String* name);

// ---- The carousel ----
void ShopScreen_Update(ShopScreen* self);
void ShopScreen_OnDragStart(ShopScreen* self);
void ShopScreen_OnDragEnd(ShopScreen* self);
void ShopScreen_ShowPrevious(ShopScreen* self);
void ShopScreen_ShowNext(ShopScreen* self);
void ShopScreen_ShowNeighbourModel(ShopScreen* self, int32_t index);
void ShopScreen_GoBack(ShopScreen* self);

// The routines (IEnumerator).
managed::Object* ShopScreen_RelayoutRoutine(ShopScreen* self);
managed::Object* ShopScreen_SnapBackFromNextRoutine(ShopScreen* self, bool withNeighbour);
managed::Object* ShopScreen_SnapBackFromPreviousRoutine(ShopScreen* self, bool withNeighbour);
managed::Object* ShopScreen_StepToNextRoutine(ShopScreen* self);
managed::Object* ShopScreen_StepToPreviousRoutine(ShopScreen* self);

// The class List<ShopListEntry>.
managed::Class* ShopListEntryListClass();

// The shop's members of the game's service record.
void FillShopServices(GameServices& services);

void DeclareShopScreenClasses(managed::Image* image);
