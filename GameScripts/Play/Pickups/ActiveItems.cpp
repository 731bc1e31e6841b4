/*
 * Spends equipped items from the save, applies what they do and runs their cooldowns. Awake builds
 * the slot list, and from then on a slot's index ties together the list, the overlay array and
 * TryUseSlot's argument. A use passes the cooldown check, then the save's own check, and only
 * after both does it apply the effect, start the cooldown coroutine and write the save. The clock
 * and the player are looked up whenever they are needed and not held, so the code copes with
 * either being absent.
 */
#include "GameScripts/Play/Pickups/ActiveItems.h"

#include <string>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Core/TimeScaler.h"
#include "GameScripts/Game/Data/DataStore.h"
#include "GameScripts/Game/Data/GameDefinitions.h"
#include "GameScripts/Game/Data/SaveData.h"
#include "GameScripts/Game/Flow/GameDirector.h"
#include "GameScripts/Play/Actors/Follower.h"
#include "GameScripts/Play/Player/PlayerController.h"
#include "GameScripts/Play/Pool/PlayManaged.h"
#include "GameScripts/Play/Pool/PrefabPool.h"
#include "GameScripts/Play/Track/TrackText.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/UI/Image.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;
    namespace pm = playmanaged;
    namespace gp = GamePickups;

    float AiNow()
    {
        TimeScaler* clock = TimeScaler::GetInstance();
        return pm::Exists(clock) ? TimeScaler_GetGameTime(clock) : 0.0f;
    }
    FittedItem* AiSlot(ActiveItems* self, int32_t slot) { return pm::At<FittedItem*>(self->slots, slot); }
    // Does nothing when the element is gone or is no image. The array is declared with Component
    // elements, hence the cast.
    void AiSetFill(ActiveItems* self, int32_t slot, float fill)
    {
        auto* component = pm::RefAt<ve::Component>(self->cooldownOverlays, size_t(slot));
        if (!pm::Exists(component))
            return;
        if (auto* image = ve::CastAs<ve::UI::ImageGraphic>(component); image != nullptr)
            ve::UI::Image_set_fillAmount(image, fill);
    }
    PlayerController* AiPlayer()
    {
        GameDirector* director = GameDirector_Find();
        if (director == nullptr || !pm::Exists(director->player))
            return nullptr;
        return ve::CastAs<PlayerController>(director->player);
    }
    void AiShow(ve::GameObject* object, bool shown)
    {
        if (pm::Exists(object))
            ve::GameObject_SetActive(object, shown);
    }

    // Passes the definition's itemValue1 to charge, health and ammunition alike, so a value of 25
    // goes into all three calls. The save has already given up the item at this point, so a return
    // for a missing player or definition still leaves it spent.
    void AiRestore(ActiveItems* self, FittedItem* item)
    {
        PlayerController* player = AiPlayer();
        if (player == nullptr)
        {
            LogTool_Log(gp::kItemNoPlayerText + tracktext::Utf8(item->key), 4, 12);
            return;
        }
        ItemDefinition* definition = DataStore_FindItemDefinition(item->key);
        if (definition == nullptr)
        {
            LogTool_Log(gp::kItemNoDefinitionText + tracktext::Utf8(item->key), 4, 12);
            return;
        }
        const float amount = definition->itemValue1;
        PrefabPool* pool = PrefabPoolInstance();
        ve::Transform* own = ve::Component_get_transform(player);
        ve::Transform* spawned = pool != nullptr && pm::Exists(self->restoreEffectPrefab)
                                     ? PrefabPool_Spawn(pool, ve::GameObject_get_transform(self->restoreEffectPrefab), ve::Transform_get_position(own),
                                                        ve::Transform_get_rotation(own))
                                     : nullptr;
        Follower* follower = spawned != nullptr ? ve::Component_GetComponent<Follower>(spawned) : nullptr;
        // A missing spawn, Follower or player body costs only the visual effect: it is logged, and
        // the three calls below still run.
        if (pm::Exists(follower) && pm::Exists(player->body))
            Follower_Attach(follower, player->body, spawned);
        else
            LogTool_Log(gp::kItemRestoreMissingText, 5, 12);
        PlayerController_AddCharge(player, amount);
        PlayerController_Heal(player, amount);
        (void)PlayerController_AddAmmo(player, amount);
    }

    // Chooses by comparing the slot's key with the known names; a key that matches none is just
    // logged. The two effect objects are switched on only while there is a player, and
    // ActiveItems_HideItemButtons switches them off.
    void AiApply(ActiveItems* self, FittedItem* item)
    {
        LogTool_Log(gp::kItemUseText + tracktext::Utf8(item->key), 6, 12);
        if (tracktext::Same(item->key, GameNames::kEffectItemAKey))
        {
            if (AiPlayer() != nullptr)
                AiShow(self->effectObjectA, true);
        }
        else if (tracktext::Same(item->key, GameNames::kUnavailableItemKey))
            LogTool_Log(gp::kItemUnavailableText, 4, 12);
        else if (tracktext::Same(item->key, GameNames::kRestoreItemKey))
            AiRestore(self, item);
        else if (tracktext::Same(item->key, GameNames::kEffectItemBKey))
        {
            if (AiPlayer() != nullptr)
                AiShow(self->effectObjectB, true);
        }
    }

    // Works out the time left from lastUse on each frame instead of counting it down, so it cannot
    // drift: with lastUse 50, cooldown 10 and time 54, 6 is left and the fill is 0.6. The slot
    // must hold an item.
    managed::Iterator AiCooldown(ActiveItems* self, int32_t slot)
    {
        FittedItem* item = AiSlot(self, slot);
        float remaining = item->lastUse + item->cooldown - AiNow();
        // The test uses the previous pass's value and the body computes a new one, so the last
        // pass writes a fill of zero or less and leaves no sliver. A cooldown of 0 has nothing
        // remaining at the start, which skips the loop and its division.
        while (remaining > 0.0f)
        {
            remaining = item->lastUse + item->cooldown - AiNow();
            AiSetFill(self, slot, remaining / item->cooldown);
            co_yield ve::NewWaitForEndOfFrame();
        }
    }

    // The mended clean-up of a used-up slot: it stays in the list, so later slots keep their indexes.
    void AiRetireUsedUp(ActiveItems* self)
    {
        // Looks at all slots, not just the one used, so a slot built with count 0 because the save
        // does not hold its key is unequipped here too.
        const int32_t count = pm::Count(self->slots);
        for (int32_t j = 0; j < count; ++j)
        {
            FittedItem* item = AiSlot(self, j);
            if (item == nullptr || item->count > 0)
                continue;
            if (DataStore_IsEquipped(item->key))
                DataStore_Unequip(item->key);
            if (item->cooldownRoutine != nullptr)
            {
                // Stopped before the overlay is emptied, or the routine would draw its fill again
                // on the next frame.
                ve::MonoBehaviour_StopCoroutine(self, item->cooldownRoutine);
                item->cooldownRoutine = nullptr;
            }
            AiSetFill(self, j, 0.0f);
        }
    }

    void AiServiceHide()
    {
        if (ActiveItems* items = ActiveItems_Find())
            ActiveItems_HideItemButtons(items);
    }
    void AiAwakeMessage(ActiveItems* self) { ActiveItems_Awake(self); }
}

void ActiveItems_ctor(ActiveItems* self) { self->slots = pm::NewList(managed::ClassOf<FittedItem>()); }

// The slots are built before the HUD is asked for its item buttons, and the cooldown fills are
// fetched after that. An unset service skips its step or leaves the overlays null.
void ActiveItems_Awake(ActiveItems* self)
{
    SingletonBehaviour_Awake<ActiveItems>(self);
    ActiveItems_BuildSlots(self);
    const GameServices& services = GetGameServices();
    if (services.gameHudBuildItemButtons != nullptr)
        services.gameHudBuildItemButtons();
    self->cooldownOverlays = services.getGameHudCooldownFills != nullptr ? services.getGameHudCooldownFills() : nullptr;
}

void ActiveItems_OnDestroy(ActiveItems* self)
{
    const int32_t count = pm::Count(self->slots);
    for (int32_t i = 0; i < count; ++i)
        if (FittedItem* item = AiSlot(self, i))
            item->cooldownRoutine = nullptr;
}

// Replaces the slots with the save's equipped keys. Blank keys leave no gap: a list of A, blank, B
// puts A in slot 0 and B in slot 1.
void ActiveItems_BuildSlots(ActiveItems* self)
{
    pm::Clear(self->slots);
    DataStore* store = DataStore::GetInstance();
    SaveData* save = pm::Exists(store) ? store->save : nullptr;
    auto* equipped = save != nullptr ? static_cast<managed::ListObject*>(save->equippedItems) : nullptr;
    const int32_t count = pm::Count(equipped);
    for (int32_t i = 0; i < count; ++i)
    {
        auto* key = pm::At<managed::String*>(equipped, i);
        if (tracktext::Empty(key))
            continue;
        auto* item = static_cast<FittedItem*>(managed::ObjectNew(managed::ClassOf<FittedItem>()));
        item->key = key;
        // A key that is not held still gets a slot, with its count at 0. A key without a
        // definition keeps a cooldown of 0, so it passes the cooldown check again as soon as game
        // time moves on.
        if (HeldItem* held = DataStore_GetItem(key))
            item->count = held->count;
        else
            LogTool_Log(gp::kItemNotHeldText + tracktext::Utf8(key), 4, 12);
        if (ItemDefinition* definition = DataStore_FindItemDefinition(key))
            item->cooldown = definition->cooldown;
        else
            LogTool_Log(gp::kItemNoDefinitionText + tracktext::Utf8(key), 4, 12);
        pm::Add(self->slots, item);
    }
}

void ActiveItems_TryUseSlot(ActiveItems* self, int32_t slot)
{
    ve::RequireReceiver(self);
    if (slot < 0 || slot >= pm::Count(self->slots))
        return;
    FittedItem* item = AiSlot(self, slot);
    const float now = AiNow();
    // A lastUse of 0 skips the wait. The comparison is strict: with lastUse 50 and cooldown 10, a
    // press at exactly 60 is refused and one at 60.1 passes.
    if (item->lastUse != 0.0f && !(now > item->lastUse + item->cooldown))
    {
        LogTool_Log(gp::kItemCooldownText + std::to_string(slot) + " " + std::to_string(item->lastUse) + " " + std::to_string(item->cooldown) + " " +
                        std::to_string(now),
                    0, 16);
        return;
    }
    // The save decides, not the slot's own count; a refusal leaves the slot, its effect and its
    // cooldown as they were.
    if (!DataStore_UseItem(item->key))
        return;
    if (GameDirector* director = GameDirector_Find())
        director->EnableBossPhase();
    AiApply(self, item);
    item->count -= 1;
    // Must be set before the coroutine starts, because the routine computes its remaining time
    // from it.
    item->lastUse = now;
    if (item->cooldownRoutine != nullptr)
        ve::MonoBehaviour_StopCoroutine(self, item->cooldownRoutine);
    item->cooldownRoutine = ve::MonoBehaviour_StartCoroutine(self, AiCooldown(self, slot).Get());
    if (GetGameServices().gameHudRefreshItemButtons != nullptr)
        GetGameServices().gameHudRefreshItemButtons();
    // Runs after the coroutine start, so a slot whose last item was just used has its new cooldown
    // stopped and its overlay emptied at once. It runs before the save, which is then written with
    // the key already unequipped.
    AiRetireUsedUp(self);
    // The item is spent: the save keeps it so (and a used-up one off the equipped list), however
    // the run is left afterwards. A run left through the menu reloads the save, which would
    // otherwise hand the item back.
    DataStore_Save();
}

// Hides the effect objects as well as the two displays; slots, counts and running cooldowns are
// left alone.
void ActiveItems_HideItemButtons(ActiveItems* self)
{
    ve::RequireReceiver(self);
    AiShow(self->itemDisplayA, false);
    AiShow(self->effectObjectB, false);
    AiShow(self->effectObjectA, false);
    AiShow(self->itemDisplayB, false);
}

// A routine started from this result is not recorded in the slot's cooldownRoutine, so TryUseSlot
// and the clean-up cannot stop it.
managed::Object* ActiveItems_CooldownRoutine(ActiveItems* self, int32_t slot) { return AiCooldown(self, slot).Get(); }

ActiveItems* ActiveItems_Find()
{
    ActiveItems* items = ActiveItems::GetInstance();
    return pm::Exists(items) ? items : nullptr;
}

void FillActiveItemsServices(GameServices& services) { services.activeItemsHideItemButtons = &AiServiceHide; }

void DeclareActiveItemsClasses(managed::Image* image)
{
    using namespace managed;
    constexpr uint32_t kState = kFieldPrivate | kFieldNotSerialized;
    auto item = DeclareClass<FittedItem>(image, "", "FittedItem", nullptr, kClassPublic | kClassSerializable);
    item.Field("key", &FittedItem::key);
    item.Field("count", &FittedItem::count);
    item.Field("cooldown", &FittedItem::cooldown);
    item.Field("lastUse", &FittedItem::lastUse);
    item.Field("cooldownRoutine", &FittedItem::cooldownRoutine, kState);

    // FittedItem is declared first because the slots field needs its class to form the list type.
    auto items = DeclareClass<ActiveItems>(image, "", "ActiveItems", ClassOf<ve::MonoBehaviour>());
    DeclareSingletonMembers(items, false);
    items.Field("itemDisplayA", &ActiveItems::itemDisplayA);
    items.Field("effectObjectB", &ActiveItems::effectObjectB);
    items.Field("effectObjectA", &ActiveItems::effectObjectA);
    items.Field("itemDisplayB", &ActiveItems::itemDisplayB);
    items.FieldOf("slots", &ActiveItems::slots, TypeRef{pm::ListClassOf(item.Get())}, kState);
    items.FieldOf("cooldownOverlays", &ActiveItems::cooldownOverlays, TypeRef{ArrayClassOf(ClassOf<ve::Component>(), 1)}, kState);
    items.Field("restoreEffectPrefab", &ActiveItems::restoreEffectPrefab);
    items.InstanceMethod<&ActiveItems_ctor>(".ctor");
    items.InstanceMethod<&AiAwakeMessage>("Awake", kMethodPrivate);
    items.InstanceMethod<&ActiveItems_OnDestroy>("OnDestroy", kMethodPrivate);
    items.InstanceMethod<&ActiveItems_BuildSlots>("BuildSlots");
    items.InstanceMethod<&ActiveItems_TryUseSlot>("TryUseSlot");
    items.InstanceMethod<&ActiveItems_HideItemButtons>("HideItemButtons");
    items.InstanceMethod<&ActiveItems_CooldownRoutine>("CooldownRoutine", kMethodPrivate);
}
