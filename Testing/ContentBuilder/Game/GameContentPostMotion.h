#pragma once
// The "PostMotion" play-test scene (--play-test PostMotion): a camera at (0, 0, -10) over black whose
// post-processing profile ("PostMotionProfile") enables only motion blur, with shutter angle 0 and
// frame blending 0.5, and a 2 x 2 white square that a BackAndForthMover carries up from (0, -3.5, 0)
// to (0, 3.5, 0) and back in 2.4 s a leg, so the picture shows a fading trail behind it.
#include <string>

#include "Testing/ContentBuilder/Game/GameBundleParts.h"

namespace contentbuilder
{
    inline constexpr const char* kPostMotionScene = "PostMotion";
    inline constexpr float kPostMotionLegSeconds = 2.4f;
    inline constexpr float kPostMotionReach = 3.5f;
    inline constexpr float kPostMotionFrameBlending = 0.5f;
    // The bundle's largest frame step in game time.
    inline constexpr float kPostMotionMaximumDeltaTime = 1.0f / 30.0f;

    // The square's white material and the profile asset (after the camera looks' assets).
    [[nodiscard]] bool MakeGamePostMotionAssets(const MakeBuiltObject& make, GameSharedFile& shared, GameAssetSet& assets, std::string& error);
    void DescribePostMotionScene(GameSceneDescription& scene, const GameAssetSet& assets);
}
