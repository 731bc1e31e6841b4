// PlayerTests.EnemyDriverScript: on the game bundle's "Driver" root (--driver EnemyDriverScript, with
// "PlayTest" first), spawns the test enemies from the scene's enemy atlas through the prefab pool,
// sets their route values and calls Enemy::Begin as a track segment does, and logs what they do.
// It marks the test species seen in the save first, so no enemy card stops the run. It is its own
// damage source: its forced hits carry a shot record of its own damage.
//   - In the director's intro (the world stands): "TestPath" at (0, 2, 36) facing the player, on a
//     route of three waypoints it creates; "EnemyDriver: TestPath waypoint <i>" once the enemy comes
//     within 1 of waypoint i's goal, in route order.
//   - At the first playing frame: "TestTurret" at (0, 2, 40) and "TestHover" at (6, 2, 30), then the
//     director's player notice, which lets turrets fire ("EnemyDriver: player event").
//   - Playing frame 5: a forced hit of 10 on "TestHover" (a kill that ends in Die).
//   - Fire of the turret's gun 0: "EnemyDriver: TestTurret fire start|stop angle <degrees>"; 20
//     playing frames after the start it sets the enemy time scale to 0 ("EnemyDriver: enemy time
//     scale 0"), 30 frames later back to 1.
//   - Playing frame 40: a forced hit of 10 on "TestPath": "EnemyDriver: hit TestPath killed <0|1>
//     score <before> <after> multiplier <m> killPoints <k>".
// Every frame: "EnemyDriver: <name> at <x> <y> <z> engaged <0|1> time <engine seconds>" for each
// enemy out, "EnemyDriver: <name> removed" once its object went inactive, and every tenth frame
// "EnemyDriver: frame <n> score <s> coins <c> time <t>". "EnemyDriver: done" once "TestPath" was
// removed; without a run after 900 updates "EnemyDriver: no run".
// After "done", an ArrowKeySpinner on a new object with a real rigid body and a box collider, far
// from the level: UpArrow and DownArrow held together for 40 frames, then DownArrow alone for 40;
// "EnemyDriver: spinner up+down|down angular <x>" with the body's angular velocity about x each of
// those frames.
#include "Testing/PlayerScripts/EnemyDriverScript.h"

#include <SDL2/SDL.h>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "GameScripts/Game/Core/TimeScaler.h"
#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Data/DataStore.h"
#include "GameScripts/Game/Data/SaveData.h"
#include "GameScripts/Game/Flow/GameDirector.h"
#include "GameScripts/Play/Actors/Actor.h"
#include "GameScripts/Play/Enemies/Enemy.h"
#include "GameScripts/Play/Enemies/EnemyAtlas.h"
#include "GameScripts/Play/Enemies/EnemyBehaviours.h"
#include "GameScripts/Play/Enemies/FlightEffects.h"
#include "GameScripts/Play/Player/PlayerController.h"
#include "GameScripts/Play/Pool/PlayManaged.h"
#include "GameScripts/Play/Pool/PrefabPool.h"
#include "GameScripts/Play/Weapons/Weapon.h"
#include "GameScripts/Play/Weapons/WeaponGun.h"
#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/QuaternionMatrix.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "ManagedApi/PhysicsModule/PhysicsModule.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace PlayerTests
{
    namespace
    {
        namespace ve = VeltoEngine;
        namespace pm = playmanaged;

        constexpr int kEnemyDriverEnemies = 3;  // path, turret, hover
        const char* const kEnemyDriverNames[kEnemyDriverEnemies] = {GameNames::kTestPathEnemy, GameNames::kTestTurretEnemy,
                                                                   GameNames::kTestHoverEnemy};

        class EnemyDriverScript : public ve::MonoBehaviour
        {
        public:
            int32_t m_Updates;
            int32_t m_Frames;  // playing frames; 0 before the run plays
            bool m_Marked;
            managed::Array* m_Enemies;     // Enemy[kEnemyDriverEnemies]
            managed::Array* m_Waypoints;   // Transform[3]
            bool m_Removed[kEnemyDriverEnemies];
            int32_t m_NextWaypoint;
            bool m_Firing;
            int32_t m_FireStart;  // the playing frame the turret's fire started
            int32_t m_FreezeAt;
            bool m_Done;
            ShotInfo* m_Shot;
            ArrowKeySpinner* m_Spinner;
            int32_t m_SpinFrame;  // frames since "done"
        };

        void EnemyDriverLog(const std::string& message) { ve::Debug_Log(managed::StringNew(message.c_str())); }

        // The damage source's operations: the driver's shot record, its own transform.
        void EnemyDriverLaunch(EnemyDriverScript*) {}
        void EnemyDriverSetShot(EnemyDriverScript* self, ShotInfo* shot) { self->m_Shot = shot; }
        ve::Transform* EnemyDriverTransform(EnemyDriverScript* self) { return ve::Component_get_transform(self); }
        ShotInfo* EnemyDriverGetShot(EnemyDriverScript* self) { return self->m_Shot; }

        Enemy* EnemyDriverEnemy(EnemyDriverScript* self, int index) { return pm::RefAt<Enemy>(self->m_Enemies, size_t(index)); }
        ve::Vector3 EnemyDriverPosition(ve::Component* component) { return ve::Transform_get_position(ve::Component_get_transform(component)); }

        // Marks the test species seen, once the save exists.
        void EnemyDriverMarkSpecies(EnemyDriverScript* self)
        {
            DataStore* store = DataStore::GetInstance();
            if (self->m_Marked || !pm::Exists(store) || store->save == nullptr || store->definitions == nullptr)
                return;
            for (const char* key : {GameNames::kTestHoverDefinition, GameNames::kTestPathDefinition, GameNames::kTestTurretDefinition})
            {
                managed::String* text = managed::StringNew(key);
                if (DataStore_GetSpeciesEntry(text) != nullptr)
                    DataStore_SetSpeciesValue(text, true);
            }
            self->m_Marked = true;
            EnemyDriverLog("EnemyDriver: species marked");
        }

        // Spawns the enemy of the atlas key at the position facing the player, with the route, and
        // begins it as a segment does.
        Enemy* EnemyDriverSpawn(EnemyDriverScript* self, int index, ve::Vector3 at, managed::Array* route)
        {
            EnemyAtlas* atlas = EnemyAtlas::GetInstance();
            PrefabPool* pool = PrefabPoolInstance();
            if (!pm::Exists(atlas) || pool == nullptr)
            {
                EnemyDriverLog("EnemyDriver: no atlas or pool");
                return nullptr;
            }
            ve::GameObject* prefab = EnemyAtlas_GetPrefab(atlas, managed::StringNew(kEnemyDriverNames[index]));
            if (!pm::Exists(prefab))
                return nullptr;
            ve::Transform* made = PrefabPool_Spawn(pool, ve::GameObject_get_transform(prefab), at, ve::Quaternion_Euler(0.0f, 180.0f, 0.0f));
            Enemy* enemy = pm::Exists(made) ? ve::Component_GetComponent<Enemy>(made) : nullptr;
            if (!pm::Exists(enemy))
            {
                EnemyDriverLog(std::string("EnemyDriver: no enemy spawned for ") + kEnemyDriverNames[index]);
                return nullptr;
            }
            enemy->routeName = managed::StringNew("EnemyDriverRoute");
            enemy->stats->activationDistance = 0.0f;
            enemy->stats->path = route != nullptr ? route : managed::ArrayNew(managed::ClassOf<ve::Transform>(), 0);
            enemy->stats->speed = enemy->stats->cruiseSpeed = 10.0f;
            enemy->mirrored = false;
            Enemy_Begin(enemy);
            managed::ArraySetRef(self->m_Enemies, size_t(index), enemy);
            EnemyDriverLog(std::string("EnemyDriver: spawned ") + kEnemyDriverNames[index] + " time " + std::to_string(ve::Time_get_time()));
            return enemy;
        }

        managed::Array* EnemyDriverRoute(EnemyDriverScript* self)
        {
            const ve::Vector3 points[3] = {{-3.0f, 1.5f, 32.0f}, {3.0f, 1.5f, 27.0f}, {0.0f, 1.5f, 22.0f}};
            managed::Array* route = managed::ArrayNew(managed::ClassOf<ve::Transform>(), 3);
            for (size_t i = 0; i < 3; ++i)
            {
                auto* object = static_cast<ve::GameObject*>(managed::ObjectNew(managed::ClassOf<ve::GameObject>()));
                ve::GameObject_ctor(object, managed::StringNew(("EnemyWaypoint" + std::to_string(i)).c_str()));
                ve::Transform* point = ve::GameObject_get_transform(object);
                ve::Transform_set_position(point, points[i]);
                ve::Transform_set_rotation(point, ve::Quaternion_Euler(0.0f, 180.0f, 0.0f));
                managed::ArraySetRef(route, i, point);
            }
            self->m_Waypoints = route;
            return route;
        }

        void EnemyDriverHit(EnemyDriverScript* self, int index, float damage)
        {
            Enemy* enemy = EnemyDriverEnemy(self, index);
            GameDirector* director = GameDirector_Find();
            if (!pm::Exists(enemy) || director == nullptr)
                return;
            self->m_Shot->damage = damage;
            const int32_t before = director->score;
            const bool killed = Enemy_OnHit(enemy, self, true);
            char line[200];
            std::snprintf(line, sizeof line, "EnemyDriver: hit %s killed %d score %d %d multiplier %.3f killPoints %d", kEnemyDriverNames[index],
                          killed ? 1 : 0, before, director->score, double(director->scoreMultiplier), enemy->stats->killPoints);
            EnemyDriverLog(line);
        }

        // The turret's gun 0 and the angle between its part's forward and the player, level.
        void EnemyDriverWatchTurret(EnemyDriverScript* self, GameDirector* director)
        {
            Enemy* turret = EnemyDriverEnemy(self, 1);
            if (!pm::Exists(turret) || self->m_Removed[1] || !pm::Exists(turret->weapon) || pm::Count(turret->weapon->guns) == 0)
                return;
            WeaponGun* gun = pm::At<WeaponGun*>(turret->weapon->guns, 0);
            if (!pm::Exists(gun))
                return;
            float angle = -1.0f;
            auto* settings = pm::RefAt<BehaviourSettings>(turret->stats->settings, 0);
            if (settings != nullptr && pm::Exists(settings->part) && pm::Exists(director->player))
            {
                const ve::Vector3 p = ve::Transform_get_position(settings->part);
                const ve::Vector3 t = EnemyDriverPosition(director->player);
                angle = ve::Vector3_Angle(ve::Vector3{t.x - p.x, 0.0f, t.z - p.z}, ve::Transform_get_forward(settings->part));
            }
            if (gun->triggerHeld != self->m_Firing)
            {
                self->m_Firing = gun->triggerHeld;
                char line[160];
                std::snprintf(line, sizeof line, "EnemyDriver: TestTurret fire %s angle %.3f time %.3f", self->m_Firing ? "start" : "stop", double(angle),
                              double(ve::Time_get_time()));
                EnemyDriverLog(line);
                if (self->m_Firing && self->m_FireStart == 0)
                {
                    self->m_FireStart = self->m_Frames;
                    self->m_FreezeAt = self->m_Frames + 20;
                }
            }
        }

        void EnemyDriverSetEnemyClock(float scale)
        {
            TimeScaler* clock = TimeScaler::GetInstance();
            if (!pm::Exists(clock))
                return;
            TimeScaler_SetEnemyTimeScale(clock, scale);
            EnemyDriverLog("EnemyDriver: enemy time scale " + std::to_string(int(scale)));
        }

        void EnemyDriverReport(EnemyDriverScript* self)
        {
            for (int i = 0; i < kEnemyDriverEnemies; ++i)
            {
                Enemy* enemy = EnemyDriverEnemy(self, i);
                if (!pm::Exists(enemy) || self->m_Removed[i])
                    continue;
                if (!ve::GameObject_get_activeInHierarchy(ve::Component_get_gameObject(enemy)))
                {
                    self->m_Removed[i] = true;
                    EnemyDriverLog(std::string("EnemyDriver: ") + kEnemyDriverNames[i] + " removed time " + std::to_string(ve::Time_get_time()));
                    continue;
                }
                const ve::Vector3 at = EnemyDriverPosition(enemy);
                char line[200];
                std::snprintf(line, sizeof line, "EnemyDriver: %s at %.3f %.3f %.3f engaged %d time %.3f", kEnemyDriverNames[i], double(at.x), double(at.y),
                              double(at.z), enemy->engaged ? 1 : 0, double(ve::Time_get_time()));
                EnemyDriverLog(line);
            }
            // The route's waypoints in order: the flight's goal lies half a unit above each.
            Enemy* path = EnemyDriverEnemy(self, 0);
            if (pm::Exists(path) && !self->m_Removed[0] && self->m_Waypoints != nullptr && self->m_NextWaypoint < 3)
            {
                const ve::Vector3 goal = ve::Transform_get_position(pm::RefAt<ve::Transform>(self->m_Waypoints, size_t(self->m_NextWaypoint)));
                const ve::Vector3 at = EnemyDriverPosition(path);
                const float dx = at.x - goal.x, dy = at.y - (goal.y + GameEnemies::kWaypointRaise), dz = at.z - goal.z;
                if (std::sqrt(dx * dx + dy * dy + dz * dz) < 1.0f)
                    EnemyDriverLog("EnemyDriver: TestPath waypoint " + std::to_string(self->m_NextWaypoint++));
            }
        }

        void EnemyDriverPushKey(uint32_t type, SDL_Keycode key)
        {
            SDL_Event event{};
            event.type = type;
            event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            event.key.keysym.sym = key;
            if (SDL_PushEvent(&event) != 1)
                EnemyDriverLog(std::string("EnemyDriver: cannot push an event: ") + SDL_GetError());
        }

        // The arrow-key spinner on a real body: both keys held, then DownArrow alone.
        void EnemyDriverSpin(EnemyDriverScript* self)
        {
            const int32_t frame = ++self->m_SpinFrame;
            if (frame == 1)
            {
                auto* object = static_cast<ve::GameObject*>(managed::ObjectNew(managed::ClassOf<ve::GameObject>()));
                ve::GameObject_ctor(object, managed::StringNew("EnemyDriverSpinner"));
                ve::Transform_set_position(ve::GameObject_get_transform(object), ve::Vector3{500.0f, 500.0f, 500.0f});
                (void)ve::GameObject_AddComponent<ve::Rigidbody>(object);
                (void)ve::GameObject_AddComponent<ve::BoxCollider>(object);
                self->m_Spinner = ve::GameObject_AddComponent<ArrowKeySpinner>(object);
                if (!pm::Exists(self->m_Spinner) || !pm::Exists(self->m_Spinner->body))
                {
                    EnemyDriverLog("EnemyDriver: spinner without a body");
                    return;
                }
                self->m_Spinner->torque = 200.0f;
                EnemyDriverPushKey(SDL_KEYDOWN, SDLK_UP);
                EnemyDriverPushKey(SDL_KEYDOWN, SDLK_DOWN);
                return;
            }
            if (!pm::Exists(self->m_Spinner) || !pm::Exists(self->m_Spinner->body) || frame > 82)
                return;
            if (frame == 42)
                EnemyDriverPushKey(SDL_KEYUP, SDLK_UP);
            if (frame == 82)
            {
                EnemyDriverPushKey(SDL_KEYUP, SDLK_DOWN);
                return;
            }
            char line[120];
            std::snprintf(line, sizeof line, "EnemyDriver: spinner %s angular %.3f", frame <= 42 ? "up+down" : "down",
                          double(ve::Rigidbody_get_angularVelocity(self->m_Spinner->body).x));
            EnemyDriverLog(line);
        }

        void EnemyDriverAwake(EnemyDriverScript* self)
        {
            self->m_Enemies = managed::ArrayNew(managed::ClassOf<Enemy>(), kEnemyDriverEnemies);
            self->m_Shot = NewShotInfo();
        }

        void EnemyDriverUpdate(EnemyDriverScript* self)
        {
            ++self->m_Updates;
            EnemyDriverMarkSpecies(self);
            GameDirector* director = GameDirector_Find();
            auto* player = director != nullptr && pm::Exists(director->player) ? static_cast<PlayerController*>(director->player) : nullptr;
            if (player == nullptr || !self->m_Marked)
            {
                if (self->m_Updates == 900)
                {
                    EnemyDriverLog("EnemyDriver: no run");
                    ve::Application_Quit();
                }
                return;
            }
            const bool playing = director->state == 1 && !player->inIntro;
            // In the intro, while the world stands: the path flier on its route.
            if (!playing && self->m_Frames == 0 && self->m_Updates >= 10 && !pm::Exists(EnemyDriverEnemy(self, 0)))
                EnemyDriverSpawn(self, 0, ve::Vector3{0.0f, 2.0f, 36.0f}, EnemyDriverRoute(self));
            if (playing)
            {
                const int32_t frame = ++self->m_Frames;
                if (frame == 1)
                {
                    EnemyDriverSpawn(self, 1, ve::Vector3{0.0f, 2.0f, 40.0f}, nullptr);
                    EnemyDriverSpawn(self, 2, ve::Vector3{6.0f, 2.0f, 30.0f}, nullptr);
                    // The turrets hold fire until the director is told of the player (its first shot,
                    // an item or a trigger zone does it in a real run).
                    director->EnableBossPhase();
                    EnemyDriverLog("EnemyDriver: player event");
                }
                else if (frame == 5)
                    EnemyDriverHit(self, 2, 10.0f);
                else if (frame == 40)
                    EnemyDriverHit(self, 0, 10.0f);
                if (self->m_FreezeAt != 0 && frame == self->m_FreezeAt)
                    EnemyDriverSetEnemyClock(0.0f);
                if (self->m_FreezeAt != 0 && frame == self->m_FreezeAt + 30)
                    EnemyDriverSetEnemyClock(1.0f);
                EnemyDriverWatchTurret(self, director);
                if (frame % 10 == 0)
                {
                    char line[160];
                    std::snprintf(line, sizeof line, "EnemyDriver: frame %d score %d coins %d world %.3f time %.3f", frame, director->score, director->runCoins,
                                  double(director->worldSpeed), double(ve::Time_get_time()));
                    EnemyDriverLog(line);
                }
            }
            EnemyDriverReport(self);
            if (!self->m_Done && self->m_Removed[0])
            {
                self->m_Done = true;
                EnemyDriverLog("EnemyDriver: done");
            }
            else if (self->m_Done)
                EnemyDriverSpin(self);
        }

        void EnemyDriverOnDestroy(EnemyDriverScript* self)
        {
            self->m_Enemies = nullptr;
            self->m_Waypoints = nullptr;
            self->m_Shot = nullptr;
            self->m_Spinner = nullptr;
        }
    }

    void DeclareEnemyDriverScript(managed::Image* image)
    {
        using namespace managed;
        auto driver = DeclareClass<EnemyDriverScript>(image, "PlayerTests", "EnemyDriverScript", ClassOf<ve::MonoBehaviour>());
        driver.Implements(IDamageSourceClass());
        driver.Field("m_Updates", &EnemyDriverScript::m_Updates, kFieldPrivate);
        driver.Field("m_Frames", &EnemyDriverScript::m_Frames, kFieldPrivate);
        driver.Field("m_Marked", &EnemyDriverScript::m_Marked, kFieldPrivate);
        driver.FieldOf("m_Enemies", &EnemyDriverScript::m_Enemies, TypeRef{ArrayClassOf(ClassOf<Enemy>(), 1)}, kFieldPrivate);
        driver.FieldOf("m_Waypoints", &EnemyDriverScript::m_Waypoints, TypeRef{ArrayClassOf(ClassOf<ve::Transform>(), 1)}, kFieldPrivate);
        driver.Field("m_NextWaypoint", &EnemyDriverScript::m_NextWaypoint, kFieldPrivate);
        driver.Field("m_Firing", &EnemyDriverScript::m_Firing, kFieldPrivate);
        driver.Field("m_FireStart", &EnemyDriverScript::m_FireStart, kFieldPrivate);
        driver.Field("m_FreezeAt", &EnemyDriverScript::m_FreezeAt, kFieldPrivate);
        driver.Field("m_Done", &EnemyDriverScript::m_Done, kFieldPrivate);
        driver.Field("m_Shot", &EnemyDriverScript::m_Shot, kFieldPrivate);
        driver.Field("m_Spinner", &EnemyDriverScript::m_Spinner, kFieldPrivate);
        driver.Field("m_SpinFrame", &EnemyDriverScript::m_SpinFrame, kFieldPrivate);
        driver.InstanceMethod<&EnemyDriverAwake>("Awake", kMethodPrivate);
        driver.InstanceMethod<&EnemyDriverUpdate>("Update", kMethodPrivate);
        driver.InstanceMethod<&EnemyDriverOnDestroy>("OnDestroy", kMethodPrivate);
        driver.InstanceMethod<&EnemyDriverLaunch>("Launch", kMethodPublic | kMethodVirtual);
        driver.InstanceMethod<&EnemyDriverSetShot>("SetShot", kMethodPublic | kMethodVirtual);
        driver.InstanceMethod<&EnemyDriverTransform>("GetTransform", kMethodPublic | kMethodVirtual);
        driver.InstanceMethod<&EnemyDriverGetShot>("GetShot", kMethodPublic | kMethodVirtual);
    }
}

