#pragma once
// The "PostMotion" play-test scene (--play-test PostMotion): a camera at (0, 0, -10) over black whose
// post-processing profile ("PostMotionProfile") enables only motion blur, with shutter angle 0 and
// frame blending 0.5, and a 2 x 2 white square that a BackAndForthMover carries between (-1.8, 0, 0)
// and (1.8, 0, 0) in 1.2 s a leg, so the picture shows a fading trail behind it.
#include <string>

#include "Testing/ContentBuilder/Game/GameBundleParts.h"

namespace contentbuilder
{
    inline constexpr const char* kPostMotionScene = "PostMotion";
    inline constexpr float kPostMotionLegSeconds = 1.2f;
    inline constexpr float kPostMotionReach = 1.8f;
    inline constexpr float kPostMotionFrameBlending = 0.5f;

    // The square's white material and the profile asset (after the camera looks' assets).
    [[nodiscard]] bool MakeGamePostMotionAssets(const MakeBuiltObject& make, GameSharedFile& shared, GameAssetSet& assets, std::string& error);
    void DescribePostMotionScene(GameSceneDescription& scene, const GameAssetSet& assets);
}
