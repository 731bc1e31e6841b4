#pragma once
// The prefab registry ("Assembly-CSharp.dll", global namespace): the prefabs the game instantiates
// by name (characters, weapons, weapon attachments, the shop's display models) in four lists the
// scene data fills. A lookup walks its list in order and answers the first entry whose name equals
// the searched one exactly (ordinal, case-sensitive); none: a game log line and null.
#include "GameScripts/Game/Core/SingletonBehaviour.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"

namespace managed
{
    class ListObject;
}

namespace GameCore
{
    // The not-found line: prefix, the searched name, suffix.
    inline constexpr const char* kRegistryMissingPrefix = "ResourceRegistry: no prefab named \"";
    inline constexpr const char* kRegistryMissingSuffix = "\"";
}

class PrefabEntry : public managed::Object
{
public:
    managed::String* name;
    VeltoEngine::GameObject* prefab;
};

class ResourceRegistry : public SingletonBehaviour<ResourceRegistry>
{
public:
    managed::ListObject* characters;     // List<PrefabEntry>
    managed::ListObject* weapons;        // List<PrefabEntry>
    managed::ListObject* attachments;    // List<PrefabEntry>
    managed::ListObject* displayModels;  // List<PrefabEntry>
};
void ResourceRegistry_ctor(ResourceRegistry* self);
// A missing list or a null entry raises NullReferenceException.
VeltoEngine::GameObject* ResourceRegistry_FindByName(managed::Object* list, managed::String* name);  // list: List<PrefabEntry>
VeltoEngine::GameObject* ResourceRegistry_GetCharacterPrefab(ResourceRegistry* self, managed::String* name);
VeltoEngine::GameObject* ResourceRegistry_GetWeaponPrefab(ResourceRegistry* self, managed::String* name);
VeltoEngine::GameObject* ResourceRegistry_GetAttachmentPrefab(ResourceRegistry* self, managed::String* name);
VeltoEngine::GameObject* ResourceRegistry_GetDisplayModel(ResourceRegistry* self, managed::String* name);

// A new entry (for code and content that fill the lists).
PrefabEntry* NewPrefabEntry(managed::String* name, VeltoEngine::GameObject* prefab);
// The class List<PrefabEntry>.
managed::Class* PrefabEntryListClass();

void DeclareResourceRegistryClasses(managed::Image* image);
