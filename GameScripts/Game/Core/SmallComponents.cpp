/*
 * Implements a key-and-count record, a component with empty engine messages and the game's own
 * event class, and declares all three to the managed runtime.
 */
#include "GameScripts/Game/Core/SmallComponents.h"

#include "ManagedApi/CoreModule/Events.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    // Null until DeclareSmallComponentClasses has run, so GameEventClass is of use only after
    // that.
    managed::Class* g_GameEventClass = nullptr;
}

void ItemCountEntry_ctor(ItemCountEntry* self) { self->count = 2; }

ItemCountEntry* NewItemCountEntry(managed::String* key, int32_t count)
{
    // Both fields are assigned below, so the constructor's count of 2 never shows in a record made
    // here.
    auto* entry = static_cast<ItemCountEntry*>(managed::ObjectNew(managed::ClassOf<ItemCountEntry>()));
    entry->key = key;
    entry->count = count;
    return entry;
}

void EmptyComponent_Start(EmptyComponent*) {}
void EmptyComponent_Update(EmptyComponent*) {}

managed::Class* GameEventClass() { return g_GameEventClass; }

void DeclareSmallComponentClasses(managed::Image* image)
{
    using namespace managed;
    auto entry = DeclareClass<ItemCountEntry>(image, "", "ItemCountEntry", nullptr, kClassPublic | kClassSerializable);
    entry.Field("key", &ItemCountEntry::key);
    entry.Field("count", &ItemCountEntry::count);
    entry.InstanceMethod<&ItemCountEntry_ctor>(".ctor");

    // The class is kept in the global because GameEvent has no C++ type here through which ClassOf
    // could find it.
    g_GameEventClass = DeclareDerivedClass(image, "", "GameEvent", VeltoEngine::Events::VeltoEventClass(), kClassPublic | kClassSerializable).Get();

    auto empty = DeclareClass<EmptyComponent>(image, "", "EmptyComponent", ClassOf<VeltoEngine::MonoBehaviour>());
    empty.InstanceMethod<&EmptyComponent_Start>("Start", kMethodPrivate);
    empty.InstanceMethod<&EmptyComponent_Update>("Update", kMethodPrivate);
}
