#pragma once
// The sound's content in the game bundle: the "PooledSound" prefab (a 3D audio source with its
// PooledSound), the "SoundBoard" under every "Services" root (its "Music" and "Effects" sources on
// children, one music list per track of the names table, the four keyed pools of the prefab).
#include <string>
#include <vector>

#include "Testing/ContentBuilder/Game/GameBundleParts.h"
#include "Testing/ContentBuilder/Game/GameScene.h"

namespace contentbuilder
{
    // The idle sounds of each pool, by key.
    inline constexpr int32_t kSoundPoolSizes[] = {8, 8, 4, 8};

    // The prefab into the shared file and the asset set; false with the reason.
    [[nodiscard]] bool MakeGameSoundAssets(const MakeBuiltObject& make, GameSharedFile& shared, GameAssetSet& assets, std::string& error);
    // The prefab's game object and components, the sound scripts and the clips, which every later
    // scene preloads (the board reads its prefab and clip references while the scene
    // loads, when the shared file's unused assets may already have been unloaded).
    const std::vector<Object*>& GameSoundPreloadObjects();
    // The prefabs' sounds (after every prefab is made): each gun's shot, each damage dealer's impact
    // (a hit, a grenade's and a bomb's blast).
    void WireGameSounds(const GameAssetSet& assets);
    // The "SoundBoard" under the services root at servicesIndex.
    void AddGameSoundBoard(GameSceneDescription& scene, int servicesIndex, const GameAssetSet& assets);
}
