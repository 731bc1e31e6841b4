#pragma once
// The run's consumable items ("Assembly-CSharp.dll", global namespace), a singleton scene component.
// On waking it turns the save's equipped keys into slots, one per key in order, each bound to the
// HUD's item button and the input hub's item event of its index. A use consumes one item from the
// save, applies its kind (the two effect objects, the restore of charge, health and ammunition, the
// unavailable kind) and starts its cooldown in game time, shown by the slot's shrinking overlay.
//
// A used-up slot keeps its place with count 0, so the buttons and events of later slots still reach
// their own items: its key leaves the save's equipped list, its cooldown stops and its overlay
// empties, and a later use fails at the consume step.
#include <cstdint>

#include "GameScripts/Game/Core/SingletonBehaviour.h"

namespace managed
{
    class ListObject;
}
namespace VeltoEngine
{
    class Coroutine;
}
struct GameServices;

namespace GamePickups
{
    inline constexpr const char* kItemNotHeldText = "ActiveItems: the save holds none of ";
    inline constexpr const char* kItemNoDefinitionText = "ActiveItems: no definition for ";
    inline constexpr const char* kItemCooldownText = "ActiveItems: cooling down, slot ";
    inline constexpr const char* kItemUseText = "ActiveItems: use ";
    inline constexpr const char* kItemUnavailableText = "ActiveItems: this item is not available";
    inline constexpr const char* kItemNoPlayerText = "ActiveItems: no player for ";
    inline constexpr const char* kItemRestoreMissingText = "ActiveItems: the restore effect is missing a part";
}

class FittedItem : public managed::Object
{
public:
    managed::String* key;
    int32_t count;
    float cooldown;
    float lastUse;  // game time; 0: never used
    VeltoEngine::Coroutine* cooldownRoutine;
};

class ActiveItems : public SingletonBehaviour<ActiveItems>
{
public:
    VeltoEngine::GameObject* itemDisplayA;
    VeltoEngine::GameObject* effectObjectB;
    VeltoEngine::GameObject* effectObjectA;
    VeltoEngine::GameObject* itemDisplayB;
    managed::ListObject* slots;       // List<FittedItem>
    managed::Array* cooldownOverlays;  // Image[]
    VeltoEngine::GameObject* restoreEffectPrefab;
};

void ActiveItems_ctor(ActiveItems* self);
void ActiveItems_Awake(ActiveItems* self);
void ActiveItems_OnDestroy(ActiveItems* self);
void ActiveItems_BuildSlots(ActiveItems* self);
void ActiveItems_TryUseSlot(ActiveItems* self, int32_t slot);
void ActiveItems_HideItemButtons(ActiveItems* self);
// The slot's cooldown display (an IEnumerator run on the manager).
managed::Object* ActiveItems_CooldownRoutine(ActiveItems* self, int32_t slot);
// The registered manager, or null.
ActiveItems* ActiveItems_Find();

// The in-play items' members of the game's service record.
void FillActiveItemsServices(GameServices& services);

void DeclareActiveItemsClasses(managed::Image* image);
