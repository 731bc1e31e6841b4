#pragma once
// The damage dealers in the game bundle: the pooled prefabs "LaserBolt", "Grenade", "BurstShot",
// "RollingBomb", "ContactHazard", "DamageLatch", "HomingMissile" and "EnemyBolt" (each a flat-coloured
// box with a trigger collider on a kinematic rigid body), their rows in the level scenes' pool, and what the
// "PlayTest" scene adds for them: the key-driven "DebugSpawner" 40 ahead on the player's lane (space
// a contact hazard, left alt a laser bolt, held left control a grenade), a "LandingFloor" with
// LandingSurface at the bombs' ground height, a "GrenadeFloor" behind the player at the track's
// height (thrown grenades burst on it), and under the player a "HitZone" box, an inactive
// "MissileBarrage" and a "ShockwaveField" with its relay. The test character's guns fire them: the
// semi-automatic main gun "LaserBolt", the secondary "TestGrenadeGun" a "Grenade" (the weapon's shared
// reserve off, so it fires its own prefab) and the special "TestBombGun" a "RollingBomb". The
// runner's shots look for the enemies, the obstacles and the track; the armed enemies' "EnemyBolt",
// a slower laser bolt in yellow, for the runner's hit box (GameNames::kPlayerLayer), the obstacles
// and the track.
#include <string>
#include <vector>

#include "Testing/ContentBuilder/Game/GameBundleParts.h"
#include "Testing/ContentBuilder/Game/GameContentPlay.h"
#include "Testing/ContentBuilder/Game/GameScene.h"
#include "Runtime/Math/Vector3.h"

namespace contentbuilder
{
    inline constexpr TexelColour kLaserBoltColour = {250, 40, 40, 255};
    inline constexpr TexelColour kGrenadeColour = {40, 160, 40, 255};
    inline constexpr TexelColour kBurstShotColour = {200, 60, 220, 255};
    inline constexpr TexelColour kRollingBombColour = {30, 30, 30, 255};
    inline constexpr TexelColour kContactHazardColour = {250, 140, 0, 255};
    inline constexpr TexelColour kDamageLatchColour = {120, 80, 40, 255};
    inline constexpr TexelColour kHomingMissileColour = {220, 220, 220, 255};
    inline constexpr TexelColour kEnemyBoltColour = {255, 220, 40, 255};
    inline constexpr const char* kGameDamageSpawnerObject = "DebugSpawner";
    // The spawner's place: on the player's lane, 40 ahead, a unit up.
    inline constexpr float kGameDamageSpawnerZ = 40.0f;

    // The secondary and the special gun of the test character (prefabs in the registry's weapons).
    inline constexpr const char* kGameDamageGuns[] = {"TestGrenadeGun", "TestBombGun"};

    // The dealers' colour materials and prefabs and the two guns into the shared file and the asset
    // set, and the main test guns without a probe shot pointed at "LaserBolt" (after
    // MakeGamePlayerAssets); false with the reason.
    [[nodiscard]] bool MakeGameDamageAssets(const MakeBuiltObject& make, GameSharedFile& shared, GameAssetSet& assets, std::string& error);
    // The dealers' game objects and components with the scripts they carry, which every later scene
    // preloads (as the play's pooled prefabs).
    const std::vector<Object*>& GameDamagePreloadObjects();
    // The dealers' rows of a level scene's pool (their pool keys are the prefab names).
    void AddGameDamagePooledPrefabs(std::vector<GamePooledPrefab>& prefabs);
    // What a level scene's player needs for the guns above: the weapon's shared reserve off (after
    // AddGamePlayerParts).
    void AddGameDamageLevelParts(GameSceneDescription& scene, const GameAssetSet& assets);
    // The spawner, the landing floor and the player's hit zone, barrage and shockwave field.
    void AddGameDamagePlayTestParts(GameSceneDescription& scene, const GameAssetSet& assets);

    // A track segment standing where the scene puts it (nothing moves it): as the scene starts it puts
    // out its contents while the world stands, an enemy of each key at its spot (local to the
    // segment, facing the player), each starting at once with its definition's speed (and, with a
    // speed of 0 or more, that speed and cruise speed) on its route (its waypoints local to the
    // segment, facing the player; none: no route), and the extra prefab (when given) from the pool
    // at its spot; the spots are children of the segment named "<name>Spot<index>" and
    // "<name>SpotExtra", the waypoints "<name>Route<index>_<waypoint>". The segment root's index.
    struct GameStandingEnemy
    {
        const char* key;
        Vector3f at;
        std::vector<Vector3f> route = {};
        float speed = -1.0f;
    };
    int AddGameStandingSegment(GameSceneDescription& scene, const GameAssetSet& assets, const std::string& name, const std::vector<GameStandingEnemy>& enemies,
                               const char* extraPrefab = nullptr, Vector3f extraSpot = Vector3f(0, 0, 0));

    // "DamagePlayTest" (--play-test DamagePlayTest): "PlayTest" with targets for the dealers, put out
    // as the scene starts by "DamageTargets", a standing segment at the player: a "TestHover"
    // at each of kGameDamageTargetSpots (on the player's lane in the main guns' line, 82 ahead, and
    // 3 either side of it 80 ahead, at the guns' height, facing the player; they start at once) and
    // a "ContactHazard" on the player's lane 60 ahead. The bundle's main guns fire the laser bolt.
    // The enemies engage as they start, in the intro, so their first sighting opens no card.
    inline constexpr const char* kGameDamagePlayTestScene = "DamagePlayTest";
    inline constexpr const char* kGameDamageTargetsObject = "DamageTargets";
    inline constexpr Vector3f kGameDamageTargetSpots[] = {Vector3f(-3.0f, 1.2f, 80.0f), Vector3f(0.0f, 1.2f, 82.0f), Vector3f(3.0f, 1.2f, 80.0f)};
    inline constexpr Vector3f kGameDamageHazardSpot = Vector3f(0.0f, 1.0f, 60.0f);
    void DescribeDamagePlayTestScene(GameSceneDescription& scene, const GameAssetSet& assets);
}
