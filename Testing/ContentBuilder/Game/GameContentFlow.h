#pragma once
// The run flow's part of the game bundle: the level scenes' director ("Director": the tutorial's
// GameDirector, the timed, target and weapon modes with level indexes 0, 1 and 2, mode 0), the
// level-end trigger's contact rule on "LevelEnd", the target mode's registry volume on
// "TargetRegistry", the weapon view's aim guide, the "Services" roots' achievement tracker and the
// menu's shortcuts ("Shortcuts" under "MenuStage"). Once a scene is made, each director points at
// its scene's "EnvironmentA"/"EnvironmentB" with the "WorldA"/"WorldB" materials and gets two linear
// curves (the score multiplier 1 + 0.2 a minute, the difficulty unchanged); the target mode gets its
// boards under "Targets" with their "Rest"/"Open" poses and the "TargetRegistry" volume's registry;
// the weapon mode its "WeaponView" with "ViewStart" and "ViewEnd"; the aim guide its "AimLine" and
// "AimNear" children and the "Player"; the timed and the weapon modes show their time left on the
// "RunClockText" of their scene's "RunClock" canvas. Its classes are listed in GameBundle.cpp's
// kGameSceneScripts.
#include <cstdint>
#include <vector>

#include "Testing/ContentBuilder/Game/GameBundleParts.h"
#include "Testing/ContentBuilder/Game/GameScene.h"

namespace contentbuilder
{
    inline constexpr const char* kRunClockCanvasObject = "RunClock";
    inline constexpr const char* kRunClockTextObject = "RunClockText";
    // The clock's row (its centre, pixels from the bottom) below the HUD's bars, and its size.
    inline constexpr float kRunClockY = 1075;
    inline constexpr int32_t kRunClockSize = 28;
    // The "Services" root's achievement tracker.
    GameScript GameFlowTrackerScript(const GameAssetSet& assets);
    // An inactive child of the launch scene's lasting "Services" root holding one (never woken) copy
    // of each flow component (and of the sound tester, which only the sound test scene carries), so
    // that their script assets stay loaded across scene changes: a scene
    // loaded right after another finds them while the previous scene's unused assets are unloaded.
    void AddGameFlowScriptKeeper(GameSceneDescription& scene, int servicesIndex, const GameAssetSet& assets);
    // The flow's components on the scenes' objects (after every other object was described).
    void AddGameFlowContent(std::vector<GameSceneDescription>& scenes, const GameAssetSet& assets);
}
