#include "Testing/ContentBuilder/Game/GameContentPostMotion.h"

#include "GameScripts/Game/Core/Movers.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Testing/ContentBuilder/Game/GameContentPlay.h"

namespace contentbuilder
{
    namespace
    {
        namespace ve = VeltoEngine;
        constexpr const char* kWhiteMaterial = "PostMotionWhite";

        ve::Transform* PostMotionTransform(GameObject* object)
        {
            if (object == nullptr)
                return nullptr;
            return ve::GameObject_get_transform(reinterpret_cast<ve::GameObject*>(GetOrCreateScriptingWrapper(object)));
        }
    }

    bool MakeGamePostMotionAssets(const MakeBuiltObject& make, GameSharedFile& shared, GameAssetSet& assets, std::string& error)
    {
        if (MakeGamePlayColourMaterial(make, shared, assets, kWhiteMaterial, TexelColour{255, 255, 255, 255}) == nullptr)
        {
            error = "the material class is not registered";
            return false;
        }
        return true;
    }

    void DescribePostMotionScene(GameSceneDescription& scene, const GameAssetSet& assets)
    {
        GameSceneObject camera;
        camera.name = "Main Camera";
        camera.position = Vector3f(0, 0, -10);
        camera.camera = true;
        camera.cameraColour = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
        scene.Add(camera);
        GameSceneObject pointA;
        pointA.name = "PointA";
        pointA.position = Vector3f(-kPostMotionReach, 0, 0);
        scene.Add(pointA);
        GameSceneObject pointB;
        pointB.name = "PointB";
        pointB.position = Vector3f(kPostMotionReach, 0, 0);
        scene.Add(pointB);
        GameSceneObject square;
        square.name = "Square";
        square.position = pointA.position;
        square.mesh = assets.meshes.at("Quad");
        square.materials = {assets.materials.at(kWhiteMaterial)};
        GameScript mover = GameScriptOf(assets, "BackAndForthMover");
        mover.fields = [](MonoBehaviour& behaviour) { static_cast<BackAndForthMover*>(behaviour.GetInstance())->travelTime = kPostMotionLegSeconds; };
        square.scripts.push_back(mover);
        square.link = [](const GameSceneObjects& made, GameObject& go, std::string& error) {
            MonoBehaviour* behaviour = go.QueryComponent<MonoBehaviour>();
            auto* self = behaviour != nullptr ? static_cast<BackAndForthMover*>(behaviour->GetInstance()) : nullptr;
            if (self == nullptr)
            {
                error = "the square has no mover";
                return false;
            }
            self->pointA = PostMotionTransform(made.Named("PointA"));
            self->pointB = PostMotionTransform(made.Named("PointB"));
            return true;
        };
        scene.Add(square);
    }
}
