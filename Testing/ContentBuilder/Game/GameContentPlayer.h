#pragma once
// The game bundle's player: the "Player" root (tag "Player") every level scene carries, with its
// PlayerController (the save's character), body (with the runner's Animator) and its empty kept child, reset
// pivot, shield, glow, a Weapon with two main mounts, one secondary and a special mount, and its
// PlayerSkin, a "Shadow" projector with its BlobShadow; and "CameraRig" (carrying the level's "Main
// Camera") beside its slow and fast poses under "CameraRigParent", whose Follower keeps it over the
// runner's body sideways (never turning with it). The runner steers on the track's flat: its lane
// and body limits are kGameRunnerTrackLimit, its sideways speed scaled to the track by
// kGameRunnerLateralFactor.
#include <string>

#include "Testing/ContentBuilder/Game/GameBundleParts.h"
#include "Testing/ContentBuilder/Game/GameScene.h"

namespace contentbuilder
{
    inline constexpr const char* kGamePlayerObject = "Player";
    // The camera's slow pose behind and above the runner, and its pitch (degrees).
    inline constexpr float kGameRigSlowPose[3] = {0.0f, 4.5f, -7.0f};
    inline constexpr float kGameRigSlowPitch = 18.0f;
    // The track's flat is 6 wide and the runner 1: its centre keeps within 2.5 of the middle.
    inline constexpr float kGameRunnerTrackLimit = 2.5f;
    inline constexpr float kGameRunnerLateralFactor = 0.4f;
    inline constexpr const char* kGamePlayerCharacter = "tester";
    // The test character's model and guns in the resource registry: the first character's figure
    // (GameContentLook.h) drawn unlit in flat colours, its suit in kGamePlayerModelColour (the
    // player tests find it by that colour), a semi-automatic gun and an automatic gun that heats up.
    inline constexpr const char* kGamePlayerModel = "TestRunner";
    inline constexpr const char* kGamePlayerGuns[] = {"TestGun", "TestAutoGun"};
    inline constexpr TexelColour kGamePlayerModelColour = {40, 200, 230, 255};
    // What both test guns fire: "ProbeShot", a small block carrying the player tests' probe shot
    // (a pooled damage source that logs its launch and flies straight).
    inline constexpr const char* kGamePlayerProjectile = "ProbeShot";
    // The player tests' classes ("VeltoPlayerTests.dll", namespace PlayerTests) the shared file
    // keeps script assets of, besides the game's own.
    inline constexpr const char* kGamePlayerTestScripts[] = {"ProbeShot"};

    // The player tests' character ("tester", its model and its two main guns) is the test bundles'
    // alone: the shipped game's bundle holds none of it (its tutorial runs the first character).
    // Set before the scenes are made.
    void SetGameTestCharacterOn(bool on);
    bool GameTestCharacterOn();

    // The test model, the probe shot and the guns as shared prefabs (after MakeGamePlayAssets and the
    // look's assets; the model and guns only while GameTestCharacterOn). Only a play-test bundle, whose player loads the player tests' assembly, has
    // the probe shot (probeShots); elsewhere the guns fire the laser bolt (MakeGameDamageAssets).
    [[nodiscard]] bool MakeGamePlayerAssets(const MakeBuiltObject& make, GameSharedFile& shared, GameAssetSet& assets, bool probeShots, std::string& error);

    // The player runs the character its save selects; the tutorial's player names its character in
    // its characterKeyOverride: the test character in a test bundle, else the first character.
    void AddGamePlayerParts(GameSceneDescription& scene, const GameAssetSet& assets);

    // The progress document a play-test bundle ships in its content folder ("<folder>/progress"),
    // the copy the data store reads while the persistent folder holds none: a new save (its coins,
    // three level records, the first level unlocked, dated long ago so that any later save wins)
    // that owns and selects the test character. False with the path when it cannot be written.
    [[nodiscard]] bool WriteGamePlayerSave(const std::string& contentFolder, std::string& error);
}
