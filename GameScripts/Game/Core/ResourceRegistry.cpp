/*
 * Answers name lookups from four prefab lists through one shared search. Each typed getter checks
 * its receiver, picks its list and passes it to ResourceRegistry_FindByName, which compares names
 * in list order and logs a miss. The constructor gives a registry four empty lists, and
 * NewPrefabEntry makes the records that go in them. The declaration at the end publishes the same
 * functions and fields to the managed runtime, with the list type built by PrefabEntryListClass.
 */
#include "GameScripts/Game/Core/ResourceRegistry.h"

#include <string>

#include "GameScripts/Game/Core/LogTool.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;

    // Ordinal equality of two managed texts (two nulls are equal, as the language's == has it).
    bool RegistryNamesEqual(managed::String* a, managed::String* b)
    {
        // A null matches only another null, so an entry without a name is found only by a null
        // search. The reads below need both texts.
        if (a == nullptr || b == nullptr)
            return a == b;
        const int32_t length = managed::StringGetLength(a);
        // Equal lengths let one count bound both buffers. "Rifle" and "rifle" pass this test and
        // then differ at the first character.
        if (length != managed::StringGetLength(b))
            return false;
        return std::char_traits<char16_t>::compare(managed::StringGetChars(a), managed::StringGetChars(b), size_t(length)) == 0;
    }

    std::string RegistryText(managed::String* text)
    {
        char* utf8 = managed::StringToUtf8(text);
        // The copy is made before the buffer is freed, so the caller owns nothing it has to
        // release.
        std::string copy(utf8);
        managed::FreeText(utf8);
        return copy;
    }

    managed::ListObject* RegistryNewList() { return static_cast<managed::ListObject*>(managed::ObjectNew(PrefabEntryListClass())); }
}

void ResourceRegistry_ctor(ResourceRegistry* self)
{
    // With empty lists in place, a lookup before any entry is added ends in the log line and null
    // instead of a null-reference error.
    self->characters = RegistryNewList();
    self->weapons = RegistryNewList();
    self->attachments = RegistryNewList();
    self->displayModels = RegistryNewList();
}

ve::GameObject* ResourceRegistry_FindByName(managed::Object* list, managed::String* name)
{
    if (list == nullptr)
        managed::RaiseNullReference("the prefab list is missing");
    managed::ListOf<PrefabEntry*> entries(list);
    for (int32_t i = 0; i < entries.Count(); ++i)
    {
        PrefabEntry* entry = entries[i];
        // The check runs only as far as the walk gets: a null entry behind the match goes
        // unnoticed, one before it raises.
        if (entry == nullptr)
            managed::RaiseNullReference("a prefab list holds a null entry");
        // The prefab is returned as stored, so a matching entry with no prefab gives null without
        // the log line.
        if (RegistryNamesEqual(entry->name, name))
            return entry->prefab;
    }
    LogTool_Log(std::string(GameCore::kRegistryMissingPrefix) + RegistryText(name) + GameCore::kRegistryMissingSuffix, 5, 12);
    return nullptr;
}

ve::GameObject* ResourceRegistry_GetCharacterPrefab(ResourceRegistry* self, managed::String* name)
{
    ve::RequireReceiver(self);
    return ResourceRegistry_FindByName(self->characters, name);
}
ve::GameObject* ResourceRegistry_GetWeaponPrefab(ResourceRegistry* self, managed::String* name)
{
    ve::RequireReceiver(self);
    return ResourceRegistry_FindByName(self->weapons, name);
}
ve::GameObject* ResourceRegistry_GetAttachmentPrefab(ResourceRegistry* self, managed::String* name)
{
    ve::RequireReceiver(self);
    return ResourceRegistry_FindByName(self->attachments, name);
}
ve::GameObject* ResourceRegistry_GetDisplayModel(ResourceRegistry* self, managed::String* name)
{
    ve::RequireReceiver(self);
    return ResourceRegistry_FindByName(self->displayModels, name);
}

PrefabEntry* NewPrefabEntry(managed::String* name, ve::GameObject* prefab)
{
    auto* entry = static_cast<PrefabEntry*>(managed::ObjectNew(managed::ClassOf<PrefabEntry>()));
    entry->name = name;
    entry->prefab = prefab;
    return entry;
}

managed::Class* PrefabEntryListClass()
{
    managed::Class* element = managed::ClassOf<PrefabEntry>();
    return managed::ClassInflate(managed::GetCoreClass("System.Collections.Generic", "List`1"), &element, 1);
}

void DeclareResourceRegistryClasses(managed::Image* image)
{
    using namespace managed;
    // The entry class comes first because the list type below is built from it.
    auto entry = DeclareClass<PrefabEntry>(image, "", "PrefabEntry", nullptr, kClassPublic | kClassSerializable);
    entry.Field("name", &PrefabEntry::name);
    entry.Field("prefab", &PrefabEntry::prefab);

    TypeRef list{PrefabEntryListClass()};
    auto registry = DeclareClass<ResourceRegistry>(image, "", "ResourceRegistry", ClassOf<ve::MonoBehaviour>());
    DeclareSingletonMembers(registry);
    registry.FieldOf("characters", &ResourceRegistry::characters, list);
    registry.FieldOf("weapons", &ResourceRegistry::weapons, list);
    registry.FieldOf("attachments", &ResourceRegistry::attachments, list);
    registry.FieldOf("displayModels", &ResourceRegistry::displayModels, list);
    registry.InstanceMethod<&ResourceRegistry_ctor>(".ctor");
    // The list is a plain managed object in the C++ signature, so its managed parameter type has
    // to be given here.
    registry.Method<&ResourceRegistry_FindByName>("FindByName").Param(0, PrefabEntryListClass());
    registry.InstanceMethod<&ResourceRegistry_GetCharacterPrefab>("GetCharacterPrefab");
    registry.InstanceMethod<&ResourceRegistry_GetWeaponPrefab>("GetWeaponPrefab");
    registry.InstanceMethod<&ResourceRegistry_GetAttachmentPrefab>("GetAttachmentPrefab");
    registry.InstanceMethod<&ResourceRegistry_GetDisplayModel>("GetDisplayModel");
}
