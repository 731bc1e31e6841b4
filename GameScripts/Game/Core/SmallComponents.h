#pragma once
// The game's small records and components, in "Assembly-CSharp.dll" (global namespace):
// - ItemCountEntry: a held item's key and count, for the inventory's displays.
// - GameEvent: the engine's parameterless serialized event under the game's own name, for event
//   fields of the game's components.
// - EmptyComponent: a component whose two engine messages do nothing (a marker in scenes).
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"

class ItemCountEntry : public managed::Object
{
public:
    managed::String* key;
    int32_t count;  // [2]
};
void ItemCountEntry_ctor(ItemCountEntry* self);
// A record copying the held item's key and count.
ItemCountEntry* NewItemCountEntry(managed::String* key, int32_t count);

class EmptyComponent : public VeltoEngine::MonoBehaviour
{
};
void EmptyComponent_Start(EmptyComponent* self);
void EmptyComponent_Update(EmptyComponent* self);

// The managed class of GameEvent (an object of the engine's VeltoEvent layout).
managed::Class* GameEventClass();

void DeclareSmallComponentClasses(managed::Image* image);
