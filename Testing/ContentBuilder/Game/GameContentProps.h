#pragma once
// The pick-ups', the contact hazard's and the roadside's own models: meshes made from code (a
// cross, a gem, a star, a cartridge, a heart, a spiked mine and a pine), the pick-ups and the mine
// in their own flat colours. A pick-up's model turns about the upright axis as it waits on the
// track, carried by the game's EulerRotator.
#include <string>
#include <vector>

#include "Testing/ContentBuilder/Game/GameAssets.h"
#include "Testing/ContentBuilder/Game/GameScene.h"

class Object;

namespace contentbuilder
{
    class GameSharedFile;
    struct GameAssetSet;

    // A waiting pick-up's turn, degrees per second about the world's upright axis.
    inline constexpr float kPickupSpinDegreesPerSecond = 120.0f;
    // The roadside trees' mesh (its base at the origin, 0.8 high and 1 across before its object's scale).
    inline constexpr const char* kGameRoadsideMesh = "RoadsidePine";

    // The models' meshes in the shared file, and in the asset set by name.
    [[nodiscard]] bool MakeGamePropAssets(const MakeBuiltObject& make, GameSharedFile& shared, GameAssetSet& assets, std::string& error);
    const std::vector<Object*>& GamePropPreloadObjects();

    // The turning model of the pick-up prefab of that name ("HealthPickup", "ChargePickup",
    // "EffectPickup", "AmmoPickup", "ExtraLifePickup"), a child of parent named "Model", in the
    // pick-up's colour material ("<name>Colour", made with the track's assets).
    GameSceneObject GamePickupModel(const GameAssetSet& assets, const std::string& pickup, int parent);
    // The same model and turn on an object of the prefab's own (the charge pick-up's visual).
    void SetGamePickupModel(GameSceneObject& object, const GameAssetSet& assets, const std::string& pickup);
    // The contact hazard's spiked mine on its object.
    void SetGameHazardModel(GameSceneObject& object, const GameAssetSet& assets);
}
