/*
 * Makes the damage dealers' prefabs and the guns that fire them, and describes the scene parts
 * that use them. MakeGameDamageAssets and AddGameDamagePooledPrefabs read the same table,
 * DamagePrefabRows, so the pool's entries match the prefabs. The assets must be made before the
 * scene functions that look prefabs up by name. Those functions only fill descriptions: their
 * callbacks run later, when the objects are made, and so hold copies of what they need.
 * g_DamagePreload is the state kept between calls.
 */
#include "Testing/ContentBuilder/Game/GameContentDamage.h"

#include <functional>
#include <iterator>
#include <map>
#include <string>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Play/Damage/BurstShot.h"
#include "GameScripts/Play/Damage/DamageLatch.h"
#include "GameScripts/Play/Damage/DebugSpawner.h"
#include "GameScripts/Play/Damage/Grenade.h"
#include "GameScripts/Play/Damage/HomingMissile.h"
#include "GameScripts/Play/Damage/LaserBolt.h"
#include "GameScripts/Play/Damage/RollingBomb.h"
#include "GameScripts/Play/Damage/ShockwaveField.h"
#include "GameScripts/Play/Pool/PlayManaged.h"
#include "GameScripts/Play/Track/TrackSegment.h"
#include "GameScripts/Play/Weapons/Weapon.h"
#include "GameScripts/Play/Weapons/WeaponGun.h"
#include "ManagedApi/CoreModule/AnimationCurve.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "Modules/Physics/PhysicsComponents.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/ContentBuilder/Game/GameContentEffects.h"
#include "Testing/ContentBuilder/Game/GameContentEnemies.h"
#include "Testing/ContentBuilder/Game/GameContentInput.h"
#include "Testing/ContentBuilder/Game/GameContentPlayer.h"
#include "Testing/ContentBuilder/Game/GameContentProps.h"

namespace contentbuilder
{
    namespace
    {
        namespace ve = VeltoEngine;

        // Holds the dealers' script classes, then the game objects and components of their prefabs
        // in table order. The pointers are not owned, and the list is empty until
        // MakeGameDamageAssets has run.
        std::vector<Object*> g_DamagePreload;

        // The layers a dealer's queries reach: the enemies, the obstacles and the track.
        constexpr int32_t kDamageMask = (1 << GameNames::kEnemyLayer) | (1 << GameNames::kObstacleLayer) | (1 << GameNames::kTrackLayer);
        // The layers an enemy's bolt looks on: the runner's hit box, the obstacles and the track.
        constexpr int32_t kEnemyDamageMask = (1 << GameNames::kPlayerLayer) | (1 << GameNames::kObstacleLayer) | (1 << GameNames::kTrackLayer);

        // The cast is unchecked, so T must be the class of the script the behaviour carries; a
        // wrong T compiles and writes to the wrong fields.
        template <class T>
        T* DamageScript(MonoBehaviour& behaviour)
        {
            return static_cast<T*>(behaviour.GetInstance());
        }

        // Script fields hold the scripting side's objects, so the engine object's wrapper is
        // fetched, or made if there is none yet, and its transform returned. Null passes through
        // as null, which lets a failed lookup be handed straight in.
        ve::Transform* DamageWrapped(GameObject* object)
        {
            if (object == nullptr)
                return nullptr;
            return ve::GameObject_get_transform(reinterpret_cast<ve::GameObject*>(GetOrCreateScriptingWrapper(object)));
        }

        ve::Transform* DamageWrapped(Transform* transform) { return transform != nullptr ? DamageWrapped(&transform->GetGameObject()) : nullptr; }

        // A kinematic rigid body without gravity, so the dealer's trigger reports its contacts.
        bool DamageKinematicBody(const MakeBuiltObject& make, GameObject& go, std::string& error) { return AddKinematicBody(make, go, error); }

        // One dealer of the table. The name serves as the prefab's name, the stem of its
        // material's name, the pool entry's name and, except for the enemy's bolt, the script
        // class to look up.
        struct DamagePrefabRow
        {
            const char* name;
            TexelColour colour;
            Vector3f scale;
            std::function<void(MonoBehaviour&)> fields;
            // Instances the level's pool preloads: the bolts as many as a fight has in the air at once.
            int32_t preload = 6;
        };

        // Row order matters: the pool numbers its entries by it, so a row put in the middle shifts
        // the ids of those after it, while one added at the end leaves them alone.
        std::vector<DamagePrefabRow> DamagePrefabRows()
        {
            return {
                {"LaserBolt", kLaserBoltColour, Vector3f(0.15f, 0.15f, 2.0f),
                 [](MonoBehaviour& b) {
                     auto* bolt = DamageScript<LaserBolt>(b);
                     bolt->shot->speed = 300.0f;
                     bolt->shot->damage = 5.0f;
                     bolt->shot->lifetime = 2.0f;
                     bolt->fuse = 2.0f;
                     bolt->damageMask.m_Mask = kDamageMask;
                 },
                 20},
                {"Grenade", kGrenadeColour, Vector3f(0.5f, 0.5f, 0.5f),
                 [](MonoBehaviour& b) {
                     auto* grenade = DamageScript<Grenade>(b);
                     grenade->shot->blastRadius = 12.0f;
                     grenade->shot->damage = 20.0f;
                     grenade->shot->lifetime = 1.5f;
                     grenade->damageMask.m_Mask = kDamageMask;
                 }},
                {"BurstShot", kBurstShotColour, Vector3f(0.6f, 0.6f, 0.6f),
                 [](MonoBehaviour& b) {
                     auto* burst = DamageScript<BurstShot>(b);
                     burst->shot->speed = 100.0f;
                     burst->shot->blastRadius = 8.0f;
                     burst->damageMask.m_Mask = kDamageMask;
                 }},
                {"RollingBomb", kRollingBombColour, Vector3f(0.7f, 0.7f, 0.7f),
                 [](MonoBehaviour& b) {
                     auto* bomb = DamageScript<RollingBomb>(b);
                     bomb->shot->blastRadius = 15.0f;
                     bomb->shot->speed = 30.0f;
                     bomb->damageMask.m_Mask = kDamageMask;
                 }},
                {"ContactHazard", kContactHazardColour, Vector3f(1.5f, 1.5f, 1.5f),
                 [](MonoBehaviour& b) {
                     auto* hazard = DamageScript<ContactHazard>(b);
                     hazard->shot->damage = 30.0f;
                     hazard->scrollWithWorld = true;
                 }},
                {"DamageLatch", kDamageLatchColour, Vector3f(0.8f, 0.8f, 0.8f), [](MonoBehaviour& b) { DamageScript<DamageLatch>(b)->lifetime = 3.0f; }},
                {"HomingMissile", kHomingMissileColour, Vector3f(0.3f, 0.3f, 1.2f),
                 [](MonoBehaviour& b) { DamageScript<HomingMissile>(b)->hitMask.m_Mask = kDamageMask; }},
                // Slow enough to be seen coming and stepped away from; its damage is the shooter's.
                {kGameEnemyBoltPrefab, kEnemyBoltColour, Vector3f(0.25f, 0.25f, 1.2f),
                 [](MonoBehaviour& b) {
                     // The enemy's bolt is a LaserBolt with its own figures. Its mask has the
                     // player's layer in place of the enemies', so other enemies are left out of
                     // its queries.
                     auto* bolt = DamageScript<LaserBolt>(b);
                     bolt->shot->speed = 40.0f;
                     bolt->shot->damage = 10.0f;
                     bolt->shot->lifetime = 3.0f;
                     bolt->fuse = 3.0f;
                     bolt->damageMask.m_Mask = kEnemyDamageMask;
                 },
                 48},
            };
        }

        // The parent is an index into the description's objects, as returned by Add, or -1 for a
        // root, so a parent has to be added before its children.
        GameSceneObject DamagePart(const char* name, int parent, Vector3f position = Vector3f(0, 0, 0))
        {
            GameSceneObject part;
            part.name = name;
            part.parent = parent;
            part.position = position;
            return part;
        }

        // Finds a made object by name, so a name that is looked up should be unique in its scene.
        // A missing object gives null, which DamageWrapped passes on.
        Transform* DamageNamed(const GameSceneObjects& scene, const char* name)
        {
            GameObject* object = scene.Named(name);
            return object != nullptr ? object->QueryComponent<Transform>() : nullptr;
        }

        // Casts the object's MonoBehaviour unchecked, so it is for objects whose one script is a
        // T. The result can be null: without a behaviour, or when the behaviour has no instance.
        template <class T>
        T* DamageScriptOn(GameObject& go)
        {
            MonoBehaviour* behaviour = go.QueryComponent<MonoBehaviour>();
            return behaviour != nullptr ? static_cast<T*>(behaviour->GetInstance()) : nullptr;
        }
    }

    // Needs the script classes, the Cube mesh and the Gunmetal material in the asset set already:
    // they are read with at, which throws on a missing name instead of setting the error. A false
    // return leaves the prefabs made so far in the shared file and the set.
    bool MakeGameDamageAssets(const MakeBuiltObject& make, GameSharedFile& shared, GameAssetSet& assets, std::string& error)
    {
        g_DamagePreload.clear();
        for (const char* script : {"LaserBolt", "Grenade", "BurstShot", "RollingBomb", "ContactHazard", "DamageLatch", "HomingMissile"})
            g_DamagePreload.push_back(assets.scripts.at(script));
        for (const DamagePrefabRow& row : DamagePrefabRows())
        {
            // LaserBolt gives LaserBoltColour; the material is read back under the same string
            // below.
            const std::string colourName = std::string(row.name) + "Colour";
            if (MakeGamePlayColourMaterial(make, shared, assets, colourName.c_str(), row.colour) == nullptr)
            {
                error = "the material class is not registered";
                return false;
            }
            GameSceneDescription prefab;
            prefab.name = row.name;
            GameSceneObject root;
            root.name = row.name;
            root.scale = row.scale;
            root.mesh = assets.meshes.at("Cube");
            root.materials = {assets.materials.at(colourName)};
            // The contact hazard lies on the track as a spiked mine.
            if (std::string(row.name) == "ContactHazard")
                SetGameHazardModel(root, assets);
            // Two rows are bolts and both carry the LaserBolt class, the enemy's having no class
            // of its own; for the other rows the name is the class.
            const bool bolt = std::string(row.name) == "LaserBolt" || std::string(row.name) == kGameEnemyBoltPrefab;
            GameScript script = GameScriptOf(assets, bolt ? "LaserBolt" : row.name);
            script.fields = row.fields;
            root.scripts.push_back(script);
            root.colliders.push_back({GameCollider::kBox, true, Vector3f(0, 0, 0), Vector3f(1, 1, 1), 0.5f});
            root.finish = &DamageKinematicBody;
            // The root goes in first: AddGamePrefab takes the first object as the prefab, and the
            // trail refers to it by index 0.
            prefab.Add(root);
            // The laser bolt leaves a trail as it flies.
            if (bolt)
                prefab.Add(GameBoltTrail(assets, 0));
            if (!AddGamePrefab(make, shared, assets, prefab, &g_DamagePreload, error))
                return false;
        }

        // The test character's main guns fire the laser bolt where they have no probe shot.
        for (const char* key : kGamePlayerGuns)
        {
            // A gun that was not made is skipped, so the player's guns must be in the set before
            // this call to get a shot.
            auto found = assets.prefabs.find(key);
            if (found == assets.prefabs.end())
                continue;
            // Only an empty projectilePrefab is filled, so a gun with a shot of its own keeps it.
            // The LaserBolt prefab comes from the loop above, hence the order.
            if (auto* gun = DamageScriptOn<WeaponGun>(*found->second); gun != nullptr && gun->projectilePrefab == nullptr)
                gun->projectilePrefab = DamageWrapped(assets.prefabs.at("LaserBolt"));
        }

        // The secondary and special guns, each firing its own dealer at a slow, semi-automatic rate.
        const char* gunShots[] = {"Grenade", "RollingBomb"};
        // gunShots is matched to kGameDamageGuns by index, the first gun firing the Grenade and
        // the second the RollingBomb; a gun added there needs its shot here.
        for (size_t g = 0; g < std::size(kGameDamageGuns); ++g)
        {
            GameObject* shotPrefab = assets.prefabs.at(gunShots[g]);
            GameSceneDescription gun;
            gun.name = kGameDamageGuns[g];
            GameSceneObject root = DamagePart(kGameDamageGuns[g], -1);
            GameScript script = GameScriptOf(assets, "WeaponGun");
            script.fields = [shotPrefab](MonoBehaviour& behaviour) {
                auto* self = DamageScript<WeaponGun>(behaviour);
                self->automatic = false;
                // 60 rounds a minute is one shot a second.
                self->roundsPerMinute = 60;
                self->maxRounds = 0;  // never runs dry in the play test
                self->projectilePrefab = DamageWrapped(shotPrefab);
            };
            root.scripts.push_back(script);
            const int rootIndex = gun.Add(root);
            GameSceneObject barrel = DamagePart("Barrel", rootIndex, Vector3f(0, 0, 0.3f));
            barrel.scale = Vector3f(0.25f, 0.25f, 0.5f);
            barrel.mesh = assets.meshes.at("Cube");
            barrel.materials = {assets.materials.at("Gunmetal")};
            gun.Add(barrel);
            // No preload list is passed, so the guns stay out of g_DamagePreload, which is for the
            // dealers.
            if (!AddGamePrefab(make, shared, assets, gun, nullptr, error))
                return false;
        }

        return true;
    }

    const std::vector<Object*>& GameDamagePreloadObjects() { return g_DamagePreload; }

    void AddGameDamagePooledPrefabs(std::vector<GamePooledPrefab>& prefabs)
    {
        // Ids from 20 on; growth on, so a busy test never runs out. Each row's preload covers what a
        // fight has out at once, so that a run played on does not keep growing the pool.
        int32_t id = 20;
        // The eight rows take ids 20 to 27: LaserBolt 20, Grenade 21, and so on to the enemy's
        // bolt at 27. A row that names no preload count gives 6.
        for (const DamagePrefabRow& row : DamagePrefabRows())
            prefabs.push_back({row.name, row.name, id++, row.preload, true, true, false});
    }

    // Turns off sharedReserve on the player's weapon. It changes the description, so the player
    // and its Weapon child must be in the scene already; without them nothing happens.
    void AddGameDamageLevelParts(GameSceneDescription& scene, const GameAssetSet&)
    {
        int player = -1;
        for (size_t i = 0; i < scene.objects.size(); ++i)
            if (scene.objects[i].parent == -1 && scene.objects[i].name == kGamePlayerObject)
                player = int(i);
        // Only a direct child of the player counts, and its first script must be the Weapon, as
        // the callback casts to it unchecked.
        for (GameSceneObject& object : scene.objects)
            if (player >= 0 && object.parent == player && object.name == "Weapon" && !object.scripts.empty())
            {
                // The existing callback is kept and run first, so its other settings stand and
                // just sharedReserve is overridden. It is copied because the slot it came from is
                // overwritten on the next line.
                std::function<void(MonoBehaviour&)> earlier = object.scripts.front().fields;
                object.scripts.front().fields = [earlier](MonoBehaviour& behaviour) {
                    if (earlier)
                        earlier(behaviour);
                    DamageScript<Weapon>(behaviour)->sharedReserve = false;
                };
            }
    }

    void AddGameDamagePlayTestParts(GameSceneDescription& scene, const GameAssetSet& assets)
    {
        // The callbacks below each copy this map: they run after this function has returned, so
        // they can depend on neither this local nor the caller's set. The game objects behind the
        // pointers still have to be alive then.
        const std::map<std::string, GameObject*> prefabs = assets.prefabs;
        GameSceneObject spawner = DamagePart(kGameDamageSpawnerObject, -1, Vector3f(0, 1.0f, kGameDamageSpawnerZ));
        GameScript spawnerScript = GameScriptOf(assets, "DebugSpawner");
        spawnerScript.fields = [prefabs](MonoBehaviour& behaviour) {
            auto* self = DamageScript<DebugSpawner>(behaviour);
            self->prefabOnSpace = DamageWrapped(prefabs.at("ContactHazard"));
            self->projectileOnAlt = DamageWrapped(prefabs.at("LaserBolt"));
            self->prefabOnHold = DamageWrapped(prefabs.at("Grenade"));
        };
        spawner.scripts.push_back(spawnerScript);
        scene.Add(spawner);

        // The floor the bombs land on, its top at their ground height.
        GameSceneObject floor = DamagePart("LandingFloor", -1, Vector3f(0, -10.96f - 0.25f, 100.0f));
        floor.layer = GameNames::kTrackLayer;
        floor.scripts.push_back(GameScriptOf(assets, "LandingSurface"));
        // The box is 0.5 thick about a centre at -10.96 - 0.25 = -11.21, so its top is at -10.96.
        // Being 400 long about z 100, it runs from -100 to 300.
        floor.colliders.push_back({GameCollider::kBox, true, Vector3f(0, 0, 0), Vector3f(60, 0.5f, 400), 0.5f});
        scene.Add(floor);
        // The ground behind the player (the test track starts at the player): a thrown grenade falls
        // back onto it and bursts there.
        GameSceneObject ground = DamagePart("GrenadeFloor", -1, Vector3f(0, -0.25f, -40.5f));
        ground.layer = GameNames::kTrackLayer;
        // A centre at -0.25 and a thickness of 0.5 put the top at 0; 79 long about z -40.5, it
        // runs from -80 to -1. This one is solid, unlike the landing floor's trigger.
        ground.colliders.push_back({GameCollider::kBox, false, Vector3f(0, 0, 0), Vector3f(30, 0.5f, 79), 0.5f});
        scene.Add(ground);

        int player = -1;
        for (size_t i = 0; i < scene.objects.size(); ++i)
            if (scene.objects[i].parent == -1 && scene.objects[i].name == kGamePlayerObject)
                player = int(i);
        // What follows hangs from the player, so a scene without one gets just the spawner and the
        // two floors.
        if (player < 0)
            return;
        GameSceneObject hitZone = DamagePart("HitZone", player, Vector3f(0, 1.0f, 0));
        hitZone.colliders.push_back({GameCollider::kBox, false, Vector3f(0, 0, 0), Vector3f(1, 2, 1), 0.5f});
        scene.Add(hitZone);

        // The barrage waits switched off; each switch-on fires one barrage.
        GameSceneObject barrage = DamagePart("MissileBarrage", player, Vector3f(0, 1.5f, 0));
        barrage.active = false;
        GameScript barrageScript = GameScriptOf(assets, "MissileBarrage");
        barrageScript.fields = [prefabs](MonoBehaviour& behaviour) {
            auto* self = DamageScript<MissileBarrage>(behaviour);
            self->missilePrefab = DamageWrapped(prefabs.at("HomingMissile"));
            self->maxMissiles = 4;
            self->radius = 120.0f;
        };
        barrage.scripts.push_back(barrageScript);
        // The launch point is described after the barrage, so it is found by name among the made
        // objects. If it or the script instance is missing, launchPoints is left alone and the
        // link still succeeds.
        barrage.link = [](const GameSceneObjects& made, GameObject& go, std::string&) {
            auto* self = DamageScriptOn<MissileBarrage>(go);
            Transform* point = DamageNamed(made, "BarragePoint");
            if (self != nullptr && point != nullptr)
            {
                self->launchPoints = managed::ArrayNew(managed::ClassOf<ve::Transform>(), 1);
                managed::ArraySetRef(self->launchPoints, 0, DamageWrapped(point));
            }
            return true;
        };
        const int barrageIndex = scene.Add(barrage);
        scene.Add(DamagePart("BarragePoint", barrageIndex, Vector3f(0, 0.5f, 0.5f)));

        // The field waits with its visual hidden; a launch shows and grows it.
        GameSceneObject field = DamagePart("ShockwaveField", player);
        field.scripts.push_back(GameScriptOf(assets, "ShockwaveField"));
        field.link = [](const GameSceneObjects& made, GameObject& go, std::string&) {
            auto* self = DamageScriptOn<ShockwaveField>(go);
            if (self != nullptr)
            {
                self->growingPart = DamageWrapped(DamageNamed(made, "ShockwaveGrowth"));
                self->mover = DamageWrapped(DamageNamed(made, "ShockwaveMover"));
            }
            return true;
        };
        const int fieldIndex = scene.Add(field);
        // The tree is field, visual, growth: switching the visual takes the growing sphere and its
        // relay with it, while the field's own script and the mover, a sibling of the visual, stay
        // active.
        GameSceneObject visual = DamagePart("ShockwaveVisual", fieldIndex);
        visual.active = false;
        const int visualIndex = scene.Add(visual);
        GameSceneObject growth = DamagePart("ShockwaveGrowth", visualIndex);
        growth.colliders.push_back({GameCollider::kSphere, true, Vector3f(0, 0, 0), Vector3f(1, 1, 1), 0.5f});
        GameScript relay = GameScriptOf(assets, "ShockwaveRelay");
        growth.scripts.push_back(relay);
        // The relay is given the field's script instance rather than its transform, so the object
        // named ShockwaveField should carry that script and no other.
        growth.link = [](const GameSceneObjects& made, GameObject& go, std::string&) {
            auto* self = DamageScriptOn<ShockwaveRelay>(go);
            GameObject* owner = made.Named("ShockwaveField");
            if (self != nullptr && owner != nullptr)
                self->owner = DamageScriptOn<ShockwaveField>(*owner);
            return true;
        };
        scene.Add(growth);
        scene.Add(DamagePart("ShockwaveMover", fieldIndex));
    }

    // Adds a track segment that sets out the given enemies, each with its own spot and route, and
    // an extra prefab if one is named. The fields callback sets plain values, while link fills
    // what refers to made objects. Spots and route points are children of a root at the origin, so
    // moving the root through the returned index moves them together. An extraPrefab that is not
    // in the set throws.
    int AddGameStandingSegment(GameSceneDescription& scene, const GameAssetSet& assets, const std::string& name, const std::vector<GameStandingEnemy>& enemies,
                               const char* extraPrefab, Vector3f extraSpot)
    {
        GameObject* extra = extraPrefab != nullptr ? assets.prefabs.at(extraPrefab) : nullptr;
        GameSceneObject root = DamagePart(name.c_str(), -1);
        GameScript segmentScript = GameScriptOf(assets, "TrackSegment");
        segmentScript.fields = [](MonoBehaviour& behaviour) {
            auto* segment = DamageScript<TrackSegment>(behaviour);
            segment->enemySpawning = 1;
            segment->extraChance = 1.0f;
        };
        root.scripts.push_back(segmentScript);
        // These names tie the link to the children added below, and both must build them alike.
        // For a segment named Targets, the second enemy has TargetsSpot1 and route points
        // TargetsRoute1_0 and TargetsRoute1_1; the extra has TargetsSpotExtra. Segments in one
        // scene need different names, or a lookup could find another's spot.
        const std::string prefix = name + "Spot";
        const std::string routePrefix = name + "Route";
        root.link = [extra, enemies, prefix, routePrefix](const GameSceneObjects& made, GameObject& go, std::string&) {
            auto* segment = DamageScriptOn<TrackSegment>(go);
            if (segment == nullptr)
                return true;  // the game's classes are not loaded here: the fields stay unset
            // Two keys of equal value with flat tangents make the curve constant: with three
            // enemies it gives 3 at 0, at 1 and in between.
            const float count = float(enemies.size());
            const ve::Keyframe keys[2] = {{0.0f, count, 0.0f, 0.0f, 0, 0.0f, 0.0f}, {1.0f, count, 0.0f, 0.0f, 0, 0.0f, 0.0f}};
            segment->enemyCountCurve = ve::NewAnimationCurve(ve::NewKeyframeArray(keys, 2));
            segment->enemyGroups = managed::ArrayNew(managed::ClassOf<EnemySpawnGroup>(), enemies.size());
            // Each enemy gets a group of its own with one spot, one entry and one key, so a group
            // offers no choice between enemies or places.
            for (size_t i = 0; i < enemies.size(); ++i)
            {
                EnemySpawnGroup* group = NewEnemySpawnGroup();
                const std::string label = std::to_string(i);
                group->label = managed::StringNew(label.c_str());
                group->spawnPoint = DamageWrapped(DamageNamed(made, (prefix + label).c_str()));
                group->activationDistance = 0.0f;
                group->speedOverride = enemies[i].speed;
                // The points are added by index, so the route keeps its order; an empty route adds
                // none.
                for (size_t w = 0; w < enemies[i].route.size(); ++w)
                    playmanaged::Add<ve::Transform*>(group->pathPoints,
                                                     DamageWrapped(DamageNamed(made, (routePrefix + label + "_" + std::to_string(w)).c_str())));
                EnemySpawnEntry* entry = NewEnemySpawnEntry(0.0f, 99.0f);
                playmanaged::Add<managed::String*>(entry->enemyKeys, managed::StringNew(enemies[i].key));
                playmanaged::Add<EnemySpawnEntry*>(group->entries, entry);
                managed::ArraySetRef(segment->enemyGroups, i, group);
            }
            // The same pointer decides below whether the extra's spot is added, so the prefab and
            // its point are set together or not at all.
            if (extra != nullptr)
            {
                segment->extraPrefabs = managed::ArrayNew(managed::ClassOf<ve::Transform>(), 1);
                managed::ArraySetRef(segment->extraPrefabs, 0, DamageWrapped(extra));
                segment->extraPoints = managed::ArrayNew(managed::ClassOf<ve::Transform>(), 1);
                managed::ArraySetRef(segment->extraPoints, 0, DamageWrapped(DamageNamed(made, (prefix + "Extra").c_str())));
            }
            return true;
        };
        const int rootIndex = scene.Add(root);
        // The spots face the player, as a segment's spawn points do.
        for (size_t i = 0; i < enemies.size(); ++i)
        {
            GameSceneObject spot = DamagePart((prefix + std::to_string(i)).c_str(), rootIndex, enemies[i].at);
            // Half a turn about y, in radians, so a spot looks along -z instead of +z.
            spot.rotation = EulerToQuaternion(Vector3f(0, 3.14159265f, 0));
            scene.Add(spot);
            for (size_t w = 0; w < enemies[i].route.size(); ++w)
            {
                GameSceneObject point = DamagePart((routePrefix + std::to_string(i) + "_" + std::to_string(w)).c_str(), rootIndex, enemies[i].route[w]);
                point.rotation = spot.rotation;
                scene.Add(point);
            }
        }
        if (extra != nullptr)
            scene.Add(DamagePart((prefix + "Extra").c_str(), rootIndex, extraSpot));
        return rootIndex;
    }

    // Builds on the input play-test scene and adds the targets to it. Each target gives just a key
    // and a position, so its route is empty. The hazard goes in as the segment's extra, so the
    // ContactHazard prefab must have been made before.
    void DescribeDamagePlayTestScene(GameSceneDescription& scene, const GameAssetSet& assets)
    {
        DescribeInputPlayTestScene(scene, assets);
        std::vector<GameStandingEnemy> targets;
        for (const Vector3f& at : kGameDamageTargetSpots)
            targets.push_back({GameNames::kTestHoverEnemy, at});
        (void)AddGameStandingSegment(scene, assets, kGameDamageTargetsObject, targets, "ContactHazard", kGameDamageHazardSpot);
    }
}
