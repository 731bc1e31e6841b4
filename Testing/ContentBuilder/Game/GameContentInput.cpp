/*
 * Adds the input hub as a root object carrying one script, and composes the play-test scene from a
 * complete level scene plus the damage parts laid over it.
 */
#include "Testing/ContentBuilder/Game/GameContentInput.h"

#include "Testing/ContentBuilder/Game/GameContentDamage.h"

namespace contentbuilder
{
    void AddGameInputHub(GameSceneDescription& scene, const GameScript& hub)
    {
        GameSceneObject object;
        object.name = kGameInputHubObject;
        object.scripts.push_back(hub);
        scene.Add(object);
    }

    void DescribeInputPlayTestScene(GameSceneDescription& scene, const GameAssetSet& assets)
    {
        DescribeGameLevelScene(scene, assets);
        AddGameDamagePlayTestParts(scene, assets);
    }
}
