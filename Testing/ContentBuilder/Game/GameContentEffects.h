#pragma once
// The game's particle effects, each a pooled prefab whose SpawnedObject hands it back to the level's
// pool once its burst is over: "MuzzleFlash" (a short yellow cone out of a gun's muzzle),
// "HitSparks" (white-hot sparks where a shot strikes), "Explosion" (a swelling ball of fire where an
// enemy or the runner dies), "CollectSparkle" (rising cyan sparks where a pick-up is taken). Every
// shot of the laser bolt draws a red trail of particles behind it as it flies. All are drawn with
// "EffectParticle" (the particle shader: the vertex colour, alpha-blended) and kept small: a few
// dozen particles at most each. The enemies and the runner die with the content's blast clip, the
// runner is hurt with its hit clip and gains with its pick-up clip (GameAssets.h).
#include <cstdint>
#include <string>
#include <vector>

#include "Testing/ContentBuilder/Game/GameBundleParts.h"
#include "Testing/ContentBuilder/Game/GameContentPlay.h"
#include "Testing/ContentBuilder/Game/GameScene.h"

class Object;
class PlayerController;
class PlayerSkin;
namespace managed
{
    class Array;
}

namespace contentbuilder
{
    // The muzzle flash's colours at a particle's birth and death (its alpha falls to 0 over the last
    // 40 % of its life).
    inline constexpr float kMuzzleFlashBirthColour[3] = {0.75f, 0.92f, 1.0f};
    inline constexpr float kMuzzleFlashDeathColour[3] = {0.2f, 0.5f, 1.0f};
    // The muzzle flash comes three times, for the runner's first and second gun and the rest, each with
    // a material of its own, as every effect has: the particle renderers draw each material's
    // systems on their own.
    inline constexpr const char* kGameEffectNames[] = {"MuzzleFlash", "MuzzleFlashB", "MuzzleFlashC", "HitSparks", "Explosion", "CollectSparkle"};
    // Their pool ids, in that order.
    inline constexpr int32_t kGameEffectPoolIds[] = {90, 94, 95, 91, 92, 93};
    // The instances their pool preloads, in that order: the hits' sparks and the enemies' muzzle
    // flashes come many at once in a fight.
    inline constexpr int32_t kGameEffectPreloads[] = {3, 3, 12, 20, 3, 3};
    inline constexpr const char* kBoltTrailObject = "Trail";

    // The particle shader and material and the effect prefabs (after MakeGameScripts).
    [[nodiscard]] bool MakeGameEffectAssets(const MakeBuiltObject& make, GameSharedFile& shared, GameAssetSet& assets, std::string& error);
    // The effects' objects and scripts, which every later scene preloads.
    const std::vector<Object*>& GameEffectPreloadObjects();
    // Their rows of a level scene's pool (keys are the names).
    void AddGameEffectPooledPrefabs(std::vector<GamePooledPrefab>& prefabs);
    // The laser bolt's trail: a particle system on a child of the bolt's root emitting by distance
    // in world space.
    GameSceneObject GameBoltTrail(const GameAssetSet& assets, int parent);
    // Points the made prefabs at the effects (once every prefab exists): every gun's muzzle flash,
    // the laser bolt's impact, the enemies' death and the charge pick-up's collection.
    void WireGameEffects(const GameAssetSet& assets);
    // The player's clips: its death's blast, its hurt blip, its gains' chime, its running hum, its
    // low-health alarm, its overheating guns' whine and the whoosh of a near miss (a level scene's player).
    void WireGamePlayerSounds(const GameAssetSet& assets, PlayerController& player, PlayerSkin& skin);
    // The player's death effect (a level scene's player, once made).
    void WireGamePlayerDeathEffect(const GameAssetSet& assets, managed::Array*& deathEffectPrefabs);
}
