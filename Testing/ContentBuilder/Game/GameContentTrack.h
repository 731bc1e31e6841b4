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
#include <string>
#include <vector>

#include "Testing/ContentBuilder/Game/GameBundleParts.h"
#include "Testing/ContentBuilder/Game/GameScene.h"

namespace contentbuilder
{
    inline constexpr TexelColour kTrackWallColour = {200, 40, 160, 255};
    inline constexpr TexelColour kHealthPickupColour = {60, 230, 60, 255};
    inline constexpr TexelColour kChargePickupColour = {240, 200, 30, 255};
    inline constexpr TexelColour kEffectPickupColour = {40, 90, 250, 255};
    inline constexpr TexelColour kAmmoPickupColour = {250, 130, 20, 255};
    inline constexpr TexelColour kExtraLifePickupColour = {250, 250, 250, 255};
    inline constexpr TexelColour kPickupShadowColour = {20, 20, 20, 255};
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
}
