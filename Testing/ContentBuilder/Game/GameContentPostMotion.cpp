/*
 * Builds the assets and then the objects of the motion blur scene. MakeGamePostMotionAssets has to
 * run first: it makes the white material, which the description looks up by name, and the profile,
 * which it leaves in a file-level pointer. DescribePostMotionScene only fills in descriptions; the
 * callbacks it stores run later on the built objects, to put the profile on the camera's behaviour
 * and the two end points on the mover.
 */
#include "Testing/ContentBuilder/Game/GameContentPostMotion.h"

#include "GameScripts/Effects/Post/PostProcessingBehaviour.h"
#include "GameScripts/Effects/Post/PostProcessingModels.h"
#include "GameScripts/Game/Core/Movers.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Testing/ContentBuilder/Game/GameContentPlay.h"

namespace contentbuilder
{
    namespace
    {
        namespace ve = VeltoEngine;
        namespace pp = PostProcessing;
        constexpr const char* kWhiteMaterial = "PostMotionWhite";

        // Set by MakeGamePostMotionAssets and read when the camera's finish callback runs; while
        // it is null the behaviour is left without a profile.
        MonoBehaviour* g_PostMotionProfile = nullptr;

        // The transform as the scripts see it. A missing object gives null, so an end point that
        // was not built leaves the mover's reference unset.
        ve::Transform* PostMotionTransform(GameObject* object)
        {
            if (object == nullptr)
                return nullptr;
            return ve::GameObject_get_transform(reinterpret_cast<ve::GameObject*>(GetOrCreateScriptingWrapper(object)));
        }

        // The first script instance on the object whose own class has exactly this name, or null;
        // a base class's name does not match. The cast is unchecked, so className has to name the
        // class that T stands for.
        template <class T>
        T* PostMotionScriptOn(GameObject& go, const char* className)
        {
            for (size_t i = 0; i < go.GetComponentCount(); ++i)
                if (MonoBehaviour::IsObjectMonoBehaviour(go.GetComponentPtrAtIndex(i)))
                {
                    managed::Object* instance = static_cast<MonoBehaviour*>(go.GetComponentPtrAtIndex(i))->GetInstance();
                    if (instance != nullptr && std::string(managed::ClassGetName(managed::ObjectGetClass(instance))) == className)
                        return static_cast<T*>(instance);
                }
            return nullptr;
        }
    }

    bool MakeGamePostMotionAssets(const MakeBuiltObject& make, GameSharedFile& shared, GameAssetSet& assets, std::string& error)
    {
        // The material goes under the name that DescribePostMotionScene later looks up with at(),
        // which throws if it is absent.
        if (MakeGamePlayColourMaterial(make, shared, assets, kWhiteMaterial, TexelColour{255, 255, 255, 255}) == nullptr)
        {
            error = "the material class is not registered";
            return false;
        }
        g_PostMotionProfile = static_cast<MonoBehaviour*>(make(TYPEOF(MonoBehaviour)));
        if (g_PostMotionProfile == nullptr)
        {
            error = "the script component class is not registered";
            return false;
        }
        g_PostMotionProfile->Reset();
        // The script is set before GetInstance is called, because the instance is taken to be a
        // PostProcessingProfile. The script asset must already be in assets, as at() throws
        // otherwise.
        g_PostMotionProfile->SetScript(assets.scripts.at("PostProcessingProfile")->GetInstanceID());
        g_PostMotionProfile->SetName("PostMotionProfile");
        if (auto* profile = static_cast<pp::PostProcessingProfile*>(g_PostMotionProfile->GetInstance()))
        {
            // A null motionBlur is taken as a sign that the constructor has not run. The calls
            // below need the model, so the constructor is run here.
            if (profile->motionBlur == nullptr)
                pp::PostProcessingProfile_ctor(profile);
            pp::PostProcessingModel_set_enabled(profile->motionBlur, true);
            // The settings are read, changed in two fields and written back whole, so the other
            // fields keep their values.
            pp::MotionBlurSettings blur = pp::MotionBlurModel_GetSettings(profile->motionBlur);
            blur.shutterAngle = 0.0f;
            blur.frameBlending = kPostMotionFrameBlending;
            pp::MotionBlurModel_SetSettings(profile->motionBlur, blur);
        }
        shared.Add(*g_PostMotionProfile);
        return true;
    }

    void DescribePostMotionScene(GameSceneDescription& scene, const GameAssetSet& assets)
    {
        GameSceneObject camera;
        camera.name = "Main Camera";
        camera.position = Vector3f(0, 0, -10);
        camera.camera = true;
        camera.cameraColour = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
        camera.scripts.push_back(GameScriptOf(assets, "PostProcessingBehaviour"));
        camera.finish = [](const MakeBuiltObject&, GameObject& go, std::string&) {
            auto* behaviour = PostMotionScriptOn<pp::PostProcessingBehaviour>(go, "PostProcessingBehaviour");
            if (behaviour != nullptr && g_PostMotionProfile != nullptr)
                behaviour->profile = static_cast<pp::PostProcessingProfile*>(g_PostMotionProfile->GetInstance());
            return true;
        };
        scene.Add(camera);
        GameSceneObject pointA;
        pointA.name = "PointA";
        pointA.position = Vector3f(0, -kPostMotionReach, 0);
        scene.Add(pointA);
        GameSceneObject pointB;
        pointB.name = "PointB";
        pointB.position = Vector3f(0, kPostMotionReach, 0);
        scene.Add(pointB);
        GameSceneObject square;
        square.name = "Square";
        square.position = pointA.position;
        square.mesh = assets.meshes.at("Quad");
        square.materials = {assets.materials.at(kWhiteMaterial)};
        GameScript mover = GameScriptOf(assets, "BackAndForthMover");
        mover.fields = [](MonoBehaviour& behaviour) {
            // A leg is 7 units, from y = -3.5 to y = 3.5, so 2.4 s gives a mean speed of about 2.9
            // units a second.
            if (auto* self = static_cast<BackAndForthMover*>(behaviour.GetInstance()))
                self->travelTime = kPostMotionLegSeconds;
        };
        square.scripts.push_back(mover);
        // The end points are separate objects, so they are set here, where built objects can be
        // found by name, and not in the fields callback, which gets only the mover itself.
        square.link = [](const GameSceneObjects& made, GameObject& go, std::string&) {
            if (auto* self = PostMotionScriptOn<BackAndForthMover>(go, "BackAndForthMover"))
            {
                self->pointA = PostMotionTransform(made.Named("PointA"));
                self->pointB = PostMotionTransform(made.Named("PointB"));
            }
            return true;
        };
        scene.Add(square);
    }
}
