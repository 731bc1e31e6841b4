#include "Testing/ContentBuilder/Game/GameContentTrack.h"

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Play/Pickups/ActiveItems.h"
#include "GameScripts/Play/Pickups/EffectController.h"
#include "GameScripts/Play/Pickups/Pickups.h"
#include "GameScripts/Play/Pool/PlayManaged.h"
#include "GameScripts/Play/Track/SegmentChain.h"
#include "GameScripts/Play/Track/TrackSegment.h"
#include "ManagedApi/CoreModule/AnimationCurve.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/SpriteApi.h"
#include "Modules/Physics/PhysicsComponents.h"
#include "Runtime/2D/SpriteRenderer.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/Core/TypeRegistry.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/ContentBuilder/Game/GameContentDamage.h"
#include "Testing/ContentBuilder/Game/GameContentEnemies.h"
#include "Testing/ContentBuilder/Game/GameContentPlay.h"
#include "Testing/ContentBuilder/Game/GameContentPlayer.h"

namespace contentbuilder
{
    namespace
    {
        namespace ve = VeltoEngine;
        namespace pm = playmanaged;

        ve::Transform* TrackWrapped(Transform* transform)
        {
            if (transform == nullptr)
                return nullptr;
            auto* wrapper = reinterpret_cast<ve::GameObject*>(GetOrCreateScriptingWrapper(&transform->GetGameObject()));
            return ve::GameObject_get_transform(wrapper);
        }
        ve::Transform* TrackWrapped(GameObject* object) { return object != nullptr ? TrackWrapped(object->QueryComponent<Transform>()) : nullptr; }

        Transform* TrackChildNamed(GameObject& parent, const char* name)
        {
            for (Transform* child : parent.QueryComponent<Transform>()->GetChildrenInternal())
                if (std::string(child->GetGameObject().GetName()) == name)
                    return child;
            return nullptr;
        }

        template <class T>
        T* TrackScriptOn(GameObject& object)
        {
            MonoBehaviour* behaviour = object.QueryComponent<MonoBehaviour>();
            return behaviour != nullptr ? static_cast<T*>(behaviour->GetInstance()) : nullptr;
        }

        // A curve of 1 everywhere (its two keys flat).
        ve::AnimationCurve* TrackAlwaysCurve()
        {
            const ve::Keyframe keys[2] = {{0.0f, 1.0f, 0.0f, 0.0f, 0, 0.0f, 0.0f}, {1.0f, 1.0f, 0.0f, 0.0f, 0, 0.0f, 0.0f}};
            return ve::NewAnimationCurve(ve::NewKeyframeArray(keys, 2));
        }

        managed::Array* TrackTransforms(std::initializer_list<ve::Transform*> transforms)
        {
            managed::Array* array = managed::ArrayNew(managed::ClassOf<ve::Transform>(), transforms.size());
            size_t i = 0;
            for (ve::Transform* transform : transforms)
                managed::ArraySetRef(array, i++, transform);
            return array;
        }

        const char* TrackNextKey(size_t segment)
        {
            static const char* const kKeys[] = {"Start", "Straight", "Wall", "Tail"};
            return kKeys[segment];
        }

        GameSceneObject TrackPart(const char* name, int parent, Vector3f position)
        {
            GameSceneObject part;
            part.name = name;
            part.parent = parent;
            part.position = position;
            return part;
        }

        // A segment prefab: its TrackSegment (length 120, its next key, no enemies) and end point;
        // the first holds the health pick-up's weighted spawn point, the wall segment its wall.
        GameSceneDescription TrackSegmentPrefab(const GameAssetSet& assets, size_t index)
        {
            const std::string name = kTrackSegmentNames[index];
            GameSceneDescription prefab;
            prefab.name = name;
            GameSceneObject root;
            root.name = name;
            GameScript script = GameScriptOf(assets, "TrackSegment");
            script.fields = [index](MonoBehaviour& behaviour) {
                auto* segment = static_cast<TrackSegment*>(behaviour.GetInstance());
                segment->length = kTrackSegmentLength;
                segment->nextKey = managed::StringNew(TrackNextKey(index));
                segment->enemySpawning = 0;
            };
            root.scripts.push_back(script);
            GameObject* pickup = assets.prefabs.at("HealthPickup");
            const bool start = index == 0;
            root.finish = [start, pickup](const MakeBuiltObject&, GameObject& made, std::string&) {
                auto* segment = TrackScriptOn<TrackSegment>(made);
                if (segment == nullptr)
                {
                    return true;  // the game's classes are not loaded here: the fields stay unset
                }
                segment->endPoint = TrackWrapped(TrackChildNamed(made, "End"));
                if (start)
                {
                    segment->weightedPrefabs = managed::ArrayNew(managed::ClassOf<WeightedPrefab>(), 1);
                    managed::ArraySetRef(segment->weightedPrefabs, 0, NewWeightedPrefab(TrackWrapped(pickup), 1.0f));
                    segment->weightedPoints = TrackTransforms({TrackWrapped(TrackChildNamed(made, "PickupPoint"))});
                    segment->weightedChanceCurve = TrackAlwaysCurve();
                }
                return true;
            };
            const int rootIndex = prefab.Add(root);
            prefab.Add(TrackPart("End", rootIndex, Vector3f(0, 0, kTrackSegmentLength)));
            if (start)
                prefab.Add(TrackPart("PickupPoint", rootIndex, Vector3f(8.0f, 1.0f, 100.0f)));
            if (name == "TestWall")
            {
                GameSceneObject wall = TrackPart("Wall", rootIndex, Vector3f(0, 2.0f, 60.0f));
                wall.scale = Vector3f(60.0f, 4.0f, 10.0f);
                wall.tag = kFirstUserTag;  // the blocking tag
                wall.mesh = assets.meshes.at("Cube");
                wall.materials = {assets.materials.at("TestWallColour")};
                wall.colliders.push_back({GameCollider::kBox, false, Vector3f(0, 0, 0), Vector3f(1, 1, 1), 0.5f});
                prefab.Add(wall);
            }
            return prefab;
        }

        // The charge pick-up: a trigger sphere carrying the script, its coloured visual as a child, the
        // play's glow as its collect effect (at the pick-up) and as the follower on the player's body.
        GameSceneDescription TrackChargePickupPrefab(const GameAssetSet& assets)
        {
            GameSceneDescription prefab;
            prefab.name = "ChargePickup";
            GameSceneObject root = TrackPart("ChargePickup", -1, Vector3f(0, 0, 0));
            root.scale = Vector3f(2.0f, 2.0f, 2.0f);
            root.colliders.push_back({GameCollider::kSphere, true, Vector3f(0, 0, 0), Vector3f(1, 1, 1), 0.5f});
            GameScript script = GameScriptOf(assets, "ChargePickup");
            script.fields = [](MonoBehaviour& behaviour) { static_cast<ChargePickup*>(behaviour.GetInstance())->scrollWithWorld = true; };
            root.scripts.push_back(script);
            GameObject* glow = assets.prefabs.at("PickupGlow");
            root.finish = [glow](const MakeBuiltObject&, GameObject& made, std::string&) {
                auto* pickup = TrackScriptOn<ChargePickup>(made);
                if (pickup == nullptr)
                {
                    return true;  // the game's classes are not loaded here: the fields stay unset
                }
                pickup->visual = TrackWrapped(TrackChildNamed(made, "Visual"));
                pickup->collectEffectPrefab = TrackWrapped(glow);
                pickup->collectEffectAnchor = TrackWrapped(made.QueryComponent<Transform>());
                pickup->followerPrefab = TrackWrapped(glow);
                return true;
            };
            const int rootIndex = prefab.Add(root);
            GameSceneObject visual = TrackPart("Visual", rootIndex, Vector3f(0, 0, 0));
            visual.mesh = assets.meshes.at("Sphere");
            visual.materials = {assets.materials.at("ChargePickupColour")};
            prefab.Add(visual);
            return prefab;
        }

        // A pick-up's shadow: a flat dark disc under it (kept on the floor by the pick-ups that own one).
        GameSceneObject TrackShadow(const GameAssetSet& assets, int parent)
        {
            GameSceneObject shadow = TrackPart("Shadow", parent, Vector3f(0, -0.5f, 0));
            shadow.scale = Vector3f(1.2f, 0.05f, 1.2f);
            shadow.mesh = assets.meshes.at("Sphere");
            shadow.materials = {assets.materials.at("PickupShadowColour")};
            return shadow;
        }

        // The power-up, ammunition and extra-life pick-ups: a trigger sphere in the pick-up's colour
        // carrying its script (scrolling with the world), over its shadow; the play's glow spawns
        // where it is taken.
        GameSceneDescription TrackColouredPickupPrefab(const GameAssetSet& assets, const char* name, const char* colour)
        {
            GameSceneDescription prefab;
            prefab.name = name;
            GameSceneObject root = TrackPart(name, -1, Vector3f(0, 0, 0));
            root.scale = Vector3f(2.0f, 2.0f, 2.0f);
            root.mesh = assets.meshes.at("Sphere");
            root.materials = {assets.materials.at(colour)};
            root.colliders.push_back({GameCollider::kSphere, true, Vector3f(0, 0, 0), Vector3f(1, 1, 1), 0.5f});
            GameScript script = GameScriptOf(assets, name);
            const std::string kind = name;
            script.fields = [kind](MonoBehaviour& behaviour) {
                auto* spawned = static_cast<SpawnedObject*>(behaviour.GetInstance());
                spawned->scrollWithWorld = true;
                if (kind == "EffectPickup")
                    static_cast<EffectPickup*>(spawned)->effectKey = managed::StringNew(kTrackEffectPickupKey);
            };
            root.scripts.push_back(script);
            GameObject* glow = assets.prefabs.at("PickupGlow");
            root.finish = [kind, glow](const MakeBuiltObject&, GameObject& made, std::string&) {
                MonoBehaviour* behaviour = made.QueryComponent<MonoBehaviour>();
                if (behaviour == nullptr || behaviour->GetInstance() == nullptr)
                {
                    return true;  // the game's classes are not loaded here: the fields stay unset
                }
                ve::Transform* self = TrackWrapped(made.QueryComponent<Transform>());
                ve::Component* shadow = TrackWrapped(TrackChildNamed(made, "Shadow"));
                if (kind == "EffectPickup")
                {
                    auto* pickup = static_cast<EffectPickup*>(behaviour->GetInstance());
                    pickup->pickupEffectPrefab = TrackWrapped(glow);
                    pickup->effectPoint = self;
                }
                else if (kind == "AmmoPickup")
                {
                    auto* pickup = static_cast<AmmoPickup*>(behaviour->GetInstance());
                    pickup->shadow = shadow;
                    pickup->pickupEffectPrefab = TrackWrapped(glow);
                    pickup->effectPoint = self;
                }
                else
                {
                    auto* pickup = static_cast<ExtraLifePickup*>(behaviour->GetInstance());
                    pickup->shadow = shadow;
                    pickup->pickupEffectPrefab = TrackWrapped(glow);
                    pickup->effectPoint = self;
                }
                return true;
            };
            const int rootIndex = prefab.Add(root);
            prefab.Add(TrackShadow(assets, rootIndex));
            return prefab;
        }

        bool TrackAddPrefab(const MakeBuiltObject& make, GameSharedFile& shared, GameAssetSet& assets, std::vector<Object*>& preload,
                            const GameSceneDescription& prefab, std::string& error)
        {
            GameSceneObjects made;
            if (!MakeGameSceneObjects(make, prefab, made, error))
                return false;
            assets.prefabs[prefab.name] = made.gameObjects.front();
            shared.AddPrefab(made);
            for (GameObject* go : made.gameObjects)
            {
                preload.push_back(go);
                for (size_t i = 0; i < go->GetComponentCount(); ++i)
                    preload.push_back(go->GetComponentPtrAtIndex(i));
            }
            return true;
        }

        int TrackObjectIndex(const GameSceneDescription& scene, const char* name)
        {
            for (size_t i = 0; i < scene.objects.size(); ++i)
                if (scene.objects[i].name == name && scene.objects[i].parent < 0)
                    return int(i);
            return -1;
        }

        // The player's hit zone and the kinematic body that carries its trigger contacts.
        void TrackAddHitZone(GameSceneDescription& scene, const GameAssetSet& assets)
        {
            const int player = TrackObjectIndex(scene, kGamePlayerObject);
            if (player < 0)
                return;
            auto previous = scene.objects[size_t(player)].finish;
            scene.objects[size_t(player)].finish = [previous](const MakeBuiltObject& make, GameObject& made, std::string& error) {
                if (previous && !previous(make, made, error))
                    return false;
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
            };
            GameSceneObject zone = TrackPart("HitZone", player, Vector3f(0, 0, 0));
            zone.tag = kPlayerTag;
            zone.colliders.push_back({GameCollider::kBox, true, Vector3f(0, 1.0f, 0), Vector3f(1.6f, 2.0f, 1.6f), 0.5f});
            zone.scripts.push_back(GameScriptOf(assets, "HitZoneRelay"));
            scene.Add(zone);
        }

        // The run's power-up controller with its timer display (three sprites over the player, a
        // three-step ramp of alphas) and the in-play items.
        void TrackAddEffectsAndItems(GameSceneDescription& scene, const GameAssetSet& assets)
        {
            GameSceneObject controller = TrackPart("EffectController", -1, Vector3f(0, 0, 0));
            controller.scripts.push_back(GameScriptOf(assets, "EffectController"));
            controller.finish = [](const MakeBuiltObject&, GameObject& made, std::string&) {
                auto* self = TrackScriptOn<EffectController>(made);
                Transform* timer = TrackChildNamed(made, "EffectTimer");
                if (self == nullptr || timer == nullptr)
                {
                    return true;  // the game's classes are not loaded here: the fields stay unset
                }
                self->timerDisplay = TrackScriptOn<EffectTimerDisplay>(timer->GetGameObject());
                return true;
            };
            const int controllerIndex = scene.Add(controller);
            GameSceneObject timer = TrackPart("EffectTimer", controllerIndex, Vector3f(0, 4.0f, 2.0f));
            timer.scripts.push_back(GameScriptOf(assets, "EffectTimerDisplay"));
            timer.finish = [](const MakeBuiltObject& make, GameObject& made, std::string& error) {
                auto* display = TrackScriptOn<EffectTimerDisplay>(made);
                if (display == nullptr)
                {
                    return true;  // the game's classes are not loaded here: the fields stay unset
                }
                constexpr size_t kSprites = 3;
                display->sprites = managed::ArrayNew(managed::ClassOf<ve::SpriteRenderer>(), kSprites);
                for (size_t i = 0; i < kSprites; ++i)
                {
                    auto* sprite = static_cast<SpriteRenderer*>(make(TYPEOF(SpriteRenderer)));
                    if (sprite == nullptr)
                    {
                        error = "the sprite renderer class is not registered";
                        return false;
                    }
                    sprite->Reset();
                    made.AddComponentInternal(sprite);
                    managed::ArraySetRef(display->sprites, i, reinterpret_cast<ve::SpriteRenderer*>(GetOrCreateScriptingWrapper(sprite)));
                }
                const float alphas[] = {1.0f, 0.6f, 0.3f};
                display->ramp = managed::ArrayNew(managed::ClassOf<ve::Color>(), std::size(alphas));
                for (size_t i = 0; i < std::size(alphas); ++i)
                    display->ramp->Elements<ve::Color>()[i] = ve::Color{1.0f, 1.0f, 1.0f, alphas[i]};
                display->idleColour = ve::Color{1.0f, 1.0f, 1.0f, 0.0f};
                display->pendingColour = ve::Color{1.0f, 1.0f, 1.0f, 0.15f};
                return true;
            };
            scene.Add(timer);

            GameSceneObject items = TrackPart("ActiveItems", -1, Vector3f(0, 0, 0));
            items.scripts.push_back(GameScriptOf(assets, "ActiveItems"));
            scene.Add(items);
        }
    }

    bool MakeGameTrackAssets(const MakeBuiltObject& make, GameSharedFile& shared, GameAssetSet& assets, std::vector<Object*>& preload, std::string& error)
    {
        if (MakeGamePlayColourMaterial(make, shared, assets, "TestWallColour", kTrackWallColour) == nullptr ||
            MakeGamePlayColourMaterial(make, shared, assets, "HealthPickupColour", kHealthPickupColour) == nullptr ||
            MakeGamePlayColourMaterial(make, shared, assets, "ChargePickupColour", kChargePickupColour) == nullptr ||
            MakeGamePlayColourMaterial(make, shared, assets, "EffectPickupColour", kEffectPickupColour) == nullptr ||
            MakeGamePlayColourMaterial(make, shared, assets, "AmmoPickupColour", kAmmoPickupColour) == nullptr ||
            MakeGamePlayColourMaterial(make, shared, assets, "ExtraLifePickupColour", kExtraLifePickupColour) == nullptr ||
            MakeGamePlayColourMaterial(make, shared, assets, "PickupShadowColour", kPickupShadowColour) == nullptr)
        {
            error = "the material class is not registered";
            return false;
        }
        for (const char* script : {"TrackSegment", "SegmentChain", "HealthPickup", "ChargePickup", "HitZoneRelay", "EffectPickup", "AmmoPickup",
                                   "ExtraLifePickup", "EffectController", "EffectTimerDisplay", "ActiveItems"})
            preload.push_back(assets.scripts.at(script));

        GameSceneDescription pickup;
        pickup.name = "HealthPickup";
        GameSceneObject root;
        root.name = "HealthPickup";
        root.scale = Vector3f(2.0f, 2.0f, 2.0f);
        root.mesh = assets.meshes.at("Sphere");
        root.materials = {assets.materials.at("HealthPickupColour")};
        root.colliders.push_back({GameCollider::kSphere, true, Vector3f(0, 0, 0), Vector3f(1, 1, 1), 0.5f});
        GameScript script = GameScriptOf(assets, "HealthPickup");
        script.fields = [](MonoBehaviour& behaviour) { static_cast<HealthPickup*>(behaviour.GetInstance())->scrollWithWorld = true; };
        root.scripts.push_back(script);
        pickup.Add(root);
        if (!TrackAddPrefab(make, shared, assets, preload, pickup, error))
            return false;
        if (!TrackAddPrefab(make, shared, assets, preload, TrackChargePickupPrefab(assets), error))
            return false;
        for (const auto& [name, colour] : {std::pair{"EffectPickup", "EffectPickupColour"}, std::pair{"AmmoPickup", "AmmoPickupColour"},
                                           std::pair{"ExtraLifePickup", "ExtraLifePickupColour"}})
            if (!TrackAddPrefab(make, shared, assets, preload, TrackColouredPickupPrefab(assets, name, colour), error))
                return false;
        for (size_t i = 0; i < std::size(kTrackSegmentNames); ++i)
            if (!TrackAddPrefab(make, shared, assets, preload, TrackSegmentPrefab(assets, i), error))
                return false;
        return true;
    }

    void DescribeTrackPlayTestScene(GameSceneDescription& scene, const GameAssetSet& assets)
    {
        DescribeGameLevelScene(scene, assets);
        // The level's pool, with the segments and the pick-up added.
        const int pool = TrackObjectIndex(scene, "PrefabPool");
        std::vector<GamePooledPrefab> prefabs;
        prefabs.push_back({"NumberPopup", GameNames::kPoolPopupKey, 0, 10, true, true, false});
        prefabs.push_back({"PickupGlow", GameNames::kPoolGlowKey, 1, 4, true, true, false});
        AddGameDamagePooledPrefabs(prefabs);
        AddGameEnemyPooledPrefabs(prefabs);
        prefabs.push_back({"HealthPickup", "health", 60, 2, true, true, false});
        prefabs.push_back({"ChargePickup", kTrackChargePoolKey, 65, 2, true, true, false});
        prefabs.push_back({"EffectPickup", kTrackEffectPoolKey, 66, 2, true, true, false});
        prefabs.push_back({"AmmoPickup", kTrackAmmoPoolKey, 67, 2, true, true, false});
        prefabs.push_back({"ExtraLifePickup", kTrackLifePoolKey, 68, 2, true, true, false});
        for (size_t i = 0; i < std::size(kTrackSegmentNames); ++i)
            prefabs.push_back({kTrackSegmentNames[i], kTrackSegmentNames[i], int32_t(61 + i), 2, true, true, false});
        GameSceneObject poolObject = MakeGamePrefabPoolObject(assets, prefabs);
        if (pool >= 0)
            scene.objects[size_t(pool)] = poolObject;
        else
            scene.Add(poolObject);

        GameSceneObject chain = TrackPart("SegmentChain", -1, Vector3f(0, 0, kTrackStartZ));
        chain.scripts.push_back(GameScriptOf(assets, "SegmentChain"));
        std::vector<GameObject*> segments;
        for (const char* name : kTrackSegmentNames)
            segments.push_back(assets.prefabs.at(name));
        chain.finish = [segments](const MakeBuiltObject&, GameObject& made, std::string&) {
            auto* self = TrackScriptOn<SegmentChain>(made);
            if (self == nullptr)
            {
                return true;  // the game's classes are not loaded here: the fields stay unset
            }
            self->startPoint = TrackWrapped(made.QueryComponent<Transform>());
            self->firstSegmentPrefab = TrackWrapped(segments[0]);
            // Each segment's key names the next: start, straight, wall, then the tail for ever.
            self->segmentChoices = managed::ArrayNew(managed::ClassOf<SegmentChoice>(), segments.size());
            for (size_t i = 0; i < segments.size(); ++i)
            {
                SegmentChoice* choice = NewSegmentChoice(managed::StringNew(TrackNextKey(i)), 1);
                GameObject* next = segments[std::min(i + 1, segments.size() - 1)];
                managed::ArraySetRef(choice->options, 0, NewSegmentOption(TrackScriptOn<TrackSegment>(*next), 1));
                managed::ArraySetRef(self->segmentChoices, i, choice);
            }
            return true;
        };
        scene.Add(chain);
        TrackAddHitZone(scene, assets);
        TrackAddEffectsAndItems(scene, assets);
    }
}
