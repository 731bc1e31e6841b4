#pragma once
// The game bundle's player: the "Player" root (tag "Player") every level scene carries, with its
// PlayerController (the "tester" character), body and kept child (a flat-coloured block), reset
// pivot, shield, glow, a Weapon with two main mounts, one secondary and a special mount, and its
// PlayerSkin, a "Shadow" projector with its BlobShadow; and "CameraRig" under the fixed "CameraRigParent" with its slow and fast poses.
#include "Testing/ContentBuilder/Game/GameBundleParts.h"
#include "Testing/ContentBuilder/Game/GameScene.h"

namespace contentbuilder
{
    inline constexpr const char* kGamePlayerObject = "Player";
    inline constexpr const char* kGamePlayerCharacter = "tester";
    // The test character's model and guns in the resource registry: a flat-coloured runner, a
    // semi-automatic gun and an automatic gun that heats up.
    inline constexpr const char* kGamePlayerModel = "TestRunner";
    inline constexpr const char* kGamePlayerGuns[] = {"TestGun", "TestAutoGun"};
    inline constexpr TexelColour kGamePlayerModelColour = {40, 200, 230, 255};

    // The test model and guns as shared prefabs (after MakeGamePlayAssets, whose colour shader the
    // model draws with).
    [[nodiscard]] bool MakeGamePlayerAssets(const MakeBuiltObject& make, GameSharedFile& shared, GameAssetSet& assets, std::string& error);

    void AddGamePlayerParts(GameSceneDescription& scene, const GameAssetSet& assets);
}
