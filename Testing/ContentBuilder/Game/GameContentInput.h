#pragma once
// The game bundle's input content: the "InputHub" root every level scene carries (the scene's one
// input hub; its scheme is chosen when the scene starts). The input manager's default axes already
// hold the mouse scheme's "Mouse X" and "Mouse Y".
#include "Testing/ContentBuilder/Game/GameScene.h"

namespace contentbuilder
{
    inline constexpr const char* kGameInputHubObject = "InputHub";
    // The hub's script class in the game's assembly.
    inline constexpr const char* kGameInputHubClass = "InputHub";

    // Adds the "InputHub" root with the hub's script.
    void AddGameInputHub(GameSceneDescription& scene, const GameScript& hub);
}
