/*
 * Fills and runs the inventory screen: a panel that makes one slot for each usable item
 * definition, and slots that buy, equip and unequip their item. The saved data reached through
 * DataStore holds the coins, the held items and the equipped keys, and the widgets are drawn from
 * it. A slot changes and saves that data first, then asks the registered panel to update its bar
 * of equipped icons or its coin text. Rebuild redraws the slots and the bar, while RefreshHeader
 * redraws the place tints and coins. The last function declares both classes, with their fields
 * and methods, to the managed runtime.
 */
#include "GameScripts/UI/Inventory/InventoryPanel.h"

#include <string>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Data/DataStore.h"
#include "GameScripts/Game/Data/DataText.h"
#include "GameScripts/Game/Data/GameDefinitions.h"
#include "GameScripts/Game/Data/SaveData.h"
#include "GameScripts/UI/Screens/NamedSprite.h"
#include "GameScripts/UI/Screens/UIScreenStack.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/SpriteApi.h"
#include "ManagedApi/UI/CanvasScaler.h"
#include "ManagedApi/UI/Graphic.h"
#include "ManagedApi/UI/Image.h"
#include "ManagedApi/UI/Text.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;
    using GameData::NewText;
    using GameData::TextOf;

    // Both colours are white and differ only in alpha, so a shown icon keeps its sprite's own
    // colours and a hidden one is transparent while its object stays active.
    constexpr ve::Color kInventoryShown{1.0f, 1.0f, 1.0f, 1.0f};
    constexpr ve::Color kInventoryHidden{1.0f, 1.0f, 1.0f, 0.0f};

    // A non-null pointer is not enough here: the engine's own conversion must also accept the
    // object. The null test comes first, so that conversion is not called with null.
    bool InventoryLive(ve::Object* object) { return object != nullptr && ve::Object_op_Implicit(object); }

    void InventorySetActive(ve::GameObject* object, bool active)
    {
        if (InventoryLive(object))
            ve::GameObject_SetActive(object, active);
    }
    void InventorySetText(ve::UI::Text* text, const std::string& value)
    {
        if (InventoryLive(text))
            ve::UI::Text_set_text(text, NewText(value));
    }

    // Gives null both when there is no live store and when the store has no save, so callers need
    // one test only.
    SaveData* InventorySave()
    {
        DataStore* store = DataStore::GetInstance();
        return InventoryLive(store) ? store->save : nullptr;
    }
    BalanceTables* InventoryTables()
    {
        DataStore* store = DataStore::GetInstance();
        return InventoryLive(store) ? store->definitions : nullptr;
    }
    // With no save this is 0, which makes TintEquippedBar draw each place as locked.
    int32_t InventoryUnlocked()
    {
        SaveData* save = InventorySave();
        return save != nullptr ? save->equipSlots : 0;
    }
    int32_t InventoryEquippedCount()
    {
        SaveData* save = InventorySave();
        return save != nullptr ? GameData::ListCount(save->equippedItems) : 0;
    }

    // Null means no live panel is registered. Slots then still change and save the data, and only
    // skip the panel's redraw.
    InventoryPanel* InventoryRegistered()
    {
        InventoryPanel* panel = InventoryPanel::GetInstance();
        return InventoryLive(panel) ? panel : nullptr;
    }

    // The cast is unchecked, so T must suit the element class declared for the array at the end of
    // this file. A null array or an index past the end gives null, which lets arrays of different
    // lengths be walked with one index.
    template <class T>
    T* InventoryElement(managed::Array* array, size_t index)
    {
        return array != nullptr && index < array->Length() ? static_cast<T*>(array->Elements<managed::Object*>()[index]) : nullptr;
    }
    size_t InventoryLength(managed::Array* array) { return array != nullptr ? array->Length() : 0; }

    // Switches the text's parent object, so anything else placed under that parent appears and
    // disappears together with the count.
    void InventoryShowCountParent(ItemSlot* slot, bool shown)
    {
        if (!InventoryLive(slot->countText))
            return;
        ve::Transform* parent = ve::Transform_get_parent(ve::Component_get_transform(slot->countText));
        if (InventoryLive(parent))
            ve::GameObject_SetActive(ve::Component_get_gameObject(parent), shown);
    }
    // Shared by Setup and Buy so that both leave a held slot in the same state. The held flag
    // matters beyond looks: ToggleEquip reads it to choose between buying and equipping.
    void InventoryShowHeld(ItemSlot* slot, int32_t count)
    {
        slot->held = true;
        InventoryShowCountParent(slot, true);
        InventorySetText(slot->countText, std::to_string(count) + GameNames::kItemCountSuffix);
        if (InventoryLive(slot->picture))
            ve::UI::Graphic_set_color(slot->picture, slot->heldTint);
    }
}

// Both lists exist from construction on, so DestroySlots can clear and BuildSlots can append
// without creating one first.
void InventoryPanel_ctor(InventoryPanel* self)
{
    self->itemSprites = static_cast<managed::ListObject*>(managed::ObjectNew(NamedSpriteListClass()));
    self->slots = static_cast<managed::ListObject*>(managed::ObjectNew(InventorySlotListClass()));
}

// The order matters. BuildSlots only appends, so old slots must go first, and FillEquippedBar
// writes only as many icons as there are equipped items, so stale icons must be cleared before it.
// Coins and place tints are left to RefreshHeader.
void InventoryPanel_Rebuild(InventoryPanel* self)
{
    ve::RequireReceiver(self);
    InventoryPanel_DestroySlots(self);
    InventoryPanel_ClearEquippedBar(self);
    InventoryPanel_FillEquippedBar(self);
    InventoryPanel_BuildSlots(self);
}

void InventoryPanel_RefreshHeader(InventoryPanel* self)
{
    ve::RequireReceiver(self);
    InventoryPanel_TintEquippedBar(self);
    InventoryPanel_ShowCoins(self);
}

void InventoryPanel_DestroySlots(InventoryPanel* self)
{
    ve::RequireReceiver(self);
    // The list holds components, so each one's whole game object is destroyed. The list is emptied
    // only after the walk, which leaves no entries for destroyed clones.
    managed::ListOf<ve::MonoBehaviour*> slots(self->slots);
    for (int32_t i = 0; i < slots.Count(); ++i)
        if (InventoryLive(slots[i]))
            ve::Object_Destroy(ve::Component_get_gameObject(slots[i]));
    managed::ListClearRaw(self->slots);
}

// Slots follow the order of the item definitions. Missing tables count as zero items, so the loop
// does not run and tables is not dereferenced.
void InventoryPanel_BuildSlots(InventoryPanel* self)
{
    ve::RequireReceiver(self);
    BalanceTables* tables = InventoryTables();
    const int32_t count = tables != nullptr ? GameData::ListCount(tables->itemDefs) : 0;
    for (int32_t i = 0; i < count; ++i)
    {
        auto* item = static_cast<ItemDefinition*>(GameData::ListItem(tables->itemDefs, i));
        managed::String* key = item != nullptr ? item->key : nullptr;
        ve::MonoBehaviour* clone = InventoryLive(self->slotPrefab) ? ve::Object_Instantiate(self->slotPrefab) : nullptr;
        ItemSlot* slot = nullptr;
        ItemVisual* visual = nullptr;
        // Each step runs only if the one before it worked: clone, then its ItemSlot, then the
        // visual for the key. The first failure logs its own message and leaves the later pointers
        // null, which the test below relies on.
        if (!InventoryLive(clone))
            LogTool_Log(InventoryText::kNoSlotClone, 4, 12);
        else if (slot = ve::GameObject_GetComponent<ItemSlot>(ve::Component_get_gameObject(clone)); !InventoryLive(slot))
            LogTool_Log(InventoryText::kNoSlotComponent, 4, 12);
        else if (visual = DataStore_FindItemVisual(key); visual == nullptr)
            LogTool_Log(InventoryText::kNoVisual + TextOf(key), 4, 18);
        if (!InventoryLive(slot) || visual == nullptr)
        {
            // A slot without its parts leaves no clone behind.
            if (InventoryLive(clone))
                ve::Object_Destroy(ve::Component_get_gameObject(clone));
            continue;
        }
        ve::Sprite* sprite = InventoryPanel_GetItemSprite(self, key);
        // The held record decides what the slot shows. Without one, the count is 0 and the item is
        // passed as not equipped, without asking the store about it.
        if (HeldItem* held = DataStore_GetItem(key))
            ItemSlot_Setup(slot, sprite, held->count, visual->visualValue, DataStore_IsEquipped(key), visual);
        else
            ItemSlot_Setup(slot, sprite, 0, visual->visualValue, false, visual);
        // The clone itself is listed, not its ItemSlot, so UnequipAt has to fetch that component
        // again from the game object.
        managed::ListOf<ve::MonoBehaviour*>(self->slots).Add(clone);
        ve::Transform* transform = ve::Component_get_transform(clone);
        if (InventoryLive(self->slotContainer))
            ve::Transform_SetParent(transform, self->slotContainer, false);
        // The clone's scale is the panel's local scale times the canvas factor, or times 1 when
        // there is no live scaler. A panel scale of 1 and a factor of 1.5 give 1.5 on each axis.
        // It is set after parenting and replaces the scale the clone came with.
        const float factor = InventoryLive(self->canvasScaler) ? ve::UI::CanvasScaler_get_scaleFactor(self->canvasScaler) : 1.0f;
        const ve::Vector3 own = ve::Transform_get_localScale(ve::Component_get_transform(self));
        const ve::Vector3 scale{own.x * factor, own.y * factor, own.z * factor};
        ve::Transform_set_localScale(transform, scale);
        LogTool_LogPlain(InventoryText::kSlotScale + std::to_string(scale.x));
    }
}

// Place i is open while i is below the unlocked count. With 2 unlocked and 4 frames, places 0 and
// 1 get the unlocked tint and places 2 and 3 the locked tint and their lock.
void InventoryPanel_TintEquippedBar(InventoryPanel* self)
{
    ve::RequireReceiver(self);
    const int32_t unlocked = InventoryUnlocked();
    const size_t places = InventoryLength(self->slotFrames);
    for (size_t i = 0; i < places; ++i)
    {
        const bool open = int32_t(i) < unlocked;
        auto* frame = InventoryElement<ve::UI::Graphic>(self->slotFrames, i);
        if (InventoryLive(frame))
            ve::UI::Graphic_set_color(frame, open ? self->unlockedTint : self->lockedTint);
        // Locks pair with frames by index. Where the lock array is shorter, the element is null
        // and the call does nothing.
        InventorySetActive(InventoryElement<ve::GameObject>(self->slotLocks, i), !open);
    }
}

// Emptying the sprite is as important as hiding the icon, because AddToEquippedBar takes an icon
// without a sprite as free.
void InventoryPanel_ClearEquippedBar(InventoryPanel* self)
{
    ve::RequireReceiver(self);
    const size_t places = InventoryLength(self->equippedIcons);
    for (size_t i = 0; i < places; ++i)
    {
        auto* icon = InventoryElement<ve::UI::ImageGraphic>(self->equippedIcons, i);
        if (!InventoryLive(icon))
            continue;
        ve::UI::Graphic_set_color(icon, kInventoryHidden);
        ve::UI::Image_set_sprite(icon, nullptr);
    }
}

// Icon i shows the equipped key at index i of the save. Keys beyond the last icon are skipped, and
// icons beyond the last key are not touched, so callers clear the bar first.
void InventoryPanel_FillEquippedBar(InventoryPanel* self)
{
    ve::RequireReceiver(self);
    SaveData* save = InventorySave();
    const int32_t count = save != nullptr ? GameData::ListCount(save->equippedItems) : 0;
    for (int32_t i = 0; i < count; ++i)
    {
        auto* icon = InventoryElement<ve::UI::ImageGraphic>(self->equippedIcons, size_t(i));
        if (!InventoryLive(icon))
            continue;
        ve::UI::Image_set_sprite(icon, InventoryPanel_GetItemSprite(self, static_cast<managed::String*>(GameData::ListItem(save->equippedItems, i))));
        ve::UI::Graphic_set_color(icon, kInventoryShown);
    }
}

ve::Sprite* InventoryPanel_GetItemSprite(InventoryPanel* self, managed::String* key)
{
    ve::RequireReceiver(self);
    return NamedSprite_FindInList(self->itemSprites, key);
}

// Puts the item in the first icon that has no sprite; the colour is not consulted. When no icon is
// free, the bar stays as it is.
void InventoryPanel_AddToEquippedBar(InventoryPanel* self, managed::String* key)
{
    ve::RequireReceiver(self);
    const size_t places = InventoryLength(self->equippedIcons);
    for (size_t i = 0; i < places; ++i)
    {
        auto* icon = InventoryElement<ve::UI::ImageGraphic>(self->equippedIcons, i);
        if (!InventoryLive(icon) || InventoryLive(ve::UI::Image_get_sprite(icon)))
            continue;
        ve::UI::Image_set_sprite(icon, InventoryPanel_GetItemSprite(self, key));
        ve::UI::Graphic_set_color(icon, kInventoryShown);
        return;
    }
}

// Icons do not store their key, so the item is found by comparing sprite pointers. The loop goes
// on after a match, so each icon with that sprite is emptied. Later icons do not move up; closing
// the gap takes a clear and refill.
void InventoryPanel_RemoveFromEquippedBar(InventoryPanel* self, managed::String* key)
{
    ve::RequireReceiver(self);
    ve::Sprite* sprite = InventoryPanel_GetItemSprite(self, key);
    const size_t places = InventoryLength(self->equippedIcons);
    for (size_t i = 0; i < places; ++i)
    {
        auto* icon = InventoryElement<ve::UI::ImageGraphic>(self->equippedIcons, i);
        if (!InventoryLive(icon) || ve::UI::Image_get_sprite(icon) != sprite)
            continue;
        ve::UI::Image_set_sprite(icon, nullptr);
        ve::UI::Graphic_set_color(icon, kInventoryHidden);
    }
}

// Turns a place in the bar into a key, finds the slot with that key and lets the slot do the
// unequipping, so its own flag changes along with the save.
void InventoryPanel_UnequipAt(InventoryPanel* self, int32_t index)
{
    ve::RequireReceiver(self);
    if (index > InventoryUnlocked())
    {
        LogTool_Log(InventoryText::kPlaceRefused + std::to_string(index), 5, 12);
        return;
    }
    LogTool_LogPlain(InventoryText::kUnequipAt + std::to_string(index));
    SaveData* save = InventorySave();
    // An index with no equipped item behind it changes no data and only redraws the bar from the
    // save. With 2 items equipped and 4 places unlocked, index 3 ends here.
    if (save == nullptr || index < 0 || index >= InventoryEquippedCount())
    {
        InventoryPanel_ClearEquippedBar(self);
        InventoryPanel_FillEquippedBar(self);
        return;
    }
    // The key is read before the slots are walked, because toggling a slot changes the list that
    // the index refers to.
    auto* key = static_cast<managed::String*>(GameData::ListItem(save->equippedItems, index));
    LogTool_Log(InventoryText::kUnequipKey + TextOf(key), 3, 18);
    managed::ListOf<ve::MonoBehaviour*> slots(self->slots);
    for (int32_t i = 0; i < slots.Count(); ++i)
    {
        if (!InventoryLive(slots[i]))
            continue;
        ItemSlot* slot = ve::GameObject_GetComponent<ItemSlot>(ve::Component_get_gameObject(slots[i]));
        if (!InventoryLive(slot))
            continue;
        LogTool_Log(InventoryText::kCheckingSlot, 5, 12);
        // Keys are compared through SameText, so the slot's key and the saved key need not be the
        // same string object.
        if (GameData::SameText(slot->itemKey, key))
        {
            LogTool_LogPlain(InventoryText::kSlotMatches);
            ItemSlot_ToggleEquip(slot);
        }
    }
    // The toggle empties just the icons of that item. Drawing the bar again from the save puts the
    // remaining icons back in saved order without a gap.
    InventoryPanel_ClearEquippedBar(self);
    InventoryPanel_FillEquippedBar(self);
}

// Without a save the text is left as it was, not set to zero.
void InventoryPanel_ShowCoins(InventoryPanel* self)
{
    ve::RequireReceiver(self);
    if (SaveData* save = InventorySave())
        InventorySetText(self->coinsText, GameNames::kCoinTextPrefix + std::to_string(SaveData_GetCoins(save)));
}

void InventoryPanel_GoBack(InventoryPanel* self)
{
    ve::RequireReceiver(self);
    UIScreenStack* stack = UIScreenStack::GetInstance();
    if (InventoryLive(stack))
        UIScreenStack_GoBack(stack);
}

void InventoryPanel_Play(InventoryPanel* self)
{
    ve::RequireReceiver(self);
    UIScreenStack* stack = UIScreenStack::GetInstance();
    if (!InventoryLive(stack))
        return;
    // The loading screen is opened first and the HUD second, so the HUD is the last screen
    // requested.
    UIScreenStack_OpenScreen(stack, NewText(GameNames::kLoadingScreen));
    UIScreenStack_OpenScreen(stack, NewText(GameNames::kHudScreen));
}

// ---- ItemSlot ----
void ItemSlot_ctor(ItemSlot* self) { self->itemKey = NewText(GameNames::kItemSlotDefaultKey); }

// Sets the slot's whole state at once, so it can also be called on a slot that was set up before.
// The price given here is only displayed; Buy charges the value stored in the visual.
void ItemSlot_Setup(ItemSlot* self, ve::Sprite* sprite, int32_t heldCount, int32_t price, bool equipped, ItemVisual* visual)
{
    ve::RequireReceiver(self);
    self->equipped = equipped;
    if (InventoryLive(self->picture))
        ve::UI::Image_set_sprite(self->picture, sprite);
    self->visual = visual;
    // This has to come before the name lookup, which uses itemKey. With a null visual, the slot
    // keeps the key it already had, at first the default from the constructor.
    if (visual != nullptr)
        self->itemKey = visual->key;
    // The item's name from its definition (its key when it has none).
    if (InventoryLive(self->nameText))
    {
        ItemDefinition* item = DataStore_FindItemDefinition(self->itemKey);
        const std::string name = item != nullptr ? TextOf(item->itemTextA) : std::string();
        InventorySetText(self->nameText, name.empty() ? TextOf(self->itemKey) : name);
    }
    // Zero and negative counts are treated alike: the slot is not held, its count is hidden and
    // the picture gets the not-held tint. A count of 3 shows 3 followed by the suffix.
    if (heldCount <= 0)
    {
        self->held = false;
        InventoryShowCountParent(self, false);
        InventorySetText(self->countText, "");
        if (InventoryLive(self->picture))
            ve::UI::Graphic_set_color(self->picture, self->notHeldTint);
    }
    else
    {
        InventoryShowHeld(self, heldCount);
    }
    InventorySetText(self->priceText, std::to_string(price) + GameNames::kItemPriceSuffix);
    InventorySetActive(self->marker, false);
}

// What a press does depends on the slot's flags: an item not held goes to Buy, an equipped one is
// unequipped, and otherwise it is equipped if a place is free.
void ItemSlot_ToggleEquip(ItemSlot* self)
{
    ve::RequireReceiver(self);
    LogTool_Log(InventoryText::kToggle, 1, 12);
    if (!self->held)
    {
        LogTool_Log(InventoryText::kNotHeld, 5, 12);
        ItemSlot_Buy(self);
        return;
    }
    SaveData* save = InventorySave();
    if (save == nullptr || self->visual == nullptr)
        return;
    managed::String* key = self->visual->key;
    InventoryPanel* panel = InventoryRegistered();
    if (self->equipped)
    {
        // The data is changed and saved before the slot's flag and the panel's bar follow, so the
        // widgets reflect what was already handed to the store.
        DataStore_Unequip(key);
        DataStore_Save();
        InventorySetActive(self->marker, false);
        self->equipped = false;
        if (panel != nullptr)
            InventoryPanel_RemoveFromEquippedBar(panel, key);
        LogTool_Log(InventoryText::kUnequipped + TextOf(key), 1, 12);
        return;
    }
    // The limit is the save's number of places. With 3 places, a third item is still accepted
    // while 2 are equipped, and a fourth is refused with nothing changed.
    if (GameData::ListCount(save->equippedItems) >= save->equipSlots)
    {
        LogTool_Log(InventoryText::kAllPlacesTaken, 1, 12);
        return;
    }
    // A save may not have a list of equipped keys yet. It is created when the first item is
    // equipped, since the append below needs one.
    if (save->equippedItems == nullptr)
        save->equippedItems = managed::ObjectNew(SaveData_StringListClass());
    managed::ListOf<managed::String*>(save->equippedItems).Add(key);
    DataStore_Save();
    InventorySetActive(self->marker, false);
    self->equipped = true;
    if (panel != nullptr)
        InventoryPanel_AddToEquippedBar(panel, key);
    LogTool_Log(InventoryText::kEquipped + TextOf(key), 1, 12);
}

// Takes the price from the coins, adds the item, saves, and then updates the slot and the panel.
// With 100 coins and a price of 30, 70 remain. Without a visual or a save, nothing happens.
void ItemSlot_Buy(ItemSlot* self)
{
    ve::RequireReceiver(self);
    SaveData* save = InventorySave();
    if (self->visual == nullptr || save == nullptr)
        return;
    const int32_t price = self->visual->visualValue;
    const int32_t coins = SaveData_GetCoins(save);
    if (coins <= price)
        return;
    managed::String* key = self->visual->key;
    LogTool_Log(InventoryText::kBuying + TextOf(key) + InventoryText::kBuyingFor + std::to_string(price), 6, 12);
    // Coins and item are both changed before the save call, so that one call covers the whole
    // purchase.
    SaveData_SetCoins(save, coins - price);
    DataStore_AddItem(key, self->visual->kind);
    DataStore_Save();
    // The record is read back from the store, so the slot shows the stored count instead of
    // assuming it is 1.
    if (HeldItem* held = DataStore_GetItem(key))
        InventoryShowHeld(self, held->count);
    else
        LogTool_Log(InventoryText::kNotAdded, 4, 12);
    // A bought item is equipped at once when a place is free. The held flag set by
    // InventoryShowHeld is what sends ToggleEquip on to equipping instead of back into this
    // function.
    if (GameData::ListCount(save->equippedItems) < save->equipSlots)
        ItemSlot_ToggleEquip(self);
    // The equip step does not touch the coin text, so the new balance is drawn here.
    if (InventoryPanel* panel = InventoryRegistered())
        InventoryPanel_ShowCoins(panel);
}

// The element class is MonoBehaviour because the list stores the clones as such. The constructor
// and the field declaration both use this function, so the created list and the declared type
// agree.
managed::Class* InventorySlotListClass() { return SaveData_ListClassOf(managed::ClassOf<ve::MonoBehaviour>()); }

// The strings are the names under which the managed runtime gets these members, separate from the
// C++ function names. A change to a name here has to be matched wherever managed code or data uses
// it.
void DeclareInventoryPanelClasses(managed::Image* image)
{
    using namespace managed;
    const TypeRef texts{ClassOf<ve::UI::Text>()};
    auto panel = DeclareClass<InventoryPanel>(image, "", "InventoryPanel", ClassOf<ve::MonoBehaviour>());
    DeclareSingletonMembers(panel);
    // The element class named for an array field must fit the type InventoryElement casts to:
    // Graphic for frames, Image for icons and GameObject for locks.
    panel.FieldOf("slotFrames", &InventoryPanel::slotFrames, TypeRef{ArrayClassOf(ve::UI::GraphicClass(), 1)});
    panel.Field("unlockedTint", &InventoryPanel::unlockedTint);
    panel.Field("lockedTint", &InventoryPanel::lockedTint);
    panel.Field("slotContainer", &InventoryPanel::slotContainer);
    panel.FieldOf("equippedIcons", &InventoryPanel::equippedIcons, TypeRef{ArrayClassOf(ve::UI::ImageClass(), 1)});
    panel.Field("slotPrefab", &InventoryPanel::slotPrefab);
    panel.FieldOf("itemSprites", &InventoryPanel::itemSprites, TypeRef{NamedSpriteListClass()});
    // Kept out of serialization because it holds clones made at run time, which BuildSlots creates
    // anew.
    panel.FieldOf("slots", &InventoryPanel::slots, TypeRef{InventorySlotListClass()}, kFieldPrivate | kFieldNotSerialized);
    panel.FieldOf("slotLocks", &InventoryPanel::slotLocks, TypeRef{ArrayClassOf(ClassOf<ve::GameObject>(), 1)});
    panel.FieldOf("coinsText", &InventoryPanel::coinsText, texts);
    panel.Field("canvasScaler", &InventoryPanel::canvasScaler);
    panel.InstanceMethod<&InventoryPanel_ctor>(".ctor");
    panel.InstanceMethod<&InventoryPanel_Rebuild>("Rebuild");
    panel.InstanceMethod<&InventoryPanel_RefreshHeader>("RefreshHeader");
    // The private methods are steps of Rebuild and RefreshHeader, which keep them in the required
    // order.
    panel.InstanceMethod<&InventoryPanel_DestroySlots>("DestroySlots", kMethodPrivate);
    panel.InstanceMethod<&InventoryPanel_BuildSlots>("BuildSlots", kMethodPrivate);
    panel.InstanceMethod<&InventoryPanel_TintEquippedBar>("TintEquippedBar", kMethodPrivate);
    panel.InstanceMethod<&InventoryPanel_ClearEquippedBar>("ClearEquippedBar", kMethodPrivate);
    panel.InstanceMethod<&InventoryPanel_FillEquippedBar>("FillEquippedBar", kMethodPrivate);
    panel.InstanceMethod<&InventoryPanel_GetItemSprite>("GetItemSprite");
    panel.InstanceMethod<&InventoryPanel_AddToEquippedBar>("AddToEquippedBar");
    panel.InstanceMethod<&InventoryPanel_RemoveFromEquippedBar>("RemoveFromEquippedBar");
    panel.InstanceMethod<&InventoryPanel_UnequipAt>("UnequipAt");
    panel.InstanceMethod<&InventoryPanel_ShowCoins>("ShowCoins");
    panel.InstanceMethod<&InventoryPanel_GoBack>("GoBack");
    panel.InstanceMethod<&InventoryPanel_Play>("Play");

    auto slot = DeclareClass<ItemSlot>(image, "", "ItemSlot", ClassOf<ve::MonoBehaviour>());
    slot.FieldOf("picture", &ItemSlot::picture, TypeRef{ve::UI::ImageClass()});
    slot.Field("heldTint", &ItemSlot::heldTint);
    slot.Field("notHeldTint", &ItemSlot::notHeldTint);
    slot.FieldOf("countText", &ItemSlot::countText, texts);
    slot.FieldOf("priceText", &ItemSlot::priceText, texts);
    slot.Field("marker", &ItemSlot::marker);
    // Not serialized: Setup assigns the visual at run time, and until then ToggleEquip and Buy do
    // nothing to the save.
    slot.Field("visual", &ItemSlot::visual, kFieldPrivate | kFieldNotSerialized);
    slot.Field("itemKey", &ItemSlot::itemKey);
    slot.Field("held", &ItemSlot::held);
    slot.Field("equipped", &ItemSlot::equipped);
    slot.FieldOf("nameText", &ItemSlot::nameText, texts);
    slot.InstanceMethod<&ItemSlot_ctor>(".ctor");
    slot.InstanceMethod<&ItemSlot_Setup>("Setup");
    slot.InstanceMethod<&ItemSlot_ToggleEquip>("ToggleEquip");
    slot.InstanceMethod<&ItemSlot_Buy>("Buy");
}
