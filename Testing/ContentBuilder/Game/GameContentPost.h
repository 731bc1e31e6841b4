#pragma once
// The camera looks in the game bundle: the post-processing stack's and the camera effects' shaders,
// the "GameLook" profile (bloom at threshold 0.9, neutral tonemapping, vignette, chromatic
// aberration 0.1, dithering, FXAA, motion blur on with shutter 0) and a generated 256 x 16 lookup
// strip. Each level camera carries a PostProcessingBehaviour, a CameraFxControl with the two looks
// ("AltLook" shares the profile and turns the camera's RetroPixelEffect on), the retro effect and a
// ColorLookupEffect, both off. "PostTest" (--play-test PostTest): a grey frame with a white square
// under "GameLook".
#include <string>
#include <vector>

#include "Testing/ContentBuilder/Game/GameBundleParts.h"
#include "Testing/ContentBuilder/Game/GameScene.h"

namespace contentbuilder
{
    inline constexpr const char* kGameLookPreset = "GameLook";
    inline constexpr const char* kAltLookPreset = "AltLook";
    inline constexpr const char* kPostTestScene = "PostTest";
    // The camera scripts the level cameras carry (script assets of the shared file).
    inline constexpr const char* kGamePostScripts[] = {"PostProcessingBehaviour", "PostProcessingProfile", "CameraFxControl",
                                                       "ColorLookupEffect", "RetroPixelEffect"};

    // The shaders, the profile and the strip into the shared file (after the scripts).
    [[nodiscard]] bool MakeGamePostAssets(const MakeBuiltObject& make, GameSharedFile& shared, GameAssetSet& assets, std::string& error);
    // The stack's and the palette shaders, which the scripts find by name (the bundle's shader name table).
    std::vector<ShaderAssetDescription> GamePostMapperShaders();
    // The camera's post-processing, looks and image effects on the camera object.
    void AddGameCameraLooks(GameSceneObject& camera, const GameAssetSet& assets);
    // "PostTest": the grey frame (the camera's clear colour) with a white square in its middle.
    void DescribePostTestScene(GameSceneDescription& scene, const GameAssetSet& assets);
}
