#pragma once
// The game bundle's enemies: the three test enemies and the roster of fifteen (GameNames::kEnemyKeys,
// types 0 to 14), each a prefab in a flat colour of its own with an Enemy, its EnemyStats, a Weapon
// with one gun, a box collider on a kinematic rigid body (physics pairs no two static colliders)
// and FlightEffects, scrolling with the world, built of the bundle's boxes, spheres, cylinders and
// capsules in a shape of its own:
//   "TestHover": hovers ("hover"), flyOnAfterPath off, so a kill ends in Die;
//   "TestPath": flies its route ("path"), flies on after it and tumbles when killed;
//   "TestTurret": hovers, with an unarmed aiming turret ("aim") in slot 0 on gun 0 (attack kind 0).
// The roster's main behaviours are hover, path flight ("path") and path dive ("dive"); its slot
// behaviours the swing ("swing", its "Swing" part), the armed aiming turret ("aim") and the
// sweeping turret ("sweep"), whose "Turret" part carries the gun. The armed enemies fire the enemy
// bolt (kGameEnemyBoltPrefab), which looks for the runner. Each belongs to a family, a group of
// the level scenes' "EnemyAtlas" ("Ground", "Air", "Turrets", "Test enemies"). The level scenes
// pool them (the test enemies with preload 4, the roster's with 2). The definitions document has
// their rows (GameEnemyTestDefinitions, GameEnemyRosterDefinitions).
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
    // The pool ids of the three test prefabs (in the order above); the roster's follow from 43.
    inline constexpr int32_t kTestEnemyPoolIds[] = {40, 41, 42};
    inline constexpr int32_t kRosterPoolIdBase = 43;
    // The armed enemies' projectile (GameContentDamage).
    inline constexpr const char* kGameEnemyBoltPrefab = "EnemyBolt";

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
        const char* description;  // the enemy card's two lines
        const char* detail;
    };
    const std::vector<GameEnemyTestDefinition>& GameEnemyTestDefinitions();
    // The roster's rows, by type 0 to 14.
    const std::vector<GameEnemyTestDefinition>& GameEnemyRosterDefinitions();
    // Every enemy prefab's key, the test enemies first.
    std::vector<std::string> GameEnemyPrefabKeys();
    // What the enemy card's picture of a species is drawn from: the species key (its definition's),
    // its flat colour, its body's mesh ("Cube", "Sphere", "Cylinder", "Capsule") and whether it
    // carries a turret.
    struct GameEnemySpeciesLook
    {
        std::string species;
        TexelColour colour;
        std::string body;
        bool turret;
    };
    std::vector<GameEnemySpeciesLook> GameEnemySpeciesLooks();

    // The prefabs' colour materials and the prefabs, into the shared file and the asset set (after
    // MakeGamePlayAssets); false with the reason. With pathFlierLoops "TestPath" flies its route back
    // and forth for as long as it lives (its statistics' loopPath) instead of flying on after it.
    [[nodiscard]] bool MakeGameEnemyAssets(const MakeBuiltObject& make, GameSharedFile& shared, GameAssetSet& assets, bool pathFlierLoops,
                                           std::string& error);
    // The prefabs' game objects and components, which every later scene preloads.
    const std::vector<Object*>& GameEnemyPreloadObjects();
    // The enemy prefabs' rows of a level scene's "PrefabPool".
    void AddGameEnemyPooledPrefabs(std::vector<GamePooledPrefab>& prefabs);
    // The tutorial's enemy: a "TestHover" built into the scene under the parent at the position,
    // inactive, standing where it is put (it does not scroll with the world, so it waits ahead of
    // the runner until shot); the root's index.
    int AddGameTutorialEnemy(GameSceneDescription& scene, const GameAssetSet& assets, int parent, const std::string& name, Vector3f position);
    // What the level scenes add: the "EnemyAtlas" root.
    void AddGameEnemyLevelParts(GameSceneDescription& scene, const GameAssetSet& assets);
}
