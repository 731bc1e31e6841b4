#include "Testing/ContentBuilder/Game/GameContentEnemies.h"

#include <string>
#include <vector>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Play/Enemies/Enemy.h"
#include "GameScripts/Play/Enemies/EnemyAtlas.h"
#include "GameScripts/Play/Enemies/FlightEffects.h"
#include "GameScripts/Play/Pool/PlayManaged.h"
#include "GameScripts/Play/Weapons/Weapon.h"
#include "GameScripts/Play/Weapons/WeaponGun.h"
#include "ManagedApi/CoreModule/AnimationCurve.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/RendererApi.h"
#include "ManagedApi/PhysicsModule/PhysicsModule.h"
#include "Modules/Physics/PhysicsComponents.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/Transform.h"

namespace contentbuilder
{
    namespace
    {
        namespace ve = VeltoEngine;
        namespace pm = playmanaged;

        std::vector<Object*> g_EnemyPreload;

        struct EnemyTestPrefab
        {
            const char* name;
            const char* definition;
            TexelColour colour;
            const char* mainKey;
            const char* slotKey;  // empty: no slot behaviour
            bool flyOnAfterPath;
            bool tumbleOnDeath;
        };
        const EnemyTestPrefab kEnemyTestPrefabs[] = {
            {GameNames::kTestHoverEnemy, GameNames::kTestHoverDefinition, kTestHoverColour, "hover", "", false, false},
            {GameNames::kTestPathEnemy, GameNames::kTestPathDefinition, kTestPathColour, "path", "", true, true},
            {GameNames::kTestTurretEnemy, GameNames::kTestTurretDefinition, kTestTurretColour, "hover", "aim", false, false},
        };

        template <class T>
        T* EnemyScriptOn(GameObject* go)
        {
            if (go == nullptr)
                return nullptr;
            for (size_t i = 0; i < go->GetComponentCount(); ++i)
                if (auto* behaviour = dynamic_cast<MonoBehaviour*>(go->GetComponentPtrAtIndex(i)))
                    if (managed::Object* instance = static_cast<managed::Object*>(behaviour->GetInstance());
                        instance != nullptr && managed::ObjectIsInstanceOf(instance, managed::ClassOf<T>()))
                        return static_cast<T*>(instance);
            return nullptr;
        }
        template <class T, class Native>
        T* EnemyWrapped(Native* native)
        {
            return native != nullptr ? reinterpret_cast<T*>(GetOrCreateScriptingWrapper(native)) : nullptr;
        }
        ve::Transform* EnemyTransformOf(GameObject* go)
        {
            return go != nullptr ? ve::GameObject_get_transform(EnemyWrapped<ve::GameObject>(go)) : nullptr;
        }

        GameSceneObject EnemyPart(const char* name, int parent, Vector3f position, Vector3f scale)
        {
            GameSceneObject part;
            part.name = name;
            part.parent = parent;
            part.position = position;
            part.scale = scale;
            return part;
        }

        // A flat curve of 1: the definition's numbers stand at every difficulty (a curve without keys
        // would read 0 and scale every value away).
        ve::AnimationCurve* EnemyFlatCurve()
        {
            const ve::Keyframe keys[2] = {{0.0f, 1.0f, 0.0f, 0.0f, 0, 0.0f, 0.0f}, {1.0f, 1.0f, 0.0f, 0.0f, 0, 0.0f, 0.0f}};
            return ve::NewAnimationCurve(ve::NewKeyframeArray(keys, 2));
        }

        // The enemy's numbers before its definition applies: one behaviour slot (the main behaviour's
        // settings too), a gentle hover, no route yet.
        EnemyStats* EnemyTestStats(const EnemyTestPrefab& row)
        {
            auto* stats = static_cast<EnemyStats*>(managed::ObjectNew(managed::ClassOf<EnemyStats>()));
            stats->hover = true;
            // Low enough that the runner's guns, a unit above the track, hit the body at either end.
            stats->hoverHeightA = 1.0f;
            stats->hoverHeightB = 1.4f;
            stats->hoverLegTime = 1.5f;
            stats->health = stats->maxHealth = 1;
            stats->pointsCurve = EnemyFlatCurve();
            stats->coinsCurve = EnemyFlatCurve();
            stats->healthCurve = EnemyFlatCurve();
            stats->path = managed::ArrayNew(managed::ClassOf<ve::Transform>(), 0);
            stats->settings = managed::ArrayNew(managed::ClassOf<BehaviourSettings>(), 1);
            auto* settings = static_cast<BehaviourSettings*>(managed::ObjectNew(managed::ClassOf<BehaviourSettings>()));
            BehaviourSettings_ctor(settings);
            settings->damageCurve = EnemyFlatCurve();
            settings->rateCurve = EnemyFlatCurve();
            if (std::string(row.slotKey) == "aim")
            {
                settings->armed = false;  // never turns: fires while the player lies within the angle
                settings->fireAngle = 25.0f;
                settings->turnSpeed = 60.0f;
                settings->attackKind = 0;
                settings->gunIndex = 0;
            }
            managed::ArraySetRef(stats->settings, 0, settings);
            // The turret counts among the middle category (types 5 to 8), whose kill a weapon run asks for.
            stats->kind = std::string(row.slotKey) == "aim" ? 5 : 0;
            return stats;
        }

        // Each type's own build around its body, in dark metal or its own colour, and the parts its
        // FlightEffects spins: the hover's rotor above it and its skirt, the path flyer's wings and
        // nose propeller, the turret's radar on top and its four legs.
        struct EnemyLookPart
        {
            const char* name;
            Vector3f position;
            Vector3f euler;  // degrees
            Vector3f scale;
            bool ownColour;
            bool spins;
        };
        std::vector<EnemyLookPart> EnemyLookParts(const EnemyTestPrefab& row, float& spinSpeed)
        {
            const std::string key = row.name;
            if (key == GameNames::kTestHoverEnemy)
            {
                spinSpeed = 720.0f;
                return {{"Rotor", Vector3f(0, 0.65f, 0), Vector3f(-90, 0, 0), Vector3f(1.5f, 0.16f, 0.05f), false, true},
                        {"RotorHub", Vector3f(0, 0.58f, 0), Vector3f(0, 0, 0), Vector3f(0.2f, 0.2f, 0.2f), false, false},
                        {"Skirt", Vector3f(0, -0.55f, 0), Vector3f(0, 45, 0), Vector3f(0.75f, 0.12f, 0.75f), false, false}};
            }
            if (key == GameNames::kTestPathEnemy)
            {
                spinSpeed = 900.0f;
                return {{"WingL", Vector3f(-0.85f, 0, -0.1f), Vector3f(0, 0, 8), Vector3f(0.9f, 0.08f, 0.5f), true, false},
                        {"WingR", Vector3f(0.85f, 0, -0.1f), Vector3f(0, 0, -8), Vector3f(0.9f, 0.08f, 0.5f), true, false},
                        {"Fin", Vector3f(0, 0.6f, -0.4f), Vector3f(0, 0, 0), Vector3f(0.06f, 0.5f, 0.3f), true, false},
                        {"Propeller", Vector3f(0, 0, 0.56f), Vector3f(0, 0, 0), Vector3f(0.9f, 0.1f, 0.04f), false, true}};
            }
            spinSpeed = 180.0f;
            return {{"Radar", Vector3f(0, 1.25f, 0), Vector3f(-90, 0, 0), Vector3f(0.7f, 0.12f, 0.05f), false, true},
                    {"LegFL", Vector3f(-0.4f, -0.7f, 0.4f), Vector3f(0, 0, 0), Vector3f(0.12f, 0.4f, 0.12f), false, false},
                    {"LegFR", Vector3f(0.4f, -0.7f, 0.4f), Vector3f(0, 0, 0), Vector3f(0.12f, 0.4f, 0.12f), false, false},
                    {"LegBL", Vector3f(-0.4f, -0.7f, -0.4f), Vector3f(0, 0, 0), Vector3f(0.12f, 0.4f, 0.12f), false, false},
                    {"LegBR", Vector3f(0.4f, -0.7f, -0.4f), Vector3f(0, 0, 0), Vector3f(0.12f, 0.4f, 0.12f), false, false}};
        }

        void AddEnemyLookParts(GameSceneDescription& prefab, const GameAssetSet& assets, const EnemyTestPrefab& row, int rootIndex, Material* colour)
        {
            float spinSpeed = 0.0f;
            std::vector<std::string> spinning;
            for (const EnemyLookPart& look : EnemyLookParts(row, spinSpeed))
            {
                GameSceneObject part = EnemyPart(look.name, rootIndex, look.position, look.scale);
                const float toRadians = 3.14159265f / 180.0f;
                part.rotation = EulerToQuaternion(look.euler * toRadians);
                part.mesh = assets.meshes.at("Cube");
                part.materials = {look.ownColour ? colour : assets.materials.at("Gunmetal")};
                prefab.Add(part);
                if (look.spins)
                    spinning.push_back(look.name);
            }
            GameSceneObject& root = prefab.objects[size_t(rootIndex)];
            root.link = [previous = root.link, spinning, spinSpeed](const GameSceneObjects& made, GameObject& go, std::string& reason) {
                if (previous && !previous(made, go, reason))
                    return false;
                auto* effects = EnemyScriptOn<FlightEffects>(&go);
                if (effects == nullptr)
                    return true;
                effects->spinners = managed::ArrayNew(managed::ClassOf<ve::Transform>(), spinning.size());
                for (size_t i = 0; i < spinning.size(); ++i)
                    managed::ArraySetRef(effects->spinners, i, EnemyTransformOf(made.Named(spinning[i])));
                effects->spinSpeed = spinSpeed;
                return true;
            };
        }

        // The enemy's parts added to the description under the parent (-1: the enemy is a root), its
        // root named rootName at the position; the root's index. Its parts link to each other by
        // index, so that a scene holding other objects of the same names (the player's "Weapon")
        // wires the enemy's own.
        int AddEnemyParts(GameSceneDescription& prefab, const GameAssetSet& assets, const EnemyTestPrefab& row, int parent, const std::string& rootName,
                          Vector3f position, bool scrollWithWorld)
        {
            Material* colour = assets.materials.at(std::string(row.name) + "Colour");
            GameSceneObject root = EnemyPart(rootName.c_str(), parent, position, Vector3f(1.6f, 1.0f, 1.6f));
            root.mesh = assets.meshes.at("Cube");
            root.materials = {colour};
            root.colliders.push_back({GameCollider::kBox, false, Vector3f(0, 0, 0), Vector3f(1, 1, 1), 0.5f});
            root.layer = GameNames::kEnemyLayer;  // where the game's shots and blasts look for enemies
            GameScript enemy = GameScriptOf(assets, "Enemy");
            enemy.fields = [row, scrollWithWorld](MonoBehaviour& behaviour) {
                auto* self = static_cast<Enemy*>(behaviour.GetInstance());
                self->enemyKey = managed::StringNew(row.definition);
                self->stats = EnemyTestStats(row);
                pm::Add<managed::String*>(self->mainBehaviourKeys, managed::StringNew(row.mainKey));
                if (row.slotKey[0] != '\0')
                    pm::Add<managed::String*>(self->slotBehaviourKeys, managed::StringNew(row.slotKey));
                self->flyOnAfterPath = row.flyOnAfterPath;
                self->tumbleOnDeath = row.tumbleOnDeath;
                self->scrollWithWorld = scrollWithWorld;
                self->floorY = -20.0f;
            };
            root.scripts.push_back(enemy);
            root.scripts.push_back(GameScriptOf(assets, "FlightEffects"));
            // A kinematic body carries the collider, so that it reports its contacts.
            root.finish = [](const MakeBuiltObject& make, GameObject& go, std::string& reason) {
                auto* body = static_cast<Rigidbody*>(make(TYPEOF(Rigidbody)));
                if (body == nullptr)
                {
                    reason = "the rigid body class is not registered";
                    return false;
                }
                body->Reset();
                body->SetIsKinematic(true);
                body->SetUseGravity(false);
                go.AddComponentInternal(body);
                return true;
            };
            const bool turret = std::string(row.slotKey) == "aim";
            const TexelColour flat = row.colour;
            const int rootIndex = prefab.Add(root);
            const int first = int(prefab.objects.size());
            // The parts after the root: the weapon, its gun and (a turret's) the turret part.
            const int weaponIndex = first, gunIndex = first + 1, turretIndex = turret ? first + 2 : -1;
            // The references between the parts, once every part exists.
            prefab.objects[size_t(rootIndex)].link = [turret, flat, weaponIndex, gunIndex, turretIndex](const GameSceneObjects& made, GameObject& go,
                                                                                                      std::string& reason) {
                auto* self = EnemyScriptOn<Enemy>(&go);
                if (self == nullptr)
                    return true;  // the game's classes are not compiled in: nothing to wire
                auto* effects = EnemyScriptOn<FlightEffects>(&go);
                auto* weapon = EnemyScriptOn<Weapon>(made.gameObjects[size_t(weaponIndex)]);
                auto* gun = EnemyScriptOn<WeaponGun>(made.gameObjects[size_t(gunIndex)]);
                if (effects == nullptr || weapon == nullptr || gun == nullptr)
                {
                    reason = "an enemy part of " + std::string(go.GetName()) + " is missing";
                    return false;
                }
                self->weapon = weapon;
                self->flightEffects = effects;
                // Between flashes the material shows the enemy's own colour.
                effects->baseColor = ve::Color{float(flat.r) / 255.0f, float(flat.g) / 255.0f, float(flat.b) / 255.0f, 1.0f};
                self->colliders = managed::ArrayNew(managed::ClassOf<ve::Collider>(), 1);
                managed::ArraySetRef(self->colliders, 0, EnemyWrapped<ve::Collider>(go.QueryComponent<Collider>()));
                effects->renderers = managed::ArrayNew(managed::ClassOf<ve::Renderer>(), 1);
                managed::ArraySetRef(effects->renderers, 0, EnemyWrapped<ve::Renderer>(go.QueryComponent<MeshRenderer>()));
                pm::Add<WeaponGun*>(weapon->guns, gun);
                pm::Add<ve::Transform*>(weapon->gunMounts, EnemyTransformOf(made.gameObjects[size_t(gunIndex)]));
                if (turret)
                    pm::RefAt<BehaviourSettings>(self->stats->settings, 0)->part = EnemyTransformOf(made.gameObjects[size_t(turretIndex)]);
                return true;
            };
            GameSceneObject weaponObject = EnemyPart("Weapon", rootIndex, Vector3f(0, 0, 0), Vector3f(1, 1, 1));
            weaponObject.scripts.push_back(GameScriptOf(assets, "Weapon"));
            const int weaponAt = prefab.Add(weaponObject);
            GameSceneObject gunObject = EnemyPart("Gun0", weaponAt, Vector3f(0, 0, 0.8f), Vector3f(1, 1, 1));
            GameScript gunScript = GameScriptOf(assets, "WeaponGun");
            // The enemies' shots are the game's laser bolt, as the runner's are.
            GameObject* bolt = assets.prefabs.count("LaserBolt") != 0 ? assets.prefabs.at("LaserBolt") : nullptr;
            gunScript.fields = [bolt](MonoBehaviour& behaviour) {
                auto* self = static_cast<WeaponGun*>(behaviour.GetInstance());
                self->automatic = true;
                self->roundsPerMinute = 120;
                self->maxRounds = 0;
                if (bolt != nullptr)
                    self->projectilePrefab = EnemyTransformOf(bolt);
            };
            gunObject.scripts.push_back(gunScript);
            prefab.Add(gunObject);
            if (turret)
            {
                // The turret's part on top, facing the enemy's own forward.
                GameSceneObject part = EnemyPart("Turret", rootIndex, Vector3f(0, 0.8f, 0), Vector3f(0.4f, 0.6f, 0.4f));
                part.mesh = assets.meshes.at("Cube");
                part.materials = {colour};
                prefab.Add(part);
            }
            AddEnemyLookParts(prefab, assets, row, rootIndex, colour);
            return rootIndex;
        }

        GameSceneDescription EnemyTestPrefabDescription(const GameAssetSet& assets, const EnemyTestPrefab& row)
        {
            GameSceneDescription prefab;
            prefab.name = row.name;
            (void)AddEnemyParts(prefab, assets, row, -1, row.name, Vector3f(0, 0, 0), true);
            return prefab;
        }
    }

    int AddGameTutorialEnemy(GameSceneDescription& scene, const GameAssetSet& assets, int parent, const std::string& name, Vector3f position)
    {
        const int root = AddEnemyParts(scene, assets, kEnemyTestPrefabs[0], parent, name, position, false);
        scene.objects[size_t(root)].active = false;
        return root;
    }

    const std::vector<GameEnemyTestDefinition>& GameEnemyTestDefinitions()
    {
        // key, health, speed, hit, kill, stop, engage hard / easy, activation, coins, drop, damage, rate
        static const std::vector<GameEnemyTestDefinition> rows = {
            {GameNames::kTestHoverDefinition, 3, 4.0, 1, 10, 0, 0, 0, 0, 2.0, 2.0, 1.0, 1, 120},
            {GameNames::kTestPathDefinition, 2, 10.0, 1, 25, 0, 0, 0, 0, 3.0, 3.0, 1.0, 1, 120},
            {GameNames::kTestTurretDefinition, 5, 4.0, 1, 30, 0, 0, 0, 0, 4.0, 4.0, 1.0, 1, 300},
        };
        return rows;
    }

    bool MakeGameEnemyAssets(const MakeBuiltObject& make, GameSharedFile& shared, GameAssetSet& assets, std::string& error)
    {
        g_EnemyPreload.clear();
        for (const EnemyTestPrefab& row : kEnemyTestPrefabs)
            if (MakeGamePlayColourMaterial(make, shared, assets, (std::string(row.name) + "Colour").c_str(), row.colour) == nullptr)
            {
                error = "the material class is not registered";
                return false;
            }
        for (const EnemyTestPrefab& row : kEnemyTestPrefabs)
        {
            GameSceneObjects made;
            if (!MakeGameSceneObjects(make, EnemyTestPrefabDescription(assets, row), made, error))
                return false;
            assets.prefabs[row.name] = made.gameObjects.front();
            shared.AddPrefab(made);
            for (GameObject* go : made.gameObjects)
            {
                g_EnemyPreload.push_back(go);
                for (size_t i = 0; i < go->GetComponentCount(); ++i)
                    g_EnemyPreload.push_back(go->GetComponentPtrAtIndex(i));
            }
        }
        return true;
    }

    const std::vector<Object*>& GameEnemyPreloadObjects() { return g_EnemyPreload; }

    void AddGameEnemyPooledPrefabs(std::vector<GamePooledPrefab>& prefabs)
    {
        for (size_t i = 0; i < std::size(kEnemyTestPrefabs); ++i)
            prefabs.push_back({kEnemyTestPrefabs[i].name, kEnemyTestPrefabs[i].name, kTestEnemyPoolIds[i], 4, true, true, false});
    }

    void AddGameEnemyLevelParts(GameSceneDescription& scene, const GameAssetSet& assets)
    {
        GameSceneObject atlasObject;
        atlasObject.name = GameNames::kEnemyAtlasObject;
        GameScript atlas = GameScriptOf(assets, "EnemyAtlas");
        std::vector<std::pair<std::string, GameObject*>> entries;
        for (const EnemyTestPrefab& row : kEnemyTestPrefabs)
            entries.push_back({row.name, assets.prefabs.at(row.name)});
        atlas.fields = [entries](MonoBehaviour& behaviour) {
            auto* self = static_cast<EnemyAtlas*>(behaviour.GetInstance());
            EnemyAtlasGroup* group = NewEnemyAtlasGroup();
            group->title = managed::StringNew("Test enemies");
            for (const auto& [key, prefab] : entries)
                pm::Add<EnemyAtlasEntry*>(group->entries, NewEnemyAtlasEntry(managed::StringNew(key.c_str()), EnemyWrapped<ve::GameObject>(prefab)));
            pm::Add<EnemyAtlasGroup*>(self->groups, group);
        };
        atlasObject.scripts.push_back(atlas);
        scene.Add(atlasObject);
    }
}
