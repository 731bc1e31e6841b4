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

#include "Testing/ContentBuilder/ContentBuilder.h"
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
    // The names among them that load before the first scene: those of an effect first drawn in the
    // middle of a run (motion blur's frame blending, which starts at speed).
    std::vector<std::string> GameAlwaysIncludedPostShaders();
    // Dithering's 64 noise textures (64 x 64, a fixed seed) under their resource paths.
    std::vector<SampleOptions::TextureResource> GamePostNoiseTextures();
    // The camera's post-processing, looks and image effects on the camera object (the stack enabled
    // or not).
    void AddGameCameraLooks(GameSceneObject& camera, const GameAssetSet& assets, bool stackOn);
    // A level camera's: the stack enabled unless SetGameLevelLooksOn(false). Play-test bundles and
    // bundles with a driver, whose drivers count frames at the game's frame rate, keep the level
    // cameras' stack off; "PostTest" and the game's own bundle show the look.
    void AddGameLevelCameraLooks(GameSceneObject& camera, const GameAssetSet& assets);
    void SetGameLevelLooksOn(bool on);
    // "PostTest": the grey frame (the camera's clear colour) with a white square in its middle.
    void DescribePostTestScene(GameSceneDescription& scene, const GameAssetSet& assets);
}
