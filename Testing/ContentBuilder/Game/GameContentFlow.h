#pragma once
// The run flow's part of the game bundle: the level scenes' director ("Director": the tutorial's
// GameDirector, the timed, target and weapon modes with level indexes 0, 1 and 2, mode 0), the
// level-end trigger's contact rule on "LevelEnd", the target mode's registry volume on
// "TargetRegistry", the weapon view's aim guide, the "Services" roots' achievement tracker and the
// menu's shortcuts ("Shortcuts" under "MenuStage"). Its classes are listed in GameBundle.cpp's
// kGameSceneScripts.
#include <vector>

#include "Testing/ContentBuilder/Game/GameBundleParts.h"
#include "Testing/ContentBuilder/Game/GameScene.h"

namespace contentbuilder
{
    // The "Services" root's achievement tracker.
    GameScript GameFlowTrackerScript(const GameAssetSet& assets);
    // The flow's components on the scenes' objects (after every other object was described).
    void AddGameFlowContent(std::vector<GameSceneDescription>& scenes, const GameAssetSet& assets);
}
