#pragma once
// The inventory ("Assembly-CSharp.dll", global namespace): the menu panel where the player buys
// consumable items with coins and chooses which of them a run takes along. InventoryPanel (a scene
// singleton on the inventory screen's content) shows one ItemSlot clone per consumable item and an
// equipped bar with one place per item slot a run can carry; places beyond the save's unlocked
// slots are tinted as locked and carry a lock. The inventory screen's onShow runs Rebuild, then
// RefreshHeader. It is the lobby's pre-run screen: its play button starts the run.
//
// A tap on a slot equips or unequips its item; a tap on an item not held buys a pack first (a pack
// needs more coins than its price). The save's equipped list holds a key at most once and never
// more keys than unlocked slots. Each purchase and each toggle saves.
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
        class CanvasScaler;
        class ImageGraphic;
        class Text;
    }
}
class ItemVisual;

namespace InventoryText
{
    inline constexpr const char* kNoSlotClone = "Inventory: the slot could not be made";
    inline constexpr const char* kNoSlotComponent = "Inventory: the slot has no ItemSlot";
    inline constexpr const char* kNoVisual = "Inventory: no item visual for ";
    inline constexpr const char* kSlotScale = "Inventory: slot scale ";
    inline constexpr const char* kPlaceRefused = "Inventory: no equipped place ";
    inline constexpr const char* kUnequipAt = "Inventory: unequip place ";
    inline constexpr const char* kUnequipKey = "Inventory: unequipping ";
    inline constexpr const char* kCheckingSlot = "Inventory: checking a slot";
    inline constexpr const char* kSlotMatches = "Inventory: the slot holds it";
    inline constexpr const char* kToggle = "ItemSlot: toggle";
    inline constexpr const char* kNotHeld = "ItemSlot: not held, buying a pack";
    inline constexpr const char* kUnequipped = "Inventory: unequipped ";
    inline constexpr const char* kEquipped = "Inventory: equipped ";
    inline constexpr const char* kAllPlacesTaken = "ItemSlot: every unlocked place is taken";
    inline constexpr const char* kBuying = "ItemSlot: buying ";
    inline constexpr const char* kBuyingFor = " for ";
    inline constexpr const char* kNotAdded = "ItemSlot: the bought item is not held";
}

class InventoryPanel : public SingletonBehaviour<InventoryPanel>
{
public:
    managed::Array* slotFrames;            // Graphic[]
    VeltoEngine::Color unlockedTint;
    VeltoEngine::Color lockedTint;
    VeltoEngine::Transform* slotContainer;
    managed::Array* equippedIcons;         // Image[]
    VeltoEngine::MonoBehaviour* slotPrefab;  // the slot's root component (an ItemSlot)
    managed::ListObject* itemSprites;      // List<NamedSprite> [empty]
    managed::ListObject* slots;            // List<MonoBehaviour> [empty]: the clones of slotPrefab
    managed::Array* slotLocks;             // GameObject[]
    VeltoEngine::UI::Text* coinsText;
    VeltoEngine::UI::CanvasScaler* canvasScaler;
};

class ItemSlot : public VeltoEngine::MonoBehaviour
{
public:
    VeltoEngine::UI::ImageGraphic* picture;
    VeltoEngine::Color heldTint;
    VeltoEngine::Color notHeldTint;
    VeltoEngine::UI::Text* countText;
    VeltoEngine::UI::Text* priceText;
    VeltoEngine::GameObject* marker;
    ItemVisual* visual;                    // [null]
    managed::String* itemKey;              // [GameNames::kItemSlotDefaultKey]
    bool held;
    bool equipped;
    VeltoEngine::UI::Text* nameText;       // the item's name (none: the slot shows no name)
};

void InventoryPanel_ctor(InventoryPanel* self);
void InventoryPanel_Rebuild(InventoryPanel* self);
void InventoryPanel_RefreshHeader(InventoryPanel* self);
void InventoryPanel_DestroySlots(InventoryPanel* self);
void InventoryPanel_BuildSlots(InventoryPanel* self);
void InventoryPanel_TintEquippedBar(InventoryPanel* self);
void InventoryPanel_ClearEquippedBar(InventoryPanel* self);
void InventoryPanel_FillEquippedBar(InventoryPanel* self);
VeltoEngine::Sprite* InventoryPanel_GetItemSprite(InventoryPanel* self, managed::String* key);
void InventoryPanel_AddToEquippedBar(InventoryPanel* self, managed::String* key);
void InventoryPanel_RemoveFromEquippedBar(InventoryPanel* self, managed::String* key);
void InventoryPanel_UnequipAt(InventoryPanel* self, int32_t index);
void InventoryPanel_ShowCoins(InventoryPanel* self);
void InventoryPanel_GoBack(InventoryPanel* self);
void InventoryPanel_Play(InventoryPanel* self);

void ItemSlot_ctor(ItemSlot* self);
void ItemSlot_Setup(ItemSlot* self, VeltoEngine::Sprite* sprite, int32_t heldCount, int32_t price, bool equipped, ItemVisual* visual);
void ItemSlot_ToggleEquip(ItemSlot* self);
void ItemSlot_Buy(ItemSlot* self);

// The class List<MonoBehaviour> of the slot clones.
managed::Class* InventorySlotListClass();

void DeclareInventoryPanelClasses(managed::Image* image);
