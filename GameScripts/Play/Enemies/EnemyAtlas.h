#pragma once
// The scene's table from enemy keys to enemy prefabs ("Assembly-CSharp.dll", global namespace):
// groups of entries, searched in order; the first entry holding the key wins, and a key none holds
// is reported and gives null.
#include "GameScripts/Game/Core/SingletonBehaviour.h"

#include "Platform/ManagedRuntime/ManagedHandles.h"

namespace managed
{
    class ListObject;
}

namespace GameEnemies
{
    inline constexpr const char* kAtlasMissingText = "EnemyAtlas: no prefab for ";
}

class EnemyAtlasEntry : public managed::Object
{
public:
    managed::String* key;
    VeltoEngine::GameObject* prefab;
};

class EnemyAtlasGroup : public managed::Object
{
public:
    managed::String* title;         // not read by the atlas
    managed::ListObject* entries;   // List<EnemyAtlasEntry>
};

class EnemyAtlas : public SingletonBehaviour<EnemyAtlas>
{
public:
    managed::ListObject* groups;  // List<EnemyAtlasGroup>
};

void EnemyAtlas_ctor(EnemyAtlas* self);
VeltoEngine::GameObject* EnemyAtlas_GetPrefab(EnemyAtlas* self, managed::String* key);
EnemyAtlasGroup* NewEnemyAtlasGroup();
EnemyAtlasEntry* NewEnemyAtlasEntry(managed::String* key, VeltoEngine::GameObject* prefab);

void DeclareEnemyAtlasClasses(managed::Image* image);
