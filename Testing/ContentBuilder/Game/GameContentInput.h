#pragma once
// The game bundle's input content: the "InputHub" root every level scene carries (the scene's one
// input hub; its scheme is chosen when the scene starts) and the "PlayTest" play-test scene. The input manager's default axes already
// hold the mouse scheme's "Mouse X" and "Mouse Y".
#include "Testing/ContentBuilder/Game/GameBundleParts.h"
#include "Testing/ContentBuilder/Game/GameScene.h"

namespace contentbuilder
{
    inline constexpr const char* kGameInputHubObject = "InputHub";
    // The hub's script class in the game's assembly.
    inline constexpr const char* kGameInputHubClass = "InputHub";

    // Adds the "InputHub" root with the hub's script.
    void AddGameInputHub(GameSceneDescription& scene, const GameScript& hub);

    // "PlayTest" (--play-test PlayTest): a level scene as the bundle makes them, so a run starts
    // in it with the input hub and no HUD.
    void DescribeInputPlayTestScene(GameSceneDescription& scene, const GameAssetSet& assets);
}
