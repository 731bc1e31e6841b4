#pragma once
// The track's play test in the game bundle: four pooled segments 120 long ("TestStart" holding a
// weighted spawn point at x 8, z 100 that always gives a "HealthPickup"; "TestStraight", empty;
// "TestWall", a 10-deep wall across the track tagged "Blocking"; "TestTail", empty), the pooled
// "HealthPickup" (a trigger sphere in its own colour), the pooled "ChargePickup" (a trigger sphere with
// a coloured visual child, the play's glow as collect effect and follower; pooled under "charge"), the
// pooled "EffectPickup" (the power shot; "effect"), "AmmoPickup" ("ammo") and "ExtraLifePickup"
// ("life"), each a trigger sphere in its own colour over a dark shadow, and "TrackPlayTest": a level
// scene (its pool also holding the damage sources and the test enemies) whose track
// is a "SegmentChain" (start point 100 ahead of the player; the table chains "TestStart",
// "TestStraight", "TestWall", then "TestTail" for ever) and whose player carries a "HitZone" (a
// trigger box tagged "Player" with a HitZoneRelay) under a kinematic rigid body, with the
// "EffectController" (its "EffectTimer" display of three sprites) and "ActiveItems".
#include <cstdint>
#include <string>
#include <vector>

#include "Testing/ContentBuilder/Game/GameBundleParts.h"
#include "Testing/ContentBuilder/Game/GameContentPlay.h"
#include "Testing/ContentBuilder/Game/GameScene.h"
#include "Runtime/Math/Vector3.h"

namespace contentbuilder
{
    inline constexpr TexelColour kTrackWallColour = {200, 40, 160, 255};
    inline constexpr TexelColour kHealthPickupColour = {60, 230, 60, 255};
    inline constexpr TexelColour kChargePickupColour = {240, 200, 30, 255};
    inline constexpr TexelColour kEffectPickupColour = {40, 90, 250, 255};
    inline constexpr TexelColour kAmmoPickupColour = {250, 130, 20, 255};
    inline constexpr TexelColour kExtraLifePickupColour = {250, 250, 250, 255};
    inline constexpr TexelColour kPickupShadowColour = {20, 20, 20, 255};
    // The in-play items' effect objects: the Magnet's ring and the Shield's plate, in colours the run
    // shows nowhere else.
    inline constexpr TexelColour kMagnetRingColour = {255, 40, 230, 255};
    inline constexpr TexelColour kShieldPlateColour = {40, 240, 255, 255};
    inline constexpr const char* kTrackMagnetRingObject = "MagnetRing";
    inline constexpr const char* kTrackShieldPlateObject = "ShieldPlate";
    // The target run's boards: the mark a shot takes off a panel, and what the panels stand (the
    // player's guns hit them too, and wear down no board).
    inline constexpr TexelColour kTargetMarkColour = {250, 210, 40, 255};
    inline constexpr const char* kTargetMarkMaterial = "TargetMarkColour";
    inline constexpr float kTargetPanelHealth = 1.0e9f;
    // The width of the target run's line of fire ahead of the runner: narrower than the gap between
    // two panels' edges, so a shot between two boards takes neither.
    inline constexpr float kTargetAimWidth = 0.5f;
    inline constexpr const char* kTrackChargePoolKey = "charge";
    inline constexpr const char* kTrackEffectPoolKey = "effect";
    inline constexpr const char* kTrackAmmoPoolKey = "ammo";
    inline constexpr const char* kTrackLifePoolKey = "life";
    // The power-up the pooled effect pick-up gives.
    inline constexpr const char* kTrackEffectPickupKey = "PowerShot";
    inline constexpr const char* kTrackSegmentNames[] = {"TestStart", "TestStraight", "TestWall", "TestTail"};
    inline constexpr float kTrackSegmentLength = 120.0f;
    inline constexpr float kTrackStartZ = 100.0f;

    // The segments' and the pick-up's colour materials and prefabs, into the shared file, the asset
    // set and the list every later scene preloads (after the play's colour shader is made).
    [[nodiscard]] bool MakeGameTrackAssets(const MakeBuiltObject& make, GameSharedFile& shared, GameAssetSet& assets, std::vector<Object*>& preload,
                                           std::string& error);

    void DescribeTrackPlayTestScene(GameSceneDescription& scene, const GameAssetSet& assets);
    // "TrackChargePlayTest" (--play-test TrackChargePlayTest): "TrackPlayTest" with four contact
    // hazards on the player's lane ahead, whose touches lower its charge to a fifth of its 150, and
    // after them the pool's charge pick-up on the lane, each put out by a standing segment as the
    // scene starts.
    inline constexpr const char* kTrackChargePlayTestScene = "TrackChargePlayTest";
    inline constexpr Vector3f kTrackChargeHazardSpots[] = {Vector3f(0.0f, 1.0f, 20.0f), Vector3f(0.0f, 1.0f, 30.0f), Vector3f(0.0f, 1.0f, 40.0f),
                                                          Vector3f(0.0f, 1.0f, 50.0f)};
    inline constexpr Vector3f kTrackChargePickupSpot = Vector3f(0.0f, 1.0f, 70.0f);
    void DescribeTrackChargePlayTestScene(GameSceneDescription& scene, const GameAssetSet& assets);
    // "TrackPickupPlayTest" (--play-test TrackPickupPlayTest): "TrackPlayTest" whose player's weapon
    // keeps an empty shared reserve of kTrackPickupReserve laser bolts, with the pool's power-up, its
    // ammunition and its extra-life pick-ups on the player's lane at kTrackPickupAhead, each put out
    // by a standing segment as the scene starts.
    inline constexpr const char* kTrackPickupPlayTestScene = "TrackPickupPlayTest";
    inline constexpr int32_t kTrackPickupReserve = 20;
    inline constexpr float kTrackPickupAhead[] = {40.0f, 70.0f, 100.0f};
    void DescribeTrackPickupPlayTestScene(GameSceneDescription& scene, const GameAssetSet& assets);
    // "EnemyPlayTest" (--play-test EnemyPlayTest): a level scene whose player carries the track's
    // "HitZone" and with the track's "EffectController" and "ActiveItems", where "EnemyRun", a
    // standing segment at the player, puts out as the scene starts: "TestPath" (its route looping in
    // this bundle) at kEnemyPathSpot on kEnemyRoute, three waypoints on the player's lane at the
    // guns' height, flying at kEnemyPathSpeed; "TestHover" on the lane in the main guns' line behind
    // the route; "TestTurret" off the lane ahead, its gun's fire angle taking in the runner until it
    // is near (it engages at once, and holds fire until the player's first shot); and
    // kEnemyFreezePickup, the test bundles' power-up of the enemy clock's freeze, on the lane between
    // the runner and the turret. The three enemies' species are unseen; they engage as the scene
    // starts, too soon after it for a card. Far from the level
    // stands kEnemySpinnerObject, a real rigid body without gravity with an ArrowKeySpinner of
    // torque kEnemySpinnerTorque. The bundle's main guns fire the laser bolt.
    inline constexpr const char* kEnemyPlayTestScene = "EnemyPlayTest";
    inline constexpr const char* kEnemyRunSegment = "EnemyRun";
    inline constexpr const char* kEnemyFreezePickup = "FreezePickup";
    inline constexpr const char* kEnemyFreezePoolKey = "freeze";
    inline constexpr const char* kEnemySpinnerObject = "EnemySpinner";
    inline constexpr float kEnemySpinnerTorque = 200.0f;
    inline constexpr Vector3f kEnemyPathSpot = Vector3f(0.0f, 1.0f, 36.0f);
    // The route's goals (half a unit above the waypoints) lie at the guns' height, near enough the
    // lane's middle that one of the two main guns' lines always crosses the flier's wings.
    inline constexpr Vector3f kEnemyRoute[] = {Vector3f(-1.0f, 0.5f, 32.0f), Vector3f(1.0f, 0.5f, 27.0f), Vector3f(0.0f, 0.5f, 22.0f)};
    inline constexpr float kEnemyPathSpeed = 10.0f;
    inline constexpr Vector3f kEnemyHoverSpot = Vector3f(0.0f, 1.2f, 60.0f);
    inline constexpr Vector3f kEnemyTurretSpot = Vector3f(5.0f, 1.2f, 85.0f);
    inline constexpr Vector3f kEnemyFreezeSpot = Vector3f(0.0f, 1.0f, 50.0f);
    void DescribeEnemyPlayTestScene(GameSceneDescription& scene, const GameAssetSet& assets);

    // The shipped levels' run: the level's start ground ("Track", 100 long) becomes the one piece of
    // a sequential "TrackManager"; from its end a "SegmentChain" of pooled run segments 120 long
    // follows: "RunOpen" (an extra life 30 ahead, a hover enemy 100 ahead and a health pick-up 55
    // ahead, all on the runner's lane), "RunFight" (chosen while the difficulty is below
    // kRunEndDifficulty: three enemy groups whose kinds change and whose count grows from one to
    // three with the difficulty, one weighted pick-up of five kinds at one of three spots, contact
    // hazards scattered at three spots, a supply of ammunition by its chance and a timed power-up),
    // "RunEnd" (the level end, "LevelEnd", across the track in its middle) and "RunTail" (empty),
    // which leads to the end stretch again: past the end, run-out and end stretch take turns. A
    // "KillVolume" tagged "Blocking" lies under the track at kRunKillVolumeY; the player's "HitZone"
    // (a trigger box tagged "Player" with a HitZoneRelay, under a kinematic rigid body) sits on the
    // body's kept part, so that a fall carries it into the volume; the run has the
    // "EffectController" and "ActiveItems" of the track's play test.
    inline constexpr const char* kRunSegmentNames[] = {"RunOpen", "RunFight", "RunEnd", "RunTail"};
    // The instances of each the level's pool preloads: the end's stretch and tail stay out while the
    // next run's are laid.
    inline constexpr int32_t kRunSegmentPreloads[] = {1, 4, 2, 2};
    inline constexpr const char* kRunFightKey = "fight";
    inline constexpr const char* kRunTailKey = "tail";
    inline constexpr float kRunSegmentLength = 120.0f;
    inline constexpr float kRunStartLength = 100.0f;
    inline constexpr float kRunGroundLength = 700.0f;
    inline constexpr int32_t kRunInitialSegments = 4;
    // The difficulty (the distance over the director's scale of 1500) at which the end stretch is
    // chosen (the end lies about 1,900 metres on): about 40 seconds of running at the cruise speed,
    // of the timed run's 50.
    inline constexpr float kRunEndDifficulty = 0.9f;
    inline constexpr float kRunKillVolumeY = -6.0f;
    inline constexpr const char* kRunLevelEndObject = "LevelEnd";
    inline constexpr const char* kRunKillVolumeObject = "KillVolume";
    // The run segments into the shared file and the asset set (after MakeGameDamageAssets and
    // MakeGameEnemyAssets), with the list every later scene preloads.
    [[nodiscard]] bool MakeGameRunAssets(const MakeBuiltObject& make, GameSharedFile& shared, GameAssetSet& assets, std::string& error);
    const std::vector<Object*>& GameRunPreloadObjects();
    // The run's pool rows: the pick-ups and the run segments.
    void AddGameRunPooledPrefabs(std::vector<GamePooledPrefab>& prefabs);
    // The track manager, the chain, the kill volume, the hit zone and the effects (after
    // AddGamePlayerParts).
    // The tutorial's track is the opening stretch and then the run-out: no fight, so that no armed
    // enemy and no card meets the runner while it teaches.
    void AddGameRunTrack(GameSceneDescription& scene, const GameAssetSet& assets, bool tutorial = false);
}
