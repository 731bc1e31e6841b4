/*
 * Resolves an enemy key to its prefab by walking two nested managed lists, and also creates and
 * registers the records those lists hold. Keys are compared as UTF-8 copies, so a match depends on
 * the text and not on string identity. A group starts with an empty list and an entry starts
 * filled in. The classes are declared from the innermost record outward, because each list field
 * needs the class of its elements first.
 */
#include "GameScripts/Play/Enemies/EnemyAtlas.h"

#include <string>

#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Play/Pool/PlayManaged.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;
    namespace pm = playmanaged;

    std::string AtlasText(managed::String* text)
    {
        if (text == nullptr)
            return std::string();
        // The UTF-8 buffer has to be released here, so the text is copied into result before
        // FreeText.
        char* utf8 = managed::StringToUtf8(text);
        std::string result(utf8 != nullptr ? utf8 : "");
        managed::FreeText(utf8);
        return result;
    }
    void EnemyAtlasGroup_ctor(EnemyAtlasGroup* self)
    {
        self->title = managed::StringEmpty();
        self->entries = pm::NewList(managed::ClassOf<EnemyAtlasEntry>());
    }
}

void EnemyAtlas_ctor(EnemyAtlas* self) { self->groups = pm::NewList(managed::ClassOf<EnemyAtlasGroup>()); }

ve::GameObject* EnemyAtlas_GetPrefab(EnemyAtlas* self, managed::String* key)
{
    const std::string wanted = AtlasText(key);
    for (int32_t g = 0; g < pm::Count(self->groups); ++g)
    {
        EnemyAtlasGroup* group = pm::At<EnemyAtlasGroup*>(self->groups, g);
        if (group == nullptr)
            continue;
        for (int32_t e = 0; e < pm::Count(group->entries); ++e)
        {
            EnemyAtlasEntry* entry = pm::At<EnemyAtlasEntry*>(group->entries, e);
            // The null check keeps an entry without a key from matching a null lookup, since
            // AtlasText turns both into empty text. A match ends the search even when its prefab
            // is null, and nothing is logged then.
            if (entry != nullptr && entry->key != nullptr && AtlasText(entry->key) == wanted)
                return entry->prefab;
        }
    }
    LogTool_Log(GameEnemies::kAtlasMissingText + wanted, 5, 12);
    return nullptr;
}

EnemyAtlasGroup* NewEnemyAtlasGroup()
{
    auto* group = static_cast<EnemyAtlasGroup*>(managed::ObjectNew(managed::ClassOf<EnemyAtlasGroup>()));
    // The constructor is called by hand so that entries is a list before anything is added to it.
    EnemyAtlasGroup_ctor(group);
    return group;
}

EnemyAtlasEntry* NewEnemyAtlasEntry(managed::String* key, ve::GameObject* prefab)
{
    auto* entry = static_cast<EnemyAtlasEntry*>(managed::ObjectNew(managed::ClassOf<EnemyAtlasEntry>()));
    entry->key = key;
    entry->prefab = prefab;
    return entry;
}

void DeclareEnemyAtlasClasses(managed::Image* image)
{
    using namespace managed;
    auto entry = DeclareClass<EnemyAtlasEntry>(image, "", "EnemyAtlasEntry", nullptr, kClassPublic | kClassSerializable);
    entry.Field("key", &EnemyAtlasEntry::key);
    entry.Field("prefab", &EnemyAtlasEntry::prefab);
    auto group = DeclareClass<EnemyAtlasGroup>(image, "", "EnemyAtlasGroup", nullptr, kClassPublic | kClassSerializable);
    group.Field("title", &EnemyAtlasGroup::title);
    group.FieldOf("entries", &EnemyAtlasGroup::entries, TypeRef{playmanaged::ListClassOf(entry.Get())});
    group.InstanceMethod<&EnemyAtlasGroup_ctor>(".ctor");
    auto atlas = DeclareClass<EnemyAtlas>(image, "", "EnemyAtlas", ClassOf<VeltoEngine::MonoBehaviour>());
    DeclareSingletonMembers(atlas);
    atlas.FieldOf("groups", &EnemyAtlas::groups, TypeRef{playmanaged::ListClassOf(group.Get())});
    atlas.InstanceMethod<&EnemyAtlas_ctor>(".ctor");
    atlas.InstanceMethod<&EnemyAtlas_GetPrefab>("GetPrefab");
}
