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

    void AddGamePlayerParts(GameSceneDescription& scene, const GameAssetSet& assets);
}
