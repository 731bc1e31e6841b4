#pragma once
// The game bundle's test enemies: three enemy prefabs in flat colours of their own, each with an
// Enemy, its EnemyStats, a Weapon with one gun, a box collider on a kinematic rigid body (physics
// pairs no two static colliders) and FlightEffects, scrolling with the world:
//   "TestHover": hovers ("hover"), flyOnAfterPath off, so a kill ends in Die;
//   "TestPath": flies its route ("path"), flies on after it and tumbles when killed;
//   "TestTurret": hovers, with an unarmed aiming turret ("aim") in slot 0 on gun 0 (attack kind 0).
// Each has a build of its own around its body, its FlightEffects spinning the hover's rotor, the
// path flyer's propeller (it has wings and a fin) and the turret's radar (it stands on four legs).
// The level scenes (and so "PlayTest") carry the "EnemyAtlas" root holding them under their keys,
// and pool them with preload 4. The definitions document has their rows ("test-hover",
// "test-path", "test-turret": small health, points, coins, drop chance 1, one slot's rate and damage).
#include <cstdint>
#include <string>
#include <vector>

#include "Testing/ContentBuilder/Game/GameBundleParts.h"
#include "Testing/ContentBuilder/Game/GameContentPlay.h"
#include "Testing/ContentBuilder/Game/GameScene.h"

class Object;

namespace contentbuilder
{
    inline constexpr TexelColour kTestHoverColour = {150, 60, 250, 255};
    inline constexpr TexelColour kTestPathColour = {250, 30, 200, 255};
    inline constexpr TexelColour kTestTurretColour = {30, 240, 90, 255};
    // The pool ids of the three prefabs (in the order above).
    inline constexpr int32_t kTestEnemyPoolIds[] = {40, 41, 42};

    // One test enemy's definition row: health (range.low), speed (range.high), hitPoints, killPoints,
    // stopDistance, the hard and easy engage distances, the activation distance, coins min and max,
    // the drop chance and its one slot's damage and rate.
    struct GameEnemyTestDefinition
    {
        const char* key;
        int32_t health;
        double speed;
        int32_t hitPoints;
        int32_t killPoints;
        int32_t stopDistance;
        int32_t engageHard;
        int32_t engageEasy;
        int32_t activation;
        double coinsMin;
        double coinsMax;
        double dropChance;
        int32_t slotDamage;
        int32_t slotRate;
    };
    const std::vector<GameEnemyTestDefinition>& GameEnemyTestDefinitions();

    // The prefabs' colour materials and the prefabs, into the shared file and the asset set (after
    // MakeGamePlayAssets); false with the reason.
    [[nodiscard]] bool MakeGameEnemyAssets(const MakeBuiltObject& make, GameSharedFile& shared, GameAssetSet& assets, std::string& error);
    // The prefabs' game objects and components, which every later scene preloads.
    const std::vector<Object*>& GameEnemyPreloadObjects();
    // The three prefabs' rows of a level scene's "PrefabPool".
    void AddGameEnemyPooledPrefabs(std::vector<GamePooledPrefab>& prefabs);
    // The tutorial's enemy: a "TestHover" built into the scene under the parent at the position,
    // inactive, standing where it is put (it does not scroll with the world, so it waits ahead of
    // the runner until shot); the root's index.
    int AddGameTutorialEnemy(GameSceneDescription& scene, const GameAssetSet& assets, int parent, const std::string& name, Vector3f position);
    // What the level scenes add: the "EnemyAtlas" root.
    void AddGameEnemyLevelParts(GameSceneDescription& scene, const GameAssetSet& assets);
}
