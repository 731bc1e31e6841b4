#include "Testing/ContentBuilder/Game/GameContentEnemies.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>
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
        // Whether the path flier's prefab being made loops its route (MakeGameEnemyAssets).
        bool g_PathFlierLoops = false;

        // One part of an enemy's build around its body: in dark metal or the enemy's own colour,
        // spun by its FlightEffects or still.
        struct EnemyLookPart
        {
            const char* name;
            const char* mesh;
            Vector3f position;
            Vector3f euler;  // degrees
            Vector3f scale;
            bool ownColour;
            bool spins;
        };

        // An enemy prefab: its key (the prefab's, the atlas entry's and, for the roster, the
        // definition's), its definition, its colour, its main and slot behaviours, its kind (the
        // type the achievements and the weapon run count), its family (the atlas group), its body
        // and the parts of its build. A "swing" slot swings the part named "Swing"; an "aim" or
        // "sweep" slot turns the part named "Turret", which carries the gun; the others carry the
        // gun on the body. An armed aiming turret turns toward the runner; an unarmed one fires while
        // the runner stands within its fire angle.
        struct EnemyPrefabRow
        {
            const char* name;
            const char* definition;
            TexelColour colour;
            const char* mainKey;
            const char* slotKey;  // empty: no slot behaviour
            bool flyOnAfterPath;
            bool tumbleOnDeath;
            int32_t kind;
            const char* family;
            const char* bodyMesh;
            Vector3f bodyScale;
            float spinSpeed;
            bool armed;
            std::vector<EnemyLookPart> look;
        };

        constexpr const char* kGroundFamily = "Ground";
        constexpr const char* kAirFamily = "Air";
        constexpr const char* kTurretFamily = "Turrets";
        constexpr const char* kTestFamily = "Test enemies";

        bool RowHasTurret(const EnemyPrefabRow& row) { return std::string(row.slotKey) == "aim" || std::string(row.slotKey) == "sweep"; }

        const std::vector<EnemyPrefabRow>& EnemyPrefabRows()
        {
            const Vector3f none(0, 0, 0);
            static const std::vector<EnemyPrefabRow> rows = {
                // The three test enemies: the hover with its rotor and skirt, the path flyer with its
                // wings, fin and nose propeller, the turret with its radar on four legs.
                {GameNames::kTestHoverEnemy, GameNames::kTestHoverDefinition, kTestHoverColour, "hover", "", false, false, 0, kTestFamily, "Cube",
                 Vector3f(1.6f, 1.0f, 1.6f), 720.0f, false,
                 {{"Rotor", "Cube", Vector3f(0, 0.65f, 0), Vector3f(-90, 0, 0), Vector3f(1.5f, 0.16f, 0.05f), false, true},
                  {"RotorHub", "Cube", Vector3f(0, 0.58f, 0), none, Vector3f(0.2f, 0.2f, 0.2f), false, false},
                  {"Skirt", "Cube", Vector3f(0, -0.55f, 0), Vector3f(0, 45, 0), Vector3f(0.75f, 0.12f, 0.75f), false, false}}},
                {GameNames::kTestPathEnemy, GameNames::kTestPathDefinition, kTestPathColour, "path", "", true, true, 0, kTestFamily, "Cube",
                 Vector3f(1.6f, 1.0f, 1.6f), 900.0f, false,
                 {{"WingL", "Cube", Vector3f(-0.85f, 0, -0.1f), Vector3f(0, 0, 8), Vector3f(0.9f, 0.08f, 0.5f), true, false},
                  {"WingR", "Cube", Vector3f(0.85f, 0, -0.1f), Vector3f(0, 0, -8), Vector3f(0.9f, 0.08f, 0.5f), true, false},
                  {"Fin", "Cube", Vector3f(0, 0.6f, -0.4f), none, Vector3f(0.06f, 0.5f, 0.3f), true, false},
                  {"Propeller", "Cube", Vector3f(0, 0, 0.56f), none, Vector3f(0.9f, 0.1f, 0.04f), false, true}}},
                // The turret counts among the middle category (types 5 to 8), whose kill a weapon run asks for.
                {GameNames::kTestTurretEnemy, GameNames::kTestTurretDefinition, kTestTurretColour, "hover", "aim", false, false, 5, kTestFamily, "Cube",
                 Vector3f(1.6f, 1.0f, 1.6f), 180.0f, false,
                 {{"Turret", "Cube", Vector3f(0, 0.45f, 0), none, Vector3f(0.4f, 0.6f, 0.4f), true, false},
                  {"Radar", "Cube", Vector3f(0, 0.95f, 0), Vector3f(-90, 0, 0), Vector3f(0.7f, 0.12f, 0.05f), false, true},
                  {"LegFL", "Cube", Vector3f(-0.4f, -0.7f, 0.4f), none, Vector3f(0.12f, 0.4f, 0.12f), false, false},
                  {"LegFR", "Cube", Vector3f(0.4f, -0.7f, 0.4f), none, Vector3f(0.12f, 0.4f, 0.12f), false, false},
                  {"LegBL", "Cube", Vector3f(-0.4f, -0.7f, -0.4f), none, Vector3f(0.12f, 0.4f, 0.12f), false, false},
                  {"LegBR", "Cube", Vector3f(0.4f, -0.7f, -0.4f), none, Vector3f(0.12f, 0.4f, 0.12f), false, false}}},
                // The roster, by type 0 to 14.
                {"Crawler", "Crawler", {120, 200, 60, 255}, "hover", "", false, false, 0, kGroundFamily, "Capsule", Vector3f(1.2f, 0.5f, 1.2f), 0.0f, false,
                 {{"LegL0", "Cube", Vector3f(-0.7f, -0.3f, 0.3f), Vector3f(0, 0, 30), Vector3f(0.5f, 0.1f, 0.1f), false, false},
                  {"LegL1", "Cube", Vector3f(-0.7f, -0.3f, -0.3f), Vector3f(0, 0, 30), Vector3f(0.5f, 0.1f, 0.1f), false, false},
                  {"LegR0", "Cube", Vector3f(0.7f, -0.3f, 0.3f), Vector3f(0, 0, -30), Vector3f(0.5f, 0.1f, 0.1f), false, false},
                  {"LegR1", "Cube", Vector3f(0.7f, -0.3f, -0.3f), Vector3f(0, 0, -30), Vector3f(0.5f, 0.1f, 0.1f), false, false}}},
                {"Hopper", "Hopper", {240, 200, 40, 255}, "hover", "swing", false, false, 1, kGroundFamily, "Sphere", Vector3f(1.4f, 1.4f, 1.4f), 0.0f, false,
                 {{"Swing", "Cube", Vector3f(0, 0.9f, 0), none, Vector3f(1.8f, 0.12f, 0.3f), true, false},
                  {"Foot", "Cylinder", Vector3f(0, -0.8f, 0), none, Vector3f(0.8f, 0.2f, 0.8f), false, false}}},
                {"Roller", "Roller", {200, 120, 40, 255}, "path", "", true, true, 2, kGroundFamily, "Cylinder", Vector3f(1.6f, 0.8f, 1.6f), 540.0f, false,
                 {{"Wheel", "Cylinder", Vector3f(0, 0, 0), Vector3f(0, 0, 90), Vector3f(1.1f, 0.9f, 1.1f), false, true},
                  {"Hub", "Sphere", Vector3f(0, 0.5f, 0), none, Vector3f(0.5f, 0.5f, 0.5f), true, false}}},
                {"Flyer", "Flyer", {80, 180, 250, 255}, "path", "", true, true, 3, kAirFamily, "Capsule", Vector3f(0.8f, 0.6f, 0.8f), 900.0f, false,
                 {{"WingL", "Cube", Vector3f(-1.1f, 0.1f, 0), Vector3f(0, 0, 12), Vector3f(1.4f, 0.06f, 0.6f), true, false},
                  {"WingR", "Cube", Vector3f(1.1f, 0.1f, 0), Vector3f(0, 0, -12), Vector3f(1.4f, 0.06f, 0.6f), true, false},
                  {"Propeller", "Cube", Vector3f(0, 0, 0.7f), none, Vector3f(1.0f, 0.1f, 0.04f), false, true}}},
                {"Spitter", "Spitter", {250, 90, 60, 255}, "hover", "aim", false, false, 4, kTurretFamily, "Sphere", Vector3f(1.5f, 1.2f, 1.5f), 0.0f, true,
                 {{"Turret", "Cylinder", Vector3f(0, 0.3f, 0), none, Vector3f(0.6f, 0.4f, 0.6f), true, false},
                  {"Snout", "Cylinder", Vector3f(0, 0.3f, 0.6f), Vector3f(90, 0, 0), Vector3f(0.25f, 0.5f, 0.25f), false, false}}},
                {"Brute", "Brute", {170, 40, 40, 255}, "hover", "aim", false, false, 5, kGroundFamily, "Cube", Vector3f(2.0f, 1.6f, 1.6f), 0.0f, false,
                 {{"Turret", "Cube", Vector3f(0, 0.25f, 0), none, Vector3f(0.9f, 0.5f, 0.9f), true, false},
                  {"FistL", "Cube", Vector3f(-1.2f, -0.2f, 0.4f), none, Vector3f(0.5f, 0.6f, 0.5f), false, false},
                  {"FistR", "Cube", Vector3f(1.2f, -0.2f, 0.4f), none, Vector3f(0.5f, 0.6f, 0.5f), false, false}}},
                {"Shielder", "Shielder", {90, 110, 230, 255}, "hover", "swing", false, false, 6, kGroundFamily, "Cube", Vector3f(1.4f, 1.4f, 1.0f), 0.0f, false,
                 {{"Swing", "Cube", Vector3f(0, 0, 0.8f), none, Vector3f(1.8f, 1.6f, 0.1f), true, false},
                  {"Crest", "Sphere", Vector3f(0, 0.9f, 0), none, Vector3f(0.5f, 0.5f, 0.5f), false, false}}},
                {"Bomber", "Bomber", {60, 60, 60, 255}, "dive", "", true, true, 7, kAirFamily, "Sphere", Vector3f(1.6f, 1.0f, 2.0f), 720.0f, false,
                 {{"Rotor", "Cube", Vector3f(0, 0.7f, 0), Vector3f(-90, 0, 0), Vector3f(2.0f, 0.12f, 0.05f), false, true},
                  {"Bomb", "Sphere", Vector3f(0, -0.7f, 0), none, Vector3f(0.6f, 0.6f, 0.6f), true, false}}},
                {"Sentry", "Sentry", {220, 220, 230, 255}, "hover", "sweep", false, false, 8, kTurretFamily, "Cylinder", Vector3f(1.4f, 1.2f, 1.4f), 240.0f, true,
                 {{"Turret", "Cube", Vector3f(0, 0.35f, 0), none, Vector3f(0.8f, 0.35f, 0.8f), true, false},
                  {"Radar", "Cube", Vector3f(0, 1.0f, 0), Vector3f(-90, 0, 0), Vector3f(0.8f, 0.1f, 0.05f), false, true}}},
                {"Charger", "Charger", {250, 140, 0, 255}, "dive", "", true, true, 9, kGroundFamily, "Capsule", Vector3f(1.0f, 0.6f, 1.0f), 0.0f, false,
                 {{"HornL", "Cylinder", Vector3f(-0.4f, 0.3f, 0.8f), Vector3f(60, 0, 0), Vector3f(0.15f, 0.5f, 0.15f), false, false},
                  {"HornR", "Cylinder", Vector3f(0.4f, 0.3f, 0.8f), Vector3f(60, 0, 0), Vector3f(0.15f, 0.5f, 0.15f), false, false}}},
                {"Stalker", "Stalker", {120, 40, 160, 255}, "path", "aim", true, true, 10, kAirFamily, "Capsule", Vector3f(0.7f, 0.5f, 0.7f), 0.0f, true,
                 {{"Turret", "Sphere", Vector3f(0, 0.2f, 0.2f), none, Vector3f(0.7f, 0.7f, 0.7f), true, false},
                  {"TailFin", "Cube", Vector3f(0, 0.3f, -0.9f), none, Vector3f(0.06f, 0.6f, 0.5f), false, false}}},
                {"Swarm", "Swarm", {250, 250, 120, 255}, "path", "", true, true, 11, kAirFamily, "Sphere", Vector3f(1.0f, 1.0f, 1.0f), 1080.0f, false,
                 {{"MiteA", "Sphere", Vector3f(-0.8f, 0.3f, 0), none, Vector3f(0.4f, 0.4f, 0.4f), true, true},
                  {"MiteB", "Sphere", Vector3f(0.8f, -0.2f, 0.2f), none, Vector3f(0.4f, 0.4f, 0.4f), true, true},
                  {"MiteC", "Sphere", Vector3f(0, 0.8f, -0.3f), none, Vector3f(0.4f, 0.4f, 0.4f), true, true}}},
                {"Golem", "Golem", {130, 110, 90, 255}, "hover", "sweep", false, false, 12, kTurretFamily, "Cube", Vector3f(2.2f, 1.8f, 1.8f), 0.0f, true,
                 {{"Turret", "Cube", Vector3f(0, 0.3f, 0), none, Vector3f(0.7f, 0.4f, 0.7f), true, false},
                  {"ShoulderL", "Sphere", Vector3f(-1.3f, 0.5f, 0), none, Vector3f(0.8f, 0.8f, 0.8f), false, false},
                  {"ShoulderR", "Sphere", Vector3f(1.3f, 0.5f, 0), none, Vector3f(0.8f, 0.8f, 0.8f), false, false}}},
                {"Wraith", "Wraith", {180, 230, 230, 255}, "dive", "", true, true, 13, kAirFamily, "Capsule", Vector3f(1.0f, 0.8f, 1.0f), 200.0f, false,
                 {{"Veil", "Cube", Vector3f(0, -0.6f, 0), Vector3f(0, 45, 0), Vector3f(1.4f, 0.05f, 1.4f), true, true},
                  {"EyeL", "Sphere", Vector3f(-0.25f, 0.4f, 0.45f), none, Vector3f(0.2f, 0.2f, 0.2f), false, false},
                  {"EyeR", "Sphere", Vector3f(0.25f, 0.4f, 0.45f), none, Vector3f(0.2f, 0.2f, 0.2f), false, false}}},
                {"Titan", "Titan", {200, 30, 110, 255}, "hover", "aim", false, false, 14, kTurretFamily, "Cylinder", Vector3f(2.6f, 1.8f, 2.6f), 120.0f, true,
                 {{"Turret", "Cube", Vector3f(0, 0.35f, 0), none, Vector3f(0.6f, 0.4f, 0.6f), true, false},
                  {"Crown", "Cylinder", Vector3f(0, 1.1f, 0), none, Vector3f(1.6f, 0.2f, 1.6f), false, true},
                  {"ArmL", "Cube", Vector3f(-1.6f, 0, 0), none, Vector3f(0.7f, 0.3f, 0.3f), false, false},
                  {"ArmR", "Cube", Vector3f(1.6f, 0, 0), none, Vector3f(0.7f, 0.3f, 0.3f), false, false}}},
            };
            return rows;
        }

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
        EnemyStats* EnemyRowStats(const EnemyPrefabRow& row)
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
            // Armed enemies fire faster as the run grows harder: half again at the hardest.
            const ve::Keyframe rising[2] = {{0.0f, 1.0f, 0.5f, 0.5f, 0, 0.0f, 0.0f}, {1.0f, 1.5f, 0.5f, 0.5f, 0, 0.0f, 0.0f}};
            settings->rateCurve = ve::NewAnimationCurve(ve::NewKeyframeArray(rising, 2));
            const std::string slot = row.slotKey;
            settings->attackKind = 0;
            settings->gunIndex = 0;
            if (slot == "aim")
            {
                // An unarmed turret never turns: it fires while the runner lies within its angle; an
                // armed one turns toward the runner (within its limits) and fires while it points at it.
                settings->armed = row.armed;
                settings->fireAngle = row.armed ? 12.0f : 25.0f;
                settings->turnSpeed = row.armed ? 40.0f : 60.0f;
                settings->clampAngles = row.armed;
                settings->yawRange = 70.0f;
                settings->pitchRange = 25.0f;
            }
            else if (slot == "sweep")
            {
                // Sweeps its fire from side to side across the track, pitched at the runner.
                settings->armed = true;
                settings->turnSpeed = 90.0f;
                settings->yawRange = 50.0f;
                settings->clampAngles = true;
                settings->pitchRange = 25.0f;
            }
            else if (slot == "swing")
            {
                settings->turnSpeed = 120.0f;
                settings->yawRange = 60.0f;
            }
            managed::ArraySetRef(stats->settings, 0, settings);
            stats->kind = row.kind;
            stats->loopPath = g_PathFlierLoops && std::string(row.name) == GameNames::kTestPathEnemy;
            return stats;
        }

        // The parts of the row's build under the root (their indices by name), the spinning ones
        // handed to its FlightEffects.
        std::map<std::string, int> AddEnemyLookParts(GameSceneDescription& prefab, const GameAssetSet& assets, const EnemyPrefabRow& row, int rootIndex,
                                                     Material* colour, std::vector<int>& ownColoured)
        {
            std::map<std::string, int> indices;
            std::vector<int> spinning;
            for (const EnemyLookPart& look : row.look)
            {
                GameSceneObject part = EnemyPart(look.name, rootIndex, look.position, look.scale);
                const float toRadians = 3.14159265f / 180.0f;
                part.rotation = EulerToQuaternion(look.euler * toRadians);
                part.mesh = assets.meshes.at(look.mesh);
                part.materials = {look.ownColour ? colour : assets.materials.at("Gunmetal")};
                const int index = prefab.Add(part);
                indices[look.name] = index;
                if (look.spins)
                    spinning.push_back(index);
                if (look.ownColour)
                    ownColoured.push_back(index);
            }
            GameSceneObject& root = prefab.objects[size_t(rootIndex)];
            const float spinSpeed = row.spinSpeed;
            root.link = [previous = root.link, spinning, spinSpeed](const GameSceneObjects& made, GameObject& go, std::string& reason) {
                if (previous && !previous(made, go, reason))
                    return false;
                auto* effects = EnemyScriptOn<FlightEffects>(&go);
                if (effects == nullptr)
                    return true;
                effects->spinners = managed::ArrayNew(managed::ClassOf<ve::Transform>(), spinning.size());
                for (size_t i = 0; i < spinning.size(); ++i)
                    managed::ArraySetRef(effects->spinners, i, EnemyTransformOf(made.gameObjects[size_t(spinning[i])]));
                effects->spinSpeed = spinSpeed;
                return true;
            };
            return indices;
        }

        // The enemy's parts added to the description under the parent (-1: the enemy is a root), its
        // root named rootName at the position; the root's index. Its parts link to each other by
        // index, so that a scene holding other objects of the same names (the player's "Weapon")
        // wires the enemy's own.
        int AddEnemyParts(GameSceneDescription& prefab, const GameAssetSet& assets, const EnemyPrefabRow& row, int parent, const std::string& rootName,
                          Vector3f position, bool scrollWithWorld)
        {
            Material* colour = assets.materials.at(std::string(row.name) + "Colour");
            GameSceneObject root = EnemyPart(rootName.c_str(), parent, position, row.bodyScale);
            root.mesh = assets.meshes.at(row.bodyMesh);
            root.materials = {colour};
            root.colliders.push_back({GameCollider::kBox, false, Vector3f(0, 0, 0), Vector3f(1, 1, 1), 0.5f});
            root.layer = GameNames::kEnemyLayer;  // where the game's shots and blasts look for enemies
            GameScript enemy = GameScriptOf(assets, "Enemy");
            enemy.fields = [&row, scrollWithWorld](MonoBehaviour& behaviour) {
                auto* self = static_cast<Enemy*>(behaviour.GetInstance());
                self->enemyKey = managed::StringNew(row.definition);
                self->stats = EnemyRowStats(row);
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
            root.finish = [](const MakeBuiltObject& make, GameObject& go, std::string& reason) { return AddKinematicBody(make, go, reason); };
            const int rootIndex = prefab.Add(root);
            std::vector<int> ownColoured;
            const std::map<std::string, int> looks = AddEnemyLookParts(prefab, assets, row, rootIndex, colour, ownColoured);
            // A turret's gun turns with its turret part; the others' with the body. The guns point
            // along the enemy's forward, which its spawn point turns toward the runner.
            const bool turret = RowHasTurret(row);
            const int gunParent = turret && looks.count("Turret") != 0 ? looks.at("Turret") : rootIndex;
            const int slotPart = looks.count("Turret") != 0 ? looks.at("Turret") : looks.count("Swing") != 0 ? looks.at("Swing") : -1;
            GameSceneObject weaponObject = EnemyPart("Weapon", gunParent, Vector3f(0, 0, 0), Vector3f(1, 1, 1));
            weaponObject.scripts.push_back(GameScriptOf(assets, "Weapon"));
            const int weaponIndex = prefab.Add(weaponObject);
            GameSceneObject gunObject = EnemyPart("Gun0", weaponIndex, Vector3f(0, 0, 0.8f), Vector3f(1, 1, 1));
            GameScript gunScript = GameScriptOf(assets, "WeaponGun");
            // The enemies' shots are the enemy bolt: the runner's laser bolt, looking for the runner.
            GameObject* bolt = assets.prefabs.count(kGameEnemyBoltPrefab) != 0 ? assets.prefabs.at(kGameEnemyBoltPrefab) : nullptr;
            gunScript.fields = [bolt](MonoBehaviour& behaviour) {
                auto* self = static_cast<WeaponGun*>(behaviour.GetInstance());
                self->automatic = true;
                self->roundsPerMinute = 60;
                self->maxRounds = 0;
                self->heatCapacity = 0.0f;
                self->spreadX = 2.0f;
                self->spreadY = 0.0f;
                if (bolt != nullptr)
                    self->projectilePrefab = EnemyTransformOf(bolt);
            };
            gunObject.scripts.push_back(gunScript);
            const int gunIndex = prefab.Add(gunObject);
            const TexelColour flat = row.colour;
            // The references between the parts, once every part exists.
            prefab.objects[size_t(rootIndex)].link = [previous = prefab.objects[size_t(rootIndex)].link, flat, weaponIndex, gunIndex, slotPart,
                                                      ownColoured](const GameSceneObjects& made, GameObject& go, std::string& reason) {
                if (previous && !previous(made, go, reason))
                    return false;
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
                // The body and its parts in its own colour flash when hit.
                effects->renderers = managed::ArrayNew(managed::ClassOf<ve::Renderer>(), 1 + ownColoured.size());
                managed::ArraySetRef(effects->renderers, 0, EnemyWrapped<ve::Renderer>(go.QueryComponent<MeshRenderer>()));
                for (size_t i = 0; i < ownColoured.size(); ++i)
                    managed::ArraySetRef(effects->renderers, i + 1,
                                         EnemyWrapped<ve::Renderer>(made.gameObjects[size_t(ownColoured[i])]->QueryComponent<MeshRenderer>()));
                pm::Add<WeaponGun*>(weapon->guns, gun);
                pm::Add<ve::Transform*>(weapon->gunMounts, EnemyTransformOf(made.gameObjects[size_t(gunIndex)]));
                if (slotPart >= 0)
                    pm::RefAt<BehaviourSettings>(self->stats->settings, 0)->part = EnemyTransformOf(made.gameObjects[size_t(slotPart)]);
                return true;
            };
            return rootIndex;
        }

        GameSceneDescription EnemyPrefabDescription(const GameAssetSet& assets, const EnemyPrefabRow& row)
        {
            GameSceneDescription prefab;
            prefab.name = row.name;
            (void)AddEnemyParts(prefab, assets, row, -1, row.name, Vector3f(0, 0, 0), true);
            return prefab;
        }

        // The definitions of the roster, by type 0 to 14 (the prefab rows' order after the three
        // test enemies): health, speed, points, the engage distances at the hardest and the easiest,
        // coins, the drop chance and the one slot's damage and rate. The turrets hit hardest; the
        // later types are tougher and pay more.
        struct RosterNumbers
        {
            int32_t health;
            double speed;
            int32_t killPoints;
            double coinsMin, coinsMax;
            int32_t slotDamage;
            int32_t slotRate;
            const char* description;
            const char* detail;
        };
        const RosterNumbers kRosterNumbers[] = {
            {2, 4.0, 10, 1, 2, 1, 1, "Creeps low over the track", "Harmless, but in the way"},
            {3, 4.0, 15, 1, 2, 1, 1, "Bobs on the track, its arm swinging", "Harmless, but in the way"},
            {3, 12.0, 20, 2, 3, 1, 1, "Rolls along a winding route", "Harmless, but in the way"},
            {2, 14.0, 20, 2, 3, 1, 1, "Flies a route across the track", "Quick and frail"},
            {10, 4.0, 30, 2, 4, 6, 70, "A turret that turns to spit bolts", "Aims at you: step out of its line"},
            {16, 4.0, 40, 3, 5, 8, 50, "Heavy, with a gun on its back", "Aims at you: step out of its line"},
            {6, 4.0, 35, 3, 4, 1, 1, "Hides behind a swinging shield", "Shoot past its shield"},
            {4, 12.0, 45, 3, 5, 1, 1, "Dives at you from its route", "Dodge its dive"},
            {12, 4.0, 50, 4, 6, 5, 110, "Sweeps its fire across the track", "Its sweep leaves gaps: find them"},
            {5, 14.0, 40, 3, 5, 1, 1, "Charges at you from its route", "Dodge its charge"},
            {5, 12.0, 55, 4, 6, 6, 60, "Flies a route and shoots from it", "Aims at you as it flies"},
            {3, 16.0, 30, 2, 4, 1, 1, "A swarm flying a route", "Quick and frail"},
            {20, 4.0, 70, 5, 8, 6, 110, "A stone giant sweeping its fire", "Its sweep leaves gaps: find them"},
            {6, 16.0, 60, 4, 7, 1, 1, "Drifts in and dives at you", "Dodge its dive"},
            {30, 4.0, 100, 8, 12, 10, 80, "The toughest turret of all", "Aims at you: keep moving"},
        };
    }

    int AddGameTutorialEnemy(GameSceneDescription& scene, const GameAssetSet& assets, int parent, const std::string& name, Vector3f position)
    {
        const int root = AddEnemyParts(scene, assets, EnemyPrefabRows()[0], parent, name, position, false);
        scene.objects[size_t(root)].active = false;
        return root;
    }

    std::vector<GameEnemySpeciesLook> GameEnemySpeciesLooks()
    {
        std::vector<GameEnemySpeciesLook> looks;
        for (const EnemyPrefabRow& row : EnemyPrefabRows())
            looks.push_back({row.definition, row.colour, row.bodyMesh, RowHasTurret(row)});
        return looks;
    }

    const std::vector<GameEnemyTestDefinition>& GameEnemyTestDefinitions()
    {
        // key, health, speed, hit, kill, stop, engage hard / easy, activation, coins, drop, damage, rate
        // Each engages (opens its card the first time, starts its slot behaviour and can be hit)
        // once within 90 of the runner (60 at the hardest); the hover, the tutorial's enemy too,
        // moves from its begin. The turret's bolts take an eighth of the runner's charge.
        static const std::vector<GameEnemyTestDefinition> rows = {
            {GameNames::kTestHoverDefinition, 3, 4.0, 1, 10, 0, 60, 90, 0, 2.0, 2.0, 1.0, 1, 1, "A drone hovering over the track", "Harmless, but in the way"},
            {GameNames::kTestPathDefinition, 2, 10.0, 1, 25, 0, 60, 90, 0, 3.0, 3.0, 1.0, 1, 1, "Flies a route across the track", "Quick and frail"},
            {GameNames::kTestTurretDefinition, 12, 4.0, 1, 30, 0, 60, 90, 0, 4.0, 4.0, 1.0, 12, 90, "A turret firing straight ahead",
             "Fires while you are in front of it"},
        };
        return rows;
    }

    const std::vector<GameEnemyTestDefinition>& GameEnemyRosterDefinitions()
    {
        static const std::vector<GameEnemyTestDefinition> rows = [] {
            std::vector<GameEnemyTestDefinition> made;
            for (size_t i = 0; i < std::size(GameNames::kEnemyKeys); ++i)
            {
                const RosterNumbers& n = kRosterNumbers[i];
                made.push_back({GameNames::kEnemyKeys[i], n.health, n.speed, 1 + int32_t(i) / 5, n.killPoints, 0, 60, 90, 0, n.coinsMin, n.coinsMax, 0.5,
                                n.slotDamage, n.slotRate, n.description, n.detail});
            }
            return made;
        }();
        return rows;
    }

    std::vector<std::string> GameEnemyPrefabKeys()
    {
        std::vector<std::string> keys;
        for (const EnemyPrefabRow& row : EnemyPrefabRows())
            keys.push_back(row.name);
        return keys;
    }

    bool MakeGameEnemyAssets(const MakeBuiltObject& make, GameSharedFile& shared, GameAssetSet& assets, bool pathFlierLoops, std::string& error)
    {
        g_EnemyPreload.clear();
        g_PathFlierLoops = pathFlierLoops;
        for (const EnemyPrefabRow& row : EnemyPrefabRows())
            if (MakeGamePlayColourMaterial(make, shared, assets, (std::string(row.name) + "Colour").c_str(), row.colour) == nullptr)
            {
                error = "the material class is not registered";
                return false;
            }
        for (const EnemyPrefabRow& row : EnemyPrefabRows())
        {
            GameSceneObjects made;
            if (!MakeGameSceneObjects(make, EnemyPrefabDescription(assets, row), made, error))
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
        // The test enemies keep their ids; the roster's follow from kRosterPoolIdBase, six of each
        // preloaded: as many of a kind as the segments ahead and behind the runner hold at once, so
        // that the pool does not grow while a run is played (it still grows when one wants more).
        const std::vector<EnemyPrefabRow>& rows = EnemyPrefabRows();
        for (size_t i = 0; i < rows.size(); ++i)
        {
            const bool test = i < std::size(kTestEnemyPoolIds);
            const int32_t id = test ? kTestEnemyPoolIds[i] : kRosterPoolIdBase + int32_t(i - std::size(kTestEnemyPoolIds));
            prefabs.push_back({rows[i].name, rows[i].name, id, test ? 4 : 6, true, true, false});
        }
    }

    void AddGameEnemyLevelParts(GameSceneDescription& scene, const GameAssetSet& assets)
    {
        GameSceneObject atlasObject;
        atlasObject.name = GameNames::kEnemyAtlasObject;
        GameScript atlas = GameScriptOf(assets, "EnemyAtlas");
        // One atlas group per family, in the order the rows first name them.
        std::vector<std::pair<std::string, std::vector<std::pair<std::string, GameObject*>>>> families;
        for (const EnemyPrefabRow& row : EnemyPrefabRows())
        {
            auto family = std::find_if(families.begin(), families.end(), [&row](const auto& f) { return f.first == row.family; });
            if (family == families.end())
            {
                families.push_back({row.family, {}});
                family = families.end() - 1;
            }
            family->second.push_back({row.name, assets.prefabs.at(row.name)});
        }
        atlas.fields = [families](MonoBehaviour& behaviour) {
            auto* self = static_cast<EnemyAtlas*>(behaviour.GetInstance());
            for (const auto& [title, entries] : families)
            {
                EnemyAtlasGroup* group = NewEnemyAtlasGroup();
                group->title = managed::StringNew(title.c_str());
                for (const auto& [key, prefab] : entries)
                    pm::Add<EnemyAtlasEntry*>(group->entries, NewEnemyAtlasEntry(managed::StringNew(key.c_str()), EnemyWrapped<ve::GameObject>(prefab)));
                pm::Add<EnemyAtlasGroup*>(self->groups, group);
            }
        };
        atlasObject.scripts.push_back(atlas);
        scene.Add(atlasObject);
    }
}
