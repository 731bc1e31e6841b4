#pragma once
// Writes the game's bundle: the sample bundle's managers, scripts and default resources around the
// game's own content: its eight scenes in the order the game loads them (GameNames.h), their shared
// assets (meshes, textures, materials, the world and title shaders, the sound clips and their bank,
// the prefabs of the registry's four lists), the tag and layers, player settings for a 750 x 1334
// portrait screen, three quality levels and the shipped definitions document in the streaming-assets
// folder ("Data/Raw/definitions.json"). The object model must be started before it is written.
#include <cstdint>
#include <string>
#include <vector>

namespace contentbuilder
{
    struct GameBundleOptions
    {
        // A class of the player's test scripts (PlayerTests.<class>) on a "Driver" root of the first
        // scene, which the driver keeps across loads; empty: none.
        std::string driverClass;
        // The build settings' debug-build switch on.
        bool development = false;
        // The web base of the cloud save's version and definitions addresses; empty: none.
        std::string webBase;
        // A play-test scene (GameContentPlay.h) first in the build settings, carrying the driver;
        // empty: none.
        std::string playTestScene;
    };

    // A test bundle (a play-test scene or a driver): it carries the player tests' own content.
    bool GameBundleIsTestBundle(const GameBundleOptions& options);

    // The scene's path in the build settings.
    std::string GameScenePath(const char* sceneName);
    // The game's shared assets file (every scene's meshes, materials, clips and prefabs) and the
    // bank the clips' samples lie in.
    inline constexpr const char* kGameSharedAssets = "sharedassets0.assets";
    inline constexpr const char* kGameSoundResource = "sharedassets0.resource";
    // The level scenes' sun (degrees): shining down ahead of the runner and towards -x, so that the
    // runner's shadow falls on the track to its left; hard shadows at kLevelSunShadowStrength.
    inline constexpr float kLevelSunPitch = 50.0f;
    inline constexpr float kLevelSunYaw = -30.0f;
    inline constexpr float kLevelSunShadowStrength = 0.6f;
    // The lobby's camera and the stage figure's place and scale (the menu scene), so that tests find
    // the figure: on the stage's left, left of the play button and below the level's texts.
    inline constexpr float kLobbyCameraPosition[3] = {0.0f, 1.5f, -6.0f};
    inline constexpr float kLobbyFigurePosition[3] = {-1.35f, -0.4f, 0.0f};
    inline constexpr float kLobbyFigureScale = 0.75f;
    // The sensitivity of the input settings' two mouse-movement axes (the engine's default is 0.1).
    inline constexpr float kGameMouseAxisSensitivity = 0.25f;
    // The title's texture in the shared assets (the launch scene's picture).
    inline constexpr const char* kGameTitleTextureName = "TitleTexture";

    // The prefabs of the registry's four lists: the list, the name callers look it up by, and the
    // name of the prefab's root game object in the shared assets.
    struct GamePrefabEntry
    {
        enum List
        {
            kCharacters,
            kWeapons,
            kAttachments,
            kDisplayModels,
        };
        List list;
        std::string name;
        std::string objectName;
    };
    std::vector<GamePrefabEntry> GamePrefabEntries();

    // Writes the bundle into folder (created when missing); false with the reason in error.
    [[nodiscard]] bool WriteGameBundle(const std::string& folder, const GameBundleOptions& options, std::string& error);
}
