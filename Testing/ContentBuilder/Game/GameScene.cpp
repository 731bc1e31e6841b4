#include "Testing/ContentBuilder/Game/GameScene.h"

#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Physics/PhysicsComponents.h"
#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasGroup.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshFilter.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderer.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Modules/ParticleSystem/Rendering/ParticleSystemRenderer.h"
#include "Testing/ContentBuilder/ParticleSystemWriter.h"
#include "Testing/ContentBuilder/SkinnedMeshRendererWriter.h"
#include "Testing/ContentBuilder/Game/GameUIBuilder.h"
#include "Testing/SerializedWriter/SerializedFileWriter.h"

namespace contentbuilder
{
    // A negative parent index marks a root. The names come out in description order, and two roots
    // with the same name are both listed.
    std::vector<std::string> GameSceneDescription::RootNames() const
    {
        std::vector<std::string> names;
        for (const GameSceneObject& object : objects)
            if (object.parent < 0)
                names.push_back(object.name);
        return names;
    }

    // The returned index is what a later object stores as its parent. If the first call returns 0,
    // a child added next with parent 0 gets index 1 itself.
    int GameSceneDescription::Add(GameSceneObject object)
    {
        objects.push_back(std::move(object));
        return int(objects.size()) - 1;
    }

    namespace
    {
        // The renderer's material slots, each the material's instance id (0 for none).
        void GameSetMaterials(Renderer& renderer, const std::vector<Material*>& materials)
        {
            // The slot count is set first so that the indices assigned below lie within it. A null
            // material keeps its slot, so the ones after it don't shift: A, null, B gives three
            // slots, with id 0 in the middle one. An empty list gives no slots.
            renderer.SetMaterialCount(int(materials.size()));
            for (size_t i = 0; i < materials.size(); ++i)
                renderer.SetMaterial(int(i), materials[i] != nullptr ? materials[i]->GetInstanceID() : 0);
        }

        // The skinned renderers made so far, by their stand-in's instance id, with their stored layout.
        struct GameSkinRecord
        {
            StoredSkinnedMeshRenderer stored;
            TypeTree tree;
        };
        // The map is a function static, created on first use and kept until the process ends, so a
        // record made while building is still there when the scene is written. The map owns its
        // records.
        std::map<int32_t, std::unique_ptr<GameSkinRecord>>& GameSkinRecords()
        {
            static std::map<int32_t, std::unique_ptr<GameSkinRecord>> s_Records;
            return s_Records;
        }

        // Attaches a mesh renderer that carries the materials and files the skin's remaining data
        // under its instance id. The skin's mesh must not be null here, since its id is read
        // without a check; the caller tests that before calling.
        bool AddGameSkin(const MakeBuiltObject& make, const GameSkin& skin, GameObject& go, std::string& error)
        {
            // Stands for the skinned renderer in the renderer's fields.
            MeshRenderer* standIn = static_cast<MeshRenderer*>(make(TYPEOF(MeshRenderer)));
            if (standIn == nullptr)
            {
                error = "the mesh renderer class is not registered";
                return false;
            }
            standIn->Reset();
            standIn->ResetWithContext();
            GameSetMaterials(*standIn, skin.materials);
            go.AddComponentInternal(standIn);
            auto record = std::make_unique<GameSkinRecord>();
            record->stored.renderer = standIn;
            record->stored.meshID = skin.mesh->GetInstanceID();
            for (int axis = 0; axis < 3; ++axis)
            {
                record->stored.aabbCenter[axis] = skin.boundsCentre[axis];
                record->stored.aabbExtent[axis] = skin.boundsExtent[axis];
            }
            // The bounds were just copied from the description, so they are marked as up to date
            // rather than waiting to be recalculated.
            record->stored.dirtyAABB = false;
            // Generated once the stored fields are filled in, and kept beside them because the
            // writer is handed both together.
            GenerateSkinnedMeshRendererTypeTree(record->stored, record->tree);
            GameSkinRecords()[standIn->GetInstanceID()] = std::move(record);
            return true;
        }

        // The particle systems made so far, by their stand-in's instance id, with their stored layout.
        struct GameParticleRecord
        {
            std::unique_ptr<StoredParticleSystem> system;
            TypeTree tree;
        };
        std::map<int32_t, std::unique_ptr<GameParticleRecord>>& GameParticleRecords()
        {
            static std::map<int32_t, std::unique_ptr<GameParticleRecord>> s_Records;
            return s_Records;
        }

        bool AddGameParticles(const MakeBuiltObject& make, const GameParticles& particles, GameObject& go, std::string& error)
        {
            // Stands for the particle system on the game object.
            Component* standIn = static_cast<Component*>(make(TYPEOF(Component)));
            auto* renderer = static_cast<ParticleSystemRenderer*>(make(TYPEOF(ParticleSystemRenderer)));
            if (standIn == nullptr || renderer == nullptr)
            {
                error = "the particle classes are not registered";
                return false;
            }
            renderer->ResetWithContext();
            GameSetMaterials(*renderer, particles.materials);
            go.AddComponentInternal(standIn);
            go.AddComponentInternal(renderer);
            auto record = std::make_unique<GameParticleRecord>();
            record->system = std::make_unique<StoredParticleSystem>(*standIn);
            // The callback fills in the system before its type tree is generated, so the tree is
            // made from the configured state. The callback is not tested here; the caller enters
            // only when one is set.
            particles.configure(*record->system);
            record->system->GenerateTypeTree(record->tree);
            GameParticleRecords()[standIn->GetInstanceID()] = std::move(record);
            return true;
        }

        // Adds the components the description asks for, in a fixed order that later decides their
        // order in the file. Scripts come last, so the built-in components are already on the
        // object when a script's field callback runs. A failure returns at once and leaves the
        // parts added so far attached.
        bool AddGameObjectParts(const MakeBuiltObject& make, const GameSceneObject& object, GameObject& go, std::string& error)
        {
            if (object.camera)
            {
                Camera* camera = static_cast<Camera*>(make(TYPEOF(Camera)));
                AudioListener* listener = static_cast<AudioListener*>(make(TYPEOF(AudioListener)));
                if (camera == nullptr || listener == nullptr)
                {
                    error = "the camera classes are not registered";
                    return false;
                }
                camera->Reset();
                camera->SetClearFlags(object.cameraSkybox ? kCameraClearSkybox : kCameraClearSolidColor);
                camera->SetBackgroundColor(object.cameraColour);
                camera->SetAllowHDR(false);
                camera->SetAllowMSAA(false);
                // The image effects' source follows the player's dynamic resolution; a camera
                // without effects draws straight to the screen at its full size.
                camera->SetAllowDynamicResolution(true);
                camera->SetRenderingPath(1);
                go.AddComponentInternal(camera);
                listener->Reset();
                listener->SetEnabledFlagInternal(true);
                go.AddComponentInternal(listener);
                // The caller applies the description's own tag before coming here, so on a camera
                // object this tag replaces it.
                go.SetTag(kMainCameraTag);
            }
            if (object.light)
            {
                Light* light = static_cast<Light*>(make(TYPEOF(Light)));
                if (light == nullptr)
                {
                    error = "the light class is not registered";
                    return false;
                }
                light->Reset();
                light->GetSharedLightData()->m_Type = kLightDirectional;
                light->GetSharedLightData()->m_Shadows.m_Type = object.lightShadows;
                light->GetSharedLightData()->m_Shadows.m_Strength = object.lightShadowStrength;
                light->SetEnabledFlagInternal(true);
                go.AddComponentInternal(light);
            }
            // The object's material list is used for this renderer alone; skins and particles
            // carry their own lists. Without a mesh, neither the filter nor the renderer is made.
            if (object.mesh != nullptr)
            {
                MeshFilter* filter = static_cast<MeshFilter*>(make(TYPEOF(MeshFilter)));
                MeshRenderer* renderer = static_cast<MeshRenderer*>(make(TYPEOF(MeshRenderer)));
                if (filter == nullptr || renderer == nullptr)
                {
                    error = "the mesh renderer classes are not registered";
                    return false;
                }
                filter->Reset();
                filter->SetSharedMesh(object.mesh->GetInstanceID());
                go.AddComponentInternal(filter);
                renderer->Reset();
                renderer->ResetWithContext();
                GameSetMaterials(*renderer, object.materials);
                go.AddComponentInternal(renderer);
            }
            if (object.skin.mesh != nullptr && !AddGameSkin(make, object.skin, go, error))
                return false;
            if (object.particles.configure && !AddGameParticles(make, object.particles, go, error))
                return false;
            for (const GameCollider& shape : object.colliders)
            {
                // Two shapes are handled: a box uses the size, and whatever is not a box becomes a
                // sphere and uses the radius. Centre and trigger apply to both.
                if (shape.shape == GameCollider::kBox)
                {
                    BoxCollider* box = static_cast<BoxCollider*>(make(TYPEOF(BoxCollider)));
                    if (box == nullptr)
                    {
                        error = "the box collider class is not registered";
                        return false;
                    }
                    box->Reset();
                    box->SetSize(shape.size);
                    box->SetCenter(shape.center);
                    box->SetIsTrigger(shape.trigger);
                    go.AddComponentInternal(box);
                }
                else
                {
                    SphereCollider* sphere = static_cast<SphereCollider*>(make(TYPEOF(SphereCollider)));
                    if (sphere == nullptr)
                    {
                        error = "the sphere collider class is not registered";
                        return false;
                    }
                    sphere->Reset();
                    sphere->SetRadius(shape.radius);
                    sphere->SetCenter(shape.center);
                    sphere->SetIsTrigger(shape.trigger);
                    go.AddComponentInternal(sphere);
                }
            }
            if (object.audioClip != nullptr)
            {
                AudioSource* source = static_cast<AudioSource*>(make(TYPEOF(AudioSource)));
                if (source == nullptr)
                {
                    error = "the audio source class is not registered";
                    return false;
                }
                source->Reset();
                source->SetAudioClip(object.audioClip);
                // The clip is assigned but does not start by itself when the object wakes;
                // something has to play it.
                source->m_PlayOnAwake = false;
                source->SetEnabledFlagInternal(true);
                go.AddComponentInternal(source);
            }
            if (object.canvasRenderer || object.overlayCanvas)
            {
                // Each class is requested just when its flag is set, so a null pointer can mean
                // either not wanted or not available.
                UI::CanvasRenderer* renderer =
                    object.canvasRenderer ? static_cast<UI::CanvasRenderer*>(make(UI::CanvasRenderer::GetClassTypeRecord())) : nullptr;
                UI::Canvas* canvas = object.overlayCanvas ? static_cast<UI::Canvas*>(make(UI::Canvas::GetClassTypeRecord())) : nullptr;
                // Pairing each flag with its pointer tells the two meanings of null apart: a
                // missing canvas is an error when overlayCanvas is set and normal otherwise. Both
                // are checked before either is attached.
                if ((object.canvasRenderer && renderer == nullptr) || (object.overlayCanvas && canvas == nullptr))
                {
                    error = "the canvas classes are not registered";
                    return false;
                }
                if (canvas != nullptr)
                {
                    canvas->Reset();
                    canvas->SetRenderMode(UI::kRenderModeScreenSpaceOverlay);
                    canvas->SetScaleFactor(1.0f);
                    // Zero leaves the sorting order as Reset left it.
                    if (object.canvasSortingOrder != 0)
                        canvas->SetSortingOrder(object.canvasSortingOrder);
                    canvas->SetEnabledFlagInternal(true);
                    go.AddComponentInternal(canvas);
                }
                if (renderer != nullptr)
                {
                    renderer->Reset();
                    go.AddComponentInternal(renderer);
                }
            }
            if (object.canvasGroup)
            {
                auto* group = static_cast<UI::CanvasGroup*>(make(UI::CanvasGroup::GetClassTypeRecord()));
                if (group == nullptr)
                {
                    error = "the canvas group class is not registered";
                    return false;
                }
                group->Reset();
                group->SetEnabledFlagInternal(true);
                go.AddComponentInternal(group);
            }
            for (const GameScript& script : object.scripts)
            {
                MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(make(TYPEOF(MonoBehaviour)));
                if (behaviour == nullptr || script.script == nullptr)
                {
                    error = "a script component of " + object.name + " has no script, or the class is not registered";
                    return false;
                }
                behaviour->Reset();
                // The script has to be set before the instance is asked for below, since the
                // script decides which managed class the behaviour has.
                behaviour->SetScript(script.script->GetInstanceID());
                behaviour->SetEnabledFlagInternal(true);
                go.AddComponentInternal(behaviour);
                // Fields are filled in on the live managed instance. A script without a callback,
                // or a behaviour that has no instance, is still attached and is not treated as an
                // error.
                if (script.fields && behaviour->GetInstance() != nullptr)
                    script.fields(*behaviour);
            }
            return true;
        }
    }

    // Element i of the result is built from element i of the description, and the parent lookup
    // and both callback passes rely on that. When an object fails in the first pass, the result
    // holds just the objects completed before it.
    bool MakeGameSceneObjects(const MakeBuiltObject& make, const GameSceneDescription& description, GameSceneObjects& made, std::string& error)
    {
        // Emptied first because the parent check below measures against this list's size;
        // leftovers from an earlier scene would shift the indices.
        made.gameObjects.clear();
        // Runs parallel to the made game objects, so a parent index finds its transform directly.
        std::vector<Transform*> transforms;
        for (const GameSceneObject& object : description.objects)
        {
            // Parents must come earlier in the list. The object at index 2 may name 0 or 1, while
            // 2 (itself) or anything higher is refused. Negative values pass as roots.
            if (object.parent >= int(made.gameObjects.size()))
            {
                error = "the parent of " + object.name + " in " + description.name + " does not come before it";
                return false;
            }
            GameObject* go = static_cast<GameObject*>(make(TYPEOF(GameObject)));
            // Either flag gives a rect transform. They differ in where the layout comes from: rect
            // uses rectPlace, and only when rectPlaced is set, while isRect uses uiRect.
            Transform* transform = static_cast<Transform*>(make(object.rect || object.isRect ? TYPEOF(RectTransform) : TYPEOF(Transform)));
            if (go == nullptr || transform == nullptr)
            {
                error = "the game object classes are not registered";
                return false;
            }
            go->SetName(object.name.c_str());
            transform->Reset();
            transform->SetSerializedLocalValues(object.position, object.rotation, object.scale);
            // A rect that is not placed keeps the layout it has after Reset and does not get the
            // UI layer here.
            if (object.rect && object.rectPlaced)
            {
                auto* rect = static_cast<RectTransform*>(transform);
                rect->SetAnchorMin(object.rectPlace.anchorMin);
                rect->SetAnchorMax(object.rectPlace.anchorMax);
                rect->SetPivot(object.rectPlace.pivot);
                rect->SetSizeDelta(object.rectPlace.size);
                rect->SetAnchoredPosition(object.rectPlace.position);
                go->SetLayer(5);  // "UI"
            }
            // The transform is attached before anything else, which makes it the object's first
            // component and the first one written after the object.
            go->AddComponentInternal(transform);
            // Runs after the block above, so if an object has both kinds of placement, these
            // values are the ones that stay.
            if (object.isRect)
            {
                auto* rect = static_cast<RectTransform*>(transform);
                rect->SetAnchorMin(object.uiRect.anchorMin);
                rect->SetAnchorMax(object.uiRect.anchorMax);
                rect->SetPivot(object.uiRect.pivot);
                rect->SetSizeDelta(object.uiRect.size);
                rect->SetAnchoredPosition(object.uiRect.position);
                go->SetLayer(5);  // "UI"
                if (object.uiRect.draws)
                {
                    auto* renderer = static_cast<UI::CanvasRenderer*>(make(UI::CanvasRenderer::GetClassTypeRecord()));
                    if (renderer == nullptr)
                    {
                        error = "the canvas renderer class is not registered";
                        return false;
                    }
                    renderer->Reset();
                    go->AddComponentInternal(renderer);
                }
            }
            // The link is recorded on both sides: the child gets its parent, and the parent's
            // child list gets the child. Siblings therefore keep the order they have in the
            // description.
            if (object.parent >= 0)
            {
                Transform* parent = transforms[size_t(object.parent)];
                transform->SetParentInternal(parent);
                parent->GetChildrenInternal().push_back(transform);
            }
            if (object.tag != 0)
                go->SetTag(object.tag);
            // Zero means no choice was made, so a rect object keeps layer 5 from above. Any other
            // value overrides it.
            if (object.layer != 0)
                go->SetLayer(uint32_t(object.layer));
            if (!AddGameObjectParts(make, object, *go, error))
                return false;
            go->SetActiveFlagInternal(object.active);
            // Added after all the parts succeeded, together with the transform below, so the two
            // lists stay the same length.
            made.gameObjects.push_back(go);
            transforms.push_back(transform);
        }
        // Finish callbacks receive the maker and their own object, so they can still add
        // components; AddKinematicBody has a matching signature.
        for (size_t i = 0; i < description.objects.size(); ++i)
            if (description.objects[i].finish && !description.objects[i].finish(make, *made.gameObjects[i], error))
                return false;
        // Link callbacks receive the whole scene and start after the last finish callback, so one
        // object can refer to any other, whatever their order, and to components added while
        // finishing.
        for (size_t i = 0; i < description.objects.size(); ++i)
            if (description.objects[i].link && !description.objects[i].link(made, *made.gameObjects[i], error))
                return false;
        // Every control shows its selection in the game's colours, whatever screen made it.
        GiveGameSelectionColours(made);
        return true;
    }

    // Compares the full name and returns the first match in description order, so with duplicate
    // names the earliest object is found. An unknown name gives null.
    GameObject* GameSceneObjects::Named(const std::string& name) const
    {
        for (GameObject* go : gameObjects)
            if (name == go->GetName())
                return go;
        return nullptr;
    }

    void AddGameSceneComponent(serializedwriter::SerializedFileWriter& file, Object& component, int64_t localID)
    {
        const auto found = GameSkinRecords().find(component.GetInstanceID());
        const auto particles = GameParticleRecords().find(component.GetInstanceID());
        if (found != GameSkinRecords().end())
            AddSkinnedMeshRenderer(file, localID, found->second->stored, found->second->tree);
        else if (particles != GameParticleRecords().end())
            particles->second->system->AddTo(file, localID, particles->second->tree);
        else
            file.AddObject(component, localID);
    }

    // Numbers each object and then its components consecutively. Starting at 10, an object with
    // three components takes 10 to 13 and the next object takes 14. The counter is passed by
    // reference, so on return it holds the next unused id.
    void AddGameSceneObjects(serializedwriter::SerializedFileWriter& file, const GameSceneObjects& made, int64_t& localID)
    {
        for (GameObject* go : made.gameObjects)
        {
            file.AddObject(*go, localID++);
            for (size_t i = 0; i < go->GetComponentCount(); ++i)
                AddGameSceneComponent(file, *go->GetComponentPtrAtIndex(i), localID++);
        }
    }

    // Finds the managed instance of a script by its exact class name; an instance of a derived
    // class does not match its base's name. The first match in component order is returned, or
    // null if there is none.
    managed::Object* GameScriptInstanceOn(GameObject* go, const char* className)
    {
        // Accepting null lets the result of a lookup such as Named be passed straight in.
        if (go == nullptr)
            return nullptr;
        for (size_t i = 0; i < go->GetComponentCount(); ++i)
            if (MonoBehaviour::IsObjectMonoBehaviour(go->GetComponentPtrAtIndex(i)))
            {
                managed::Object* instance = static_cast<MonoBehaviour*>(go->GetComponentPtrAtIndex(i))->GetInstance();
                // Behaviours without an instance are skipped, because the class is read from the
                // instance.
                if (instance != nullptr && std::strcmp(managed::ClassGetName(managed::ObjectGetClass(instance)), className) == 0)
                    return instance;
            }
        return nullptr;
    }

    // A kinematic body is moved through its transform rather than by forces, which lets colliders
    // move as part of the physics scene without falling or being pushed.
    bool AddKinematicBody(const MakeBuiltObject& make, GameObject& made, std::string& error)
    {
        auto* body = static_cast<Rigidbody*>(make(TYPEOF(Rigidbody)));
        if (body == nullptr)
        {
            error = "the rigid body class is not registered";
            return false;
        }
        body->Reset();
        body->SetIsKinematic(true);
        body->SetUseGravity(false);
        made.AddComponentInternal(body);
        return true;
    }
}
