#include "Testing/ContentBuilder/Game/GameContentTrack.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Play/Enemies/FlightEffects.h"
#include "GameScripts/Play/Pickups/ActiveItems.h"
#include "GameScripts/Play/Pickups/EffectController.h"
#include "GameScripts/Play/Pickups/Pickups.h"
#include "GameScripts/Play/Weapons/Weapon.h"
#include "GameScripts/Play/Pool/PlayManaged.h"
#include "GameScripts/Play/Track/SegmentChain.h"
#include "GameScripts/Play/Track/TrackManager.h"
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
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/ContentBuilder/Game/GameContentEffects.h"
#include "Testing/ContentBuilder/Game/GameContentDamage.h"
#include "Testing/ContentBuilder/Game/GameContentEnemies.h"
#include "Testing/ContentBuilder/Game/GameContentPlay.h"
#include "Testing/ContentBuilder/Game/GameContentPlayer.h"
#include "Testing/ContentBuilder/Game/GameContentProps.h"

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
                prefab.Add(TrackPart("PickupPoint", rootIndex, Vector3f(2.0f, 1.0f, 100.0f)));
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
            SetGamePickupModel(visual, assets, "ChargePickup");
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

        // The power-up, ammunition and extra-life pick-ups (the kind, its script's class): a trigger
        // sphere carrying its script (scrolling with the world) and its turning model, over its
        // shadow; the play's glow spawns where it is taken. A power-up gives the effect of its key.
        GameSceneDescription TrackColouredPickupPrefab(const GameAssetSet& assets, const char* name, const char* kindName = nullptr,
                                                       const char* effectKey = kTrackEffectPickupKey)
        {
            GameSceneDescription prefab;
            prefab.name = name;
            GameSceneObject root = TrackPart(name, -1, Vector3f(0, 0, 0));
            root.scale = Vector3f(2.0f, 2.0f, 2.0f);
            root.colliders.push_back({GameCollider::kSphere, true, Vector3f(0, 0, 0), Vector3f(1, 1, 1), 0.5f});
            const std::string kind = kindName != nullptr ? kindName : name;
            GameScript script = GameScriptOf(assets, kind.c_str());
            script.fields = [kind, effectKey](MonoBehaviour& behaviour) {
                auto* spawned = static_cast<SpawnedObject*>(behaviour.GetInstance());
                spawned->scrollWithWorld = true;
                if (kind == "EffectPickup")
                    static_cast<EffectPickup*>(spawned)->effectKey = managed::StringNew(effectKey);
                else if (kind == "ExtraLifePickup")  // its card is the extra life's, not a power-up's
                    static_cast<ExtraLifePickup*>(spawned)->effectKey = managed::StringNew(GameNames::kExtraLifeEffectKey);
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
            prefab.Add(GamePickupModel(assets, kind, rootIndex));
            prefab.Add(TrackShadow(assets, rootIndex));
            return prefab;
        }

        int TrackObjectIndex(const GameSceneDescription& scene, const char* name)
        {
            for (size_t i = 0; i < scene.objects.size(); ++i)
                if (scene.objects[i].name == name && scene.objects[i].parent < 0)
                    return int(i);
            return -1;
        }

        // The level's "PrefabPool" made anew of the prefabs (added where the scene has none).
        void TrackSetPool(GameSceneDescription& scene, const GameAssetSet& assets, const std::vector<GamePooledPrefab>& prefabs)
        {
            const int pool = TrackObjectIndex(scene, "PrefabPool");
            GameSceneObject poolObject = MakeGamePrefabPoolObject(assets, prefabs);
            if (pool >= 0)
                scene.objects[size_t(pool)] = poolObject;
            else
                scene.Add(poolObject);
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
                return AddKinematicBody(make, made, error);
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

            // The in-play items' effect objects on the runner's kept body part (so that they flip and
            // fall with it), hidden until their item is used and again at every run's reset: the
            // Magnet's ring on the floor round its feet, the Shield's round plate ahead of it. The
            // Boost's glow is the pick-ups' own, spawned on the runner as it is used.
            const int player = TrackObjectIndex(scene, kGamePlayerObject);
            int body = player;
            for (size_t i = 0; i < scene.objects.size() && player >= 0; ++i)
                if (scene.objects[i].name == "Kept" && scene.objects[i].parent >= 0 && scene.objects[size_t(scene.objects[i].parent)].parent == player)
                    body = int(i);
            int magnet = -1, shield = -1;
            if (body >= 0)
            {
                GameSceneObject ring = TrackPart(kTrackMagnetRingObject, body, Vector3f(0, body == player ? 0.05f : -0.95f, 0));
                ring.scale = Vector3f(3.2f, 0.06f, 3.2f);
                ring.mesh = assets.meshes.at("Sphere");
                ring.materials = {assets.materials.at("MagnetRingColour")};
                ring.active = false;
                magnet = scene.Add(ring);
                GameSceneObject plate = TrackPart(kTrackShieldPlateObject, body, Vector3f(0, body == player ? 1.0f : 0.0f, 1.6f));
                plate.scale = Vector3f(2.2f, 2.2f, 0.12f);
                plate.mesh = assets.meshes.at("Sphere");
                plate.materials = {assets.materials.at("ShieldPlateColour")};
                plate.active = false;
                shield = scene.Add(plate);
            }
            GameSceneObject items = TrackPart("ActiveItems", -1, Vector3f(0, 0, 0));
            items.scripts.push_back(GameScriptOf(assets, "ActiveItems"));
            GameObject* glow = assets.prefabs.count("PickupGlow") != 0 ? assets.prefabs.at("PickupGlow") : nullptr;
            items.link = [magnet, shield, glow](const GameSceneObjects& made, GameObject& go, std::string&) {
                auto* self = TrackScriptOn<ActiveItems>(go);
                if (self == nullptr)
                    return true;  // the game's classes are not loaded here: the fields stay unset
                auto object = [&made](int index) -> ve::GameObject* {
                    if (index < 0 || size_t(index) >= made.gameObjects.size() || made.gameObjects[size_t(index)] == nullptr)
                        return nullptr;
                    return reinterpret_cast<ve::GameObject*>(GetOrCreateScriptingWrapper(made.gameObjects[size_t(index)]));
                };
                self->effectObjectA = object(magnet);
                self->effectObjectB = object(shield);
                if (glow != nullptr)
                    self->restoreEffectPrefab = reinterpret_cast<ve::GameObject*>(GetOrCreateScriptingWrapper(glow));
                return true;
            };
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
            MakeGamePlayColourMaterial(make, shared, assets, "PickupShadowColour", kPickupShadowColour) == nullptr ||
            MakeGamePlayColourMaterial(make, shared, assets, "MagnetRingColour", kMagnetRingColour) == nullptr ||
            MakeGamePlayColourMaterial(make, shared, assets, "ShieldPlateColour", kShieldPlateColour) == nullptr ||
            MakeGamePlayColourMaterial(make, shared, assets, kTargetMarkMaterial, kTargetMarkColour) == nullptr)
        {
            error = "the material class is not registered";
            return false;
        }
        // The scripts ahead of the prefabs that carry them (the pick-up models' EulerRotator too).
        for (const char* script : {"TrackSegment", "SegmentChain", "HealthPickup", "ChargePickup", "HitZoneRelay", "EffectPickup", "AmmoPickup",
                                   "ExtraLifePickup", "EffectController", "EffectTimerDisplay", "ActiveItems", "EulerRotator"})
            preload.push_back(assets.scripts.at(script));

        GameSceneDescription pickup;
        pickup.name = "HealthPickup";
        GameSceneObject root;
        root.name = "HealthPickup";
        root.scale = Vector3f(2.0f, 2.0f, 2.0f);
        root.colliders.push_back({GameCollider::kSphere, true, Vector3f(0, 0, 0), Vector3f(1, 1, 1), 0.5f});
        GameScript script = GameScriptOf(assets, "HealthPickup");
        script.fields = [](MonoBehaviour& behaviour) { static_cast<HealthPickup*>(behaviour.GetInstance())->scrollWithWorld = true; };
        root.scripts.push_back(script);
        pickup.Add(GamePickupModel(assets, "HealthPickup", pickup.Add(root)));
        if (!AddGamePrefab(make, shared, assets, pickup, &preload, error))
            return false;
        if (!AddGamePrefab(make, shared, assets, TrackChargePickupPrefab(assets), &preload, error))
            return false;
        for (const char* name : {"EffectPickup", "AmmoPickup", "ExtraLifePickup"})
            if (!AddGamePrefab(make, shared, assets, TrackColouredPickupPrefab(assets, name), &preload, error))
                return false;
        // The test bundles' own power-up of the enemy clock's freeze, which no level of the game places.
        if (GameTestCharacterOn() &&
            !AddGamePrefab(make, shared, assets, TrackColouredPickupPrefab(assets, kEnemyFreezePickup, "EffectPickup", GameNames::kPowerUpKeys[4]), &preload,
                           error))
            return false;
        for (size_t i = 0; i < std::size(kTrackSegmentNames); ++i)
            if (!AddGamePrefab(make, shared, assets, TrackSegmentPrefab(assets, i), &preload, error))
                return false;
        return true;
    }

    void DescribeTrackPlayTestScene(GameSceneDescription& scene, const GameAssetSet& assets)
    {
        DescribeGameLevelScene(scene, assets);
        // The level's pool, with the segments and the pick-up added.
        std::vector<GamePooledPrefab> prefabs = GameLevelPooledPrefabs();
        prefabs.push_back({"HealthPickup", "health", 60, 2, true, true, false});
        prefabs.push_back({"ChargePickup", kTrackChargePoolKey, 65, 2, true, true, false});
        prefabs.push_back({"EffectPickup", kTrackEffectPoolKey, 66, 2, true, true, false});
        prefabs.push_back({"AmmoPickup", kTrackAmmoPoolKey, 67, 2, true, true, false});
        prefabs.push_back({"ExtraLifePickup", kTrackLifePoolKey, 68, 2, true, true, false});
        for (size_t i = 0; i < std::size(kTrackSegmentNames); ++i)
            prefabs.push_back({kTrackSegmentNames[i], kTrackSegmentNames[i], int32_t(61 + i), 2, true, true, false});
        TrackSetPool(scene, assets, prefabs);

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

    void DescribeTrackChargePlayTestScene(GameSceneDescription& scene, const GameAssetSet& assets)
    {
        DescribeTrackPlayTestScene(scene, assets);
        // One extra a standing segment: the hazards, then the charge pick-up.
        for (size_t i = 0; i < std::size(kTrackChargeHazardSpots); ++i)
            (void)AddGameStandingSegment(scene, assets, "ChargeHazard" + std::to_string(i), {}, "ContactHazard", kTrackChargeHazardSpots[i]);
        (void)AddGameStandingSegment(scene, assets, "ChargeOffer", {}, "ChargePickup", kTrackChargePickupSpot);
    }

    void DescribeTrackPickupPlayTestScene(GameSceneDescription& scene, const GameAssetSet& assets)
    {
        DescribeTrackPlayTestScene(scene, assets);
        // The player's weapon keeps a shared reserve of laser bolts, empty, that an ammunition
        // pick-up fills.
        const int player = TrackObjectIndex(scene, kGamePlayerObject);
        GameObject* bolt = assets.prefabs.at("LaserBolt");
        for (GameSceneObject& object : scene.objects)
            if (player >= 0 && object.parent == player && object.name == "Weapon" && !object.scripts.empty())
            {
                std::function<void(MonoBehaviour&)> earlier = object.scripts.front().fields;
                object.scripts.front().fields = [earlier, bolt](MonoBehaviour& behaviour) {
                    if (earlier)
                        earlier(behaviour);
                    auto* weapon = static_cast<Weapon*>(behaviour.GetInstance());
                    weapon->sharedReserve = true;
                    weapon->reserveInitialised = true;
                    weapon->reserveCapacity = kTrackPickupReserve;
                    weapon->reservePrefab = TrackWrapped(bolt);
                };
            }
        // One pick-up a standing segment.
        const struct
        {
            const char* prefab;
            float ahead;
        } pickups[] = {{"EffectPickup", kTrackPickupAhead[0]}, {"AmmoPickup", kTrackPickupAhead[1]}, {"ExtraLifePickup", kTrackPickupAhead[2]}};
        for (const auto& pickup : pickups)
            (void)AddGameStandingSegment(scene, assets, std::string(pickup.prefab) + "Offer", {}, pickup.prefab, Vector3f(0.0f, 1.0f, pickup.ahead));
    }

    void DescribeEnemyPlayTestScene(GameSceneDescription& scene, const GameAssetSet& assets)
    {
        DescribeGameLevelScene(scene, assets);
        // The level's pool, with the freeze pick-up added.
        std::vector<GamePooledPrefab> prefabs = GameLevelPooledPrefabs();
        prefabs.push_back({kEnemyFreezePickup, kEnemyFreezePoolKey, 69, 1, true, true, false});
        TrackSetPool(scene, assets, prefabs);
        TrackAddHitZone(scene, assets);
        TrackAddEffectsAndItems(scene, assets);

        std::vector<Vector3f> route(std::begin(kEnemyRoute), std::end(kEnemyRoute));
        (void)AddGameStandingSegment(scene, assets, kEnemyRunSegment,
                                     {{GameNames::kTestPathEnemy, kEnemyPathSpot, route, kEnemyPathSpeed},
                                      {GameNames::kTestHoverEnemy, kEnemyHoverSpot},
                                      {GameNames::kTestTurretEnemy, kEnemyTurretSpot}},
                                     kEnemyFreezePickup, kEnemyFreezeSpot);

        // The spinner: a real body that nothing else touches, without gravity, where no camera looks.
        GameSceneObject spinner = TrackPart(kEnemySpinnerObject, -1, Vector3f(500.0f, 500.0f, 500.0f));
        spinner.colliders.push_back({GameCollider::kBox, false, Vector3f(0, 0, 0), Vector3f(1, 1, 1), 0.5f});
        spinner.finish = [](const MakeBuiltObject& make, GameObject& made, std::string& error) {
            auto* body = static_cast<Rigidbody*>(make(TYPEOF(Rigidbody)));
            if (body == nullptr)
            {
                error = "the rigid body class is not registered";
                return false;
            }
            body->Reset();
            body->SetUseGravity(false);
            made.AddComponentInternal(body);
            return true;
        };
        GameScript spin = GameScriptOf(assets, "ArrowKeySpinner");
        spin.fields = [](MonoBehaviour& behaviour) { static_cast<ArrowKeySpinner*>(behaviour.GetInstance())->torque = kEnemySpinnerTorque; };
        spinner.scripts.push_back(spin);
        scene.Add(spinner);
    }
}

namespace contentbuilder
{
    namespace
    {
        std::vector<Object*> g_RunPreload;

        // A curve from (0, from) to (1, to), straight between them.
        ve::AnimationCurve* RunLine(float from, float to)
        {
            const ve::Keyframe keys[2] = {{0.0f, from, to - from, to - from, 0, 0.0f, 0.0f}, {1.0f, to, to - from, to - from, 0, 0.0f, 0.0f}};
            return ve::NewAnimationCurve(ve::NewKeyframeArray(keys, 2));
        }

        // One enemy group of a run segment: its spawn point, an optional route of two points, and its
        // entries' difficulty ranges with the enemy keys of each.
        struct RunEnemyEntry
        {
            float minDifficulty;
            float maxDifficulty;
            std::vector<const char*> keys;
        };
        struct RunEnemyGroup
        {
            const char* label;
            Vector3f point;
            std::vector<RunEnemyEntry> entries;
            bool route;
        };
        struct RunPickup
        {
            const char* prefab;
            float weight;
        };
        struct RunSegmentRow
        {
            const char* name;
            const char* nextKey;
            float minDifficulty;
            float maxDifficulty;
            std::vector<RunEnemyGroup> groups;
            float enemiesAtEasiest;  // the enemy count curve's ends over the difficulty
            float enemiesAtHardest;
            std::vector<RunPickup> pickups;   // weighted, one spot at a time
            std::vector<Vector3f> pickupPoints;
            std::vector<Vector3f> hazardPoints;  // scattered contact hazards
            float hazardChance;
            bool levelEnd;
            const char* extraPrefab = nullptr;  // one sure extra pick-up at its spot
            Vector3f extraPoint = Vector3f(0, 0, 0);
            // The supply pick-up (ammunition for the runner's secondary and special guns) at one of
            // its spots, by its chance.
            const char* supplyPrefab = nullptr;
            std::vector<Vector3f> supplyPoints = {};
            float supplyChance = 0.0f;
            // The timed pick-up at one of its spots, by the chance its curve gives over the run's
            // minutes (from the first value at the start to the second after a minute), then not again
            // for the chain's gap of segments.
            const char* timedPrefab = nullptr;
            std::vector<Vector3f> timedPoints = {};
            float timedChanceAtStart = 0.0f;
            float timedChanceAfterAMinute = 0.0f;
        };

        // The chain of a level: the opening stretch (an extra life, a hover enemy and a health
        // pick-up on the runner's lane), fights until the level's end stretch is chosen, then the
        // run-out for ever. A fight's three groups (the left lane, the right lane with a route across
        // the track, and the centre far ahead) bring more enemies as the difficulty rises (two at
        // the start, three from half way) and other kinds: the
        // harmless ground and air kinds first, then the swinging and diving ones and the first
        // turrets, then the sweeping turrets and the heavy ones. The centre group's turrets stand
        // in the runner's lane: a runner who stays there is shot.
        const std::vector<RunSegmentRow>& RunSegmentRows()
        {
            using GameNames::kEnemyKeys;  // Crawler Hopper Roller Flyer Spitter Brute Shielder Bomber Sentry Charger Stalker Swarm Golem Wraith Titan
            static const std::vector<RunSegmentRow> rows = {
                {kRunSegmentNames[0], kRunFightKey, 0.0f, 99.0f,
                 {{"Lane", Vector3f(0, 1.2f, 100.0f), {{0.0f, 99.0f, {GameNames::kTestHoverEnemy}}}, false}}, 1.0f, 1.0f,
                 {{"HealthPickup", 1.0f}}, {Vector3f(0, 1.0f, 55.0f)}, {}, 0.0f, false, "ExtraLifePickup", Vector3f(0, 1.0f, 30.0f)},
                {kRunSegmentNames[1], kRunFightKey, 0.0f, kRunEndDifficulty,
                 {{"Left", Vector3f(-3.0f, 1.2f, 70.0f),
                   {{0.0f, 0.15f, {GameNames::kTestHoverEnemy, kEnemyKeys[0]}},
                    {0.15f, 0.35f, {kEnemyKeys[1], kEnemyKeys[6], GameNames::kTestTurretEnemy}},
                    {0.35f, 0.55f, {kEnemyKeys[4], kEnemyKeys[5], kEnemyKeys[6]}},
                    {0.55f, 99.0f, {kEnemyKeys[5], kEnemyKeys[12], kEnemyKeys[14]}}},
                   false},
                  {"Right", Vector3f(3.0f, 1.2f, 105.0f),
                   {{0.05f, 0.25f, {GameNames::kTestPathEnemy, kEnemyKeys[2], kEnemyKeys[3]}},
                    {0.25f, 0.45f, {kEnemyKeys[11], kEnemyKeys[7], kEnemyKeys[9]}},
                    {0.45f, 99.0f, {kEnemyKeys[10], kEnemyKeys[13], kEnemyKeys[9], kEnemyKeys[7]}}},
                   true},
                  {"Centre", Vector3f(0.0f, 1.2f, 115.0f),
                   {{0.0f, 0.3f, {GameNames::kTestTurretEnemy, kEnemyKeys[4]}},
                    {0.3f, 0.5f, {kEnemyKeys[8], kEnemyKeys[4], kEnemyKeys[10]}},
                    {0.5f, 99.0f, {kEnemyKeys[8], kEnemyKeys[12], kEnemyKeys[14]}}},
                   false}},
                 2.0f, 4.0f,
                 {{"HealthPickup", 3.0f}, {"ChargePickup", 2.0f}, {"AmmoPickup", 1.0f}, {"EffectPickup", 2.0f}, {"ExtraLifePickup", 0.5f}},
                 {Vector3f(0, 1.0f, 40.0f), Vector3f(-2.5f, 1.0f, 85.0f), Vector3f(2.5f, 1.0f, 20.0f)},
                 {Vector3f(-4.0f, 0.75f, 90.0f), Vector3f(4.0f, 0.75f, 50.0f), Vector3f(0.0f, 0.75f, 115.0f)}, 0.6f, false, nullptr, Vector3f(0, 0, 0),
                 "AmmoPickup", {Vector3f(-4.5f, 1.0f, 60.0f), Vector3f(4.5f, 1.0f, 95.0f)}, 0.35f,
                 "EffectPickup", {Vector3f(-1.5f, 1.0f, 10.0f), Vector3f(1.5f, 1.0f, 75.0f)}, 0.8f, 1.0f},
                {kRunSegmentNames[2], kRunTailKey, kRunEndDifficulty, 99.0f, {}, 0.0f, 0.0f, {}, {}, {}, 0.0f, true},
                // The run-out leads to the end stretch again: a runner who fell exhausted under the
                // level's end while the world scrolled on, and took the continue, meets it once more.
                {kRunSegmentNames[3], kRunFightKey, 0.0f, 99.0f, {}, 0.0f, 0.0f, {}, {}, {}, 0.0f, false},
            };
            return rows;
        }

        managed::Array* RunTransforms(const std::vector<ve::Transform*>& transforms)
        {
            managed::Array* array = managed::ArrayNew(managed::ClassOf<ve::Transform>(), transforms.size());
            for (size_t i = 0; i < transforms.size(); ++i)
                managed::ArraySetRef(array, i, transforms[i]);
            return array;
        }

        // A run segment prefab: the track's surface and its floor, the end point, its enemy groups'
        // spawn points and routes, its pick-up and hazard spots and, on the end stretch, the level end.
        GameSceneDescription RunSegmentPrefab(const GameAssetSet& assets, const RunSegmentRow& row)
        {
            GameSceneDescription prefab;
            prefab.name = row.name;
            GameSceneObject root = TrackPart(row.name, -1, Vector3f(0, 0, 0));
            GameScript script = GameScriptOf(assets, "TrackSegment");
            script.fields = [row](MonoBehaviour& behaviour) {
                auto* segment = static_cast<TrackSegment*>(behaviour.GetInstance());
                segment->length = kRunSegmentLength;
                segment->nextKey = managed::StringNew(row.nextKey);
                segment->minDifficulty = row.minDifficulty;
                segment->maxDifficulty = row.maxDifficulty;
                segment->enemySpawning = row.groups.empty() ? 0 : 1;
                segment->scatterChance = row.hazardChance;
                segment->extraChance = row.extraPrefab != nullptr ? 1.0f : 0.0f;
                segment->supplyChance = row.supplyChance;
            };
            root.scripts.push_back(script);
            // The chain takes its segments from the pool: their SpawnedObject takes the pool's marks.
            root.scripts.push_back(GameScriptOf(assets, "SpawnedObject"));
            std::map<std::string, GameObject*> prefabs;
            for (const RunPickup& pickup : row.pickups)
                prefabs[pickup.prefab] = assets.prefabs.at(pickup.prefab);
            for (const char* other : {row.extraPrefab, row.supplyPrefab, row.timedPrefab})
                if (other != nullptr)
                    prefabs[other] = assets.prefabs.at(other);
            GameObject* hazard = assets.prefabs.at("ContactHazard");
            root.finish = [row, prefabs, hazard](const MakeBuiltObject&, GameObject& made, std::string&) {
                auto* segment = TrackScriptOn<TrackSegment>(made);
                if (segment == nullptr)
                    return true;  // the game's classes are not loaded here: the fields stay unset
                segment->endPoint = TrackWrapped(TrackChildNamed(made, "End"));
                segment->enemyCountCurve = RunLine(row.enemiesAtEasiest, row.enemiesAtHardest);
                segment->enemyGroups = managed::ArrayNew(managed::ClassOf<EnemySpawnGroup>(), row.groups.size());
                for (size_t g = 0; g < row.groups.size(); ++g)
                {
                    const RunEnemyGroup& description = row.groups[g];
                    EnemySpawnGroup* group = NewEnemySpawnGroup();
                    group->label = managed::StringNew(description.label);
                    group->spawnPoint = TrackWrapped(TrackChildNamed(made, (std::string("Spawn") + description.label).c_str()));
                    group->speedOverride = -1.0f;  // the definitions' speeds
                    // The enemies start their main behaviour as they spawn; they engage (their card
                    // the first time, their slot behaviour, hits) at their definitions' distance.
                    group->activationDistance = 0.0f;
                    for (const RunEnemyEntry& entry : description.entries)
                    {
                        EnemySpawnEntry* spawn = NewEnemySpawnEntry(entry.minDifficulty, entry.maxDifficulty);
                        for (const char* key : entry.keys)
                            pm::Add<managed::String*>(spawn->enemyKeys, managed::StringNew(key));
                        pm::Add<EnemySpawnEntry*>(group->entries, spawn);
                    }
                    if (description.route)
                        if (Transform* route = TrackChildNamed(made, (std::string("Route") + description.label).c_str()))
                            for (Transform* point : route->GetChildrenInternal())
                                pm::Add<ve::Transform*>(group->pathPoints, TrackWrapped(point));
                    managed::ArraySetRef(segment->enemyGroups, g, group);
                }
                std::vector<ve::Transform*> pickupPoints, hazardPoints;
                for (Transform* child : made.QueryComponent<Transform>()->GetChildrenInternal())
                {
                    const std::string name = child->GetGameObject().GetName();
                    if (name.rfind("PickupSpot", 0) == 0)
                        pickupPoints.push_back(TrackWrapped(child));
                    else if (name.rfind("HazardSpot", 0) == 0)
                        hazardPoints.push_back(TrackWrapped(child));
                }
                if (!row.pickups.empty())
                {
                    segment->weightedPrefabs = managed::ArrayNew(managed::ClassOf<WeightedPrefab>(), row.pickups.size());
                    for (size_t i = 0; i < row.pickups.size(); ++i)
                        managed::ArraySetRef(segment->weightedPrefabs, i, NewWeightedPrefab(TrackWrapped(prefabs.at(row.pickups[i].prefab)), row.pickups[i].weight));
                    segment->weightedPoints = RunTransforms(pickupPoints);
                    segment->weightedChanceCurve = TrackAlwaysCurve();
                }
                if (row.extraPrefab != nullptr)
                {
                    segment->extraPrefabs = RunTransforms({TrackWrapped(prefabs.at(row.extraPrefab))});
                    segment->extraPoints = RunTransforms({TrackWrapped(TrackChildNamed(made, "ExtraSpot"))});
                }
                std::vector<ve::Transform*> supplyPoints, timedPoints;
                for (Transform* child : made.QueryComponent<Transform>()->GetChildrenInternal())
                {
                    const std::string name = child->GetGameObject().GetName();
                    if (name.rfind("SupplySpot", 0) == 0)
                        supplyPoints.push_back(TrackWrapped(child));
                    else if (name.rfind("TimedSpot", 0) == 0)
                        timedPoints.push_back(TrackWrapped(child));
                }
                if (row.supplyPrefab != nullptr)
                {
                    segment->supplyPrefabs = RunTransforms({TrackWrapped(prefabs.at(row.supplyPrefab))});
                    segment->supplyPoints = RunTransforms(supplyPoints);
                }
                if (row.timedPrefab != nullptr)
                {
                    segment->timedPrefab = TrackWrapped(prefabs.at(row.timedPrefab));
                    segment->timedPoints = RunTransforms(timedPoints);
                    segment->timedChanceCurve = RunLine(row.timedChanceAtStart, row.timedChanceAfterAMinute);
                }
                if (!hazardPoints.empty())
                {
                    segment->scatterPrefabs = RunTransforms({TrackWrapped(hazard)});
                    segment->scatterPoints = RunTransforms(hazardPoints);
                }
                return true;
            };
            const int rootIndex = prefab.Add(root);
            GameSceneObject surface = TrackPart("Surface", rootIndex, Vector3f(0, 0, 0));
            surface.layer = GameNames::kTrackLayer;
            surface.mesh = assets.meshes.at("RunTrackPiece");
            surface.materials = {assets.materials.at("Track")};
            prefab.Add(surface);
            prefab.Add(TrackPart("End", rootIndex, Vector3f(0, 0, kRunSegmentLength)));
            for (const RunEnemyGroup& group : row.groups)
            {
                // The enemies face the runner as they spawn, so that their guns point down the track.
                GameSceneObject spawn = TrackPart((std::string("Spawn") + group.label).c_str(), rootIndex, group.point);
                spawn.rotation = EulerToQuaternion(Vector3f(0, 3.14159265f, 0));
                prefab.Add(spawn);
                if (group.route)
                {
                    // Across the track and back, at the height of the runner's guns.
                    const int route = prefab.Add(TrackPart((std::string("Route") + group.label).c_str(), rootIndex, Vector3f(0, 0, 0)));
                    prefab.Add(TrackPart("Point0", route, Vector3f(-group.point.x, 1.4f, group.point.z - 30.0f)));
                    prefab.Add(TrackPart("Point1", route, Vector3f(group.point.x, 1.2f, group.point.z - 70.0f)));
                }
            }
            for (size_t i = 0; i < row.pickupPoints.size(); ++i)
                prefab.Add(TrackPart(("PickupSpot" + std::to_string(i)).c_str(), rootIndex, row.pickupPoints[i]));
            for (size_t i = 0; i < row.hazardPoints.size(); ++i)
                prefab.Add(TrackPart(("HazardSpot" + std::to_string(i)).c_str(), rootIndex, row.hazardPoints[i]));
            if (row.extraPrefab != nullptr)
                prefab.Add(TrackPart("ExtraSpot", rootIndex, row.extraPoint));
            for (size_t i = 0; i < row.supplyPoints.size(); ++i)
                prefab.Add(TrackPart(("SupplySpot" + std::to_string(i)).c_str(), rootIndex, row.supplyPoints[i]));
            for (size_t i = 0; i < row.timedPoints.size(); ++i)
                prefab.Add(TrackPart(("TimedSpot" + std::to_string(i)).c_str(), rootIndex, row.timedPoints[i]));
            if (row.levelEnd)
            {
                GameSceneObject end = TrackPart(kRunLevelEndObject, rootIndex, Vector3f(0, 1.5f, kRunSegmentLength / 2));
                end.layer = GameNames::kTriggerLayer;
                end.colliders.push_back({GameCollider::kBox, true, Vector3f(0, 0, 0), Vector3f(60, 6, 2), 0.5f});
                end.scripts.push_back(GameScriptOf(assets, "LevelEndTrigger"));
                prefab.Add(end);
            }
            return prefab;
        }

        GameScript RunScript(const GameAssetSet& assets, const char* name, std::function<void(MonoBehaviour&)> fields)
        {
            GameScript script = GameScriptOf(assets, name);
            script.fields = std::move(fields);
            return script;
        }
    }

    bool MakeGameRunAssets(const MakeBuiltObject& make, GameSharedFile& shared, GameAssetSet& assets, std::string& error)
    {
        g_RunPreload.clear();
        for (const char* script : {"TrackManager", "LevelEndTrigger"})
            g_RunPreload.push_back(assets.scripts.at(script));
        for (const RunSegmentRow& row : RunSegmentRows())
            if (!AddGamePrefab(make, shared, assets, RunSegmentPrefab(assets, row), &g_RunPreload, error))
                return false;
        return true;
    }

    const std::vector<Object*>& GameRunPreloadObjects() { return g_RunPreload; }

    void AddGameRunPooledPrefabs(std::vector<GamePooledPrefab>& prefabs)
    {
        // As many of each as a run has out at once, so that playing on does not grow the pool.
        prefabs.push_back({"HealthPickup", "health", 60, 6, true, true, false});
        prefabs.push_back({"ChargePickup", kTrackChargePoolKey, 65, 4, true, true, false});
        prefabs.push_back({"EffectPickup", kTrackEffectPoolKey, 66, 3, true, true, false});
        prefabs.push_back({"AmmoPickup", kTrackAmmoPoolKey, 67, 8, true, true, false});
        prefabs.push_back({"ExtraLifePickup", kTrackLifePoolKey, 68, 2, true, true, false});
        for (size_t i = 0; i < std::size(kRunSegmentNames); ++i)
            prefabs.push_back({kRunSegmentNames[i], kRunSegmentNames[i], int32_t(70 + i), kRunSegmentPreloads[i], true, true, false});
    }

    void AddGameRunTrack(GameSceneDescription& scene, const GameAssetSet& assets, bool tutorial)
    {
        // The ground the runner starts on, the track manager's one piece: it scrolls away with the
        // world and is retired behind the player.
        const int start = TrackObjectIndex(scene, "Track");
        if (start >= 0)
        {
            GameSceneObject& track = scene.objects[size_t(start)];
            track.scripts.push_back(RunScript(assets, "TrackSegment", [](MonoBehaviour& behaviour) {
                auto* segment = static_cast<TrackSegment*>(behaviour.GetInstance());
                segment->length = kRunStartLength;
                segment->enemySpawning = 0;
            }));
            track.finish = [](const MakeBuiltObject&, GameObject& made, std::string&) {
                if (auto* segment = TrackScriptOn<TrackSegment>(made))
                    segment->endPoint = TrackWrapped(TrackChildNamed(made, "TrackEnd"));
                return true;
            };
            scene.Add(TrackPart("TrackEnd", start, Vector3f(0, 0, kRunStartLength)));
            GameSceneObject manager = TrackPart("TrackManager", -1, Vector3f(0, 0, 0));
            manager.scripts.push_back(RunScript(assets, "TrackManager", [](MonoBehaviour& behaviour) {
                auto* self = static_cast<TrackManager*>(behaviour.GetInstance());
                self->sequential = true;
                self->initialActiveCount = 1;
            }));
            manager.link = [](const GameSceneObjects& made, GameObject& go, std::string&) {
                auto* self = TrackScriptOn<TrackManager>(go);
                GameObject* piece = made.Named("Track");
                if (self != nullptr && piece != nullptr)
                    self->pieces = TrackTransforms({TrackWrapped(piece)});
                return true;
            };
            scene.Add(manager);
        }

        // The chain of pooled segments from the start ground's end on.
        GameSceneObject chain = TrackPart("SegmentChain", -1, Vector3f(0, 0, kRunStartLength));
        chain.scripts.push_back(RunScript(assets, "SegmentChain", [](MonoBehaviour& behaviour) {
            auto* self = static_cast<SegmentChain*>(behaviour.GetInstance());
            self->initialSegmentCount = kRunInitialSegments;
            self->recycleZ = -kRunSegmentLength;
        }));
        std::map<std::string, GameObject*> segments;
        for (const char* name : kRunSegmentNames)
            segments[name] = assets.prefabs.at(name);
        chain.finish = [segments, tutorial](const MakeBuiltObject&, GameObject& made, std::string&) {
            auto* self = TrackScriptOn<SegmentChain>(made);
            if (self == nullptr)
                return true;  // the game's classes are not loaded here: the fields stay unset
            auto segmentOf = [&segments](const char* name) { return TrackScriptOn<TrackSegment>(*segments.at(name)); };
            self->startPoint = TrackWrapped(made.QueryComponent<Transform>());
            if (tutorial)
            {
                // The opening stretch (its extra life, its harmless hover drone, its health pick-up),
                // then the run-out for ever: no fight, so no armed enemy and no card over the steps.
                self->firstSegmentPrefab = TrackWrapped(segments.at(kRunSegmentNames[0]));
                self->segmentChoices = managed::ArrayNew(managed::ClassOf<SegmentChoice>(), 2);
                const char* keys[2] = {kRunFightKey, kRunTailKey};
                for (size_t i = 0; i < 2; ++i)
                {
                    SegmentChoice* choice = NewSegmentChoice(managed::StringNew(keys[i]), 1);
                    managed::ArraySetRef(choice->options, 0, NewSegmentOption(segmentOf(kRunSegmentNames[3]), 1));
                    managed::ArraySetRef(self->segmentChoices, i, choice);
                }
                return true;
            }
            self->firstSegmentPrefab = TrackWrapped(segments.at(kRunSegmentNames[0]));
            // A fight leads to a fight until the difficulty reaches the end stretch's; the end leads
            // to the run-out, which leads to the end stretch again (the difficulty only grows).
            self->segmentChoices = managed::ArrayNew(managed::ClassOf<SegmentChoice>(), 2);
            SegmentChoice* fight = NewSegmentChoice(managed::StringNew(kRunFightKey), 2);
            managed::ArraySetRef(fight->options, 0, NewSegmentOption(segmentOf(kRunSegmentNames[1]), 1));
            managed::ArraySetRef(fight->options, 1, NewSegmentOption(segmentOf(kRunSegmentNames[2]), 1));
            managed::ArraySetRef(self->segmentChoices, 0, fight);
            SegmentChoice* tail = NewSegmentChoice(managed::StringNew(kRunTailKey), 1);
            managed::ArraySetRef(tail->options, 0, NewSegmentOption(segmentOf(kRunSegmentNames[3]), 1));
            managed::ArraySetRef(self->segmentChoices, 1, tail);
            return true;
        };
        scene.Add(chain);

        // Under the track, the volume that ends a fall: the runner's hit zone falls with its body.
        GameSceneObject kill = TrackPart(kRunKillVolumeObject, -1, Vector3f(0, kRunKillVolumeY, 400.0f));
        kill.tag = kFirstUserTag;  // the blocking tag
        kill.colliders.push_back({GameCollider::kBox, false, Vector3f(0, 0, 0), Vector3f(200.0f, 2.0f, 1200.0f), 0.5f});
        scene.Add(kill);

        // The player's hit zone on its kept body part, so that it falls with the body, and the
        // kinematic body that carries its trigger contacts.
        const int player = TrackObjectIndex(scene, kGamePlayerObject);
        int kept = -1;
        for (size_t i = 0; i < scene.objects.size(); ++i)
            if (scene.objects[i].name == "Kept" && scene.objects[i].parent >= 0 && scene.objects[size_t(scene.objects[i].parent)].parent == player)
                kept = int(i);
        if (player >= 0 && kept >= 0)
        {
            auto previous = scene.objects[size_t(player)].finish;
            scene.objects[size_t(player)].finish = [previous](const MakeBuiltObject& make, GameObject& made, std::string& error) {
                if (previous && !previous(make, made, error))
                    return false;
                return AddKinematicBody(make, made, error);
            };
            GameSceneObject zone = TrackPart("HitZone", kept, Vector3f(0, -1.0f, 0));
            zone.tag = kPlayerTag;
            zone.layer = GameNames::kPlayerLayer;  // where the enemies' bolts look for the runner
            zone.colliders.push_back({GameCollider::kBox, true, Vector3f(0, 1.0f, 0), Vector3f(1.6f, 2.0f, 1.6f), 0.5f});
            zone.scripts.push_back(GameScriptOf(assets, "HitZoneRelay"));
            scene.Add(zone);
        }
        TrackAddEffectsAndItems(scene, assets);
    }
}
