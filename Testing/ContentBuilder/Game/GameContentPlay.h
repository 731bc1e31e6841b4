#pragma once
// The play's content in the game bundle: the unlit colour shader every pooled prefab draws through
// (a flat colour of its own, so pictures can be checked by colour), the pooled prefabs, the level
// scenes' "PrefabPool", the play's tags, and the play-test scenes. A play-test scene, named on the
// tool's command line (--play-test <scene>), goes first in the build settings, ahead of the game's
// scenes, and carries the driver when there is one. Each play issue adds its scene with one line in
// the table of GameContentPlay.cpp.
#include <cstdint>
#include <string>
#include <vector>

#include "Testing/ContentBuilder/Game/GameBundleParts.h"
#include "Testing/ContentBuilder/Game/GameScene.h"

class Material;
class TagManager;

namespace contentbuilder
{
    // "Runner/UnlitColour": "_Color" alone, unlit.
    inline constexpr const char* kUnlitColourShaderName = "Runner/UnlitColour";
    ShaderAssetDescription MakeUnlitColourShaderDescription();

    // The flat colours of the pooled prefabs (8-bit RGB, the colour a picture shows).
    inline constexpr TexelColour kExerciseCubeColour = {230, 90, 20, 255};
    inline constexpr TexelColour kNumberPopupColour = {240, 220, 40, 255};
    inline constexpr TexelColour kPickupGlowColour = {60, 220, 230, 255};

    // The shader, the prefabs' colour materials (named after the prefab, "Colour" appended) and the
    // pooled prefabs, into the shared file and the asset set; false with the reason.
    [[nodiscard]] bool MakeGamePlayAssets(const MakeBuiltObject& make, GameSharedFile& shared, GameAssetSet& assets, std::string& error);
    // The pooled prefabs' game objects and components, which every later scene preloads: a scene's
    // pool reads its prefab references while the scene loads, when the shared file's unused assets
    // may already have been unloaded.
    const std::vector<Object*>& GamePlayPreloadObjects();
    // A material of the unlit colour shader in the colour (after MakeGamePlayAssets).
    Material* MakeGamePlayColourMaterial(const MakeBuiltObject& make, GameSharedFile& shared, GameAssetSet& assets, const char* name, TexelColour colour);

    // The play's tags, registered after the game's own.
    void ConfigureGamePlayTags(TagManager& tags);

    // One pooled prefab of a scene's "PrefabPool": its prefab (a root of the asset set's prefabs),
    // key, id, preload count and flags.
    struct GamePooledPrefab
    {
        std::string prefab;
        std::string key;
        int32_t id = 0;
        int32_t preload = 0;
        bool container = false;
        bool growth = false;
        bool deferred = false;
    };
    // A "PrefabPool" root holding the prefabs.
    GameSceneObject MakeGamePrefabPoolObject(const GameAssetSet& assets, const std::vector<GamePooledPrefab>& prefabs);
    // The play's pooled prefabs every level's pool holds (the number popups, the pick-ups' glow, the
    // damage's, the enemies' and the effects'), then the extra ones.
    std::vector<GamePooledPrefab> GameLevelPooledPrefabs(const std::vector<GamePooledPrefab>& extra = {});
    // What the level scenes add: their "PrefabPool" with the play's pooled prefabs.
    void AddGamePlayLevelParts(GameSceneDescription& scene, const GameAssetSet& assets, const std::vector<GamePooledPrefab>& extra = {});

    // The play-test scenes, by name, whether their bundle's test character's main guns fire the
    // laser bolt instead of the player tests' probe shot, and whether its path flier loops its route
    // (MakeGameEnemyAssets).
    struct GamePlayTestScene
    {
        const char* name;
        void (*describe)(GameSceneDescription& scene, const GameAssetSet& assets);
        bool mainGunsFireBolts = false;
        bool pathFlierLoops = false;
    };
    const std::vector<GamePlayTestScene>& GamePlayTestScenes();
    // The scene's entry, null for a name no play test has.
    const GamePlayTestScene* FindGamePlayTestScene(const std::string& name);

    // "PoolExercise": a camera at (0, 0, -10) looking along +z, the pool with "ExerciseCube" (id 2,
    // preload 100, growth on) and the exerciser.
    void DescribePoolExerciseScene(GameSceneDescription& scene, const GameAssetSet& assets);
}
