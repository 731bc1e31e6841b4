// PlayerTests.EnemyDriverScript: on the game bundle's "Driver" root (--driver EnemyDriverScript, with
// "EnemyPlayTest" first and VELTO_GAME_CONTROLS=keyboard), watches the test enemies that the scene's
// segment puts out as it starts, and fires the main guns at them by the keyboard alone.
//   - "EnemyDriver: <name> out time <engine seconds>" once the enemy is first out; "TestPath" flies
//     its looping route while the world stands in the director's intro: "EnemyDriver: TestPath
//     waypoint <i>" once it first comes within 1 of waypoint i's goal, in route order.
//   - "EnemyDriver: playing time <t>" at the first playing frame (the director plays and the
//     player's intro is over); from then on LeftControl is tapped every kEnemyFireInterval playing
//     frames while "TestPath" or "TestHover" lives (at most kEnemyFireFrames frames): the main guns'
//     bolts kill "TestPath" as it flies its route on the lane and "TestHover" behind it (a bolt the
//     flier lets by, or once its fall has left the guns' line).
//   - "EnemyDriver: killed TestPath score <before> <after> multiplier <m> killPoints <k>" in the
//     update that first sees it dying (the score of the update before and of this one).
//   - Fire of the turret's gun 0: "EnemyDriver: TestTurret fire start|stop angle <degrees>" (the
//     turret holds fire until the player's first shot); the run carries the runner into the freeze
//     power-up while the turret fires, and every change of the enemy clock's scale shows as
//     "EnemyDriver: enemy time scale <0|1> freeze taken <freeze power-ups taken in the run>"
//     (logged ahead of the turret's line of the same update).
// Every frame: "EnemyDriver: <name> at <x> <y> <z> engaged <0|1> time <engine seconds>" for each
// enemy out, "EnemyDriver: <name> removed time <t> score <s>" once its object went inactive, and
// every tenth playing frame "EnemyDriver: frame <n> score <s> coins <c> world <speed> time <t>".
// "EnemyDriver: done" once "TestPath" was removed; without a run after 900 updates "EnemyDriver: no
// run".
// After "done", the scene's ArrowKeySpinner ("EnemySpinner", a real rigid body far from the level):
// UpArrow and DownArrow held together for 40 frames, then DownArrow alone for 40; "EnemyDriver:
// spinner up+down|down angular <x>" with the body's angular velocity about x each of those frames.
// It only pushes keys and reads.
#include "Testing/PlayerScripts/EnemyDriverScript.h"

#include <SDL2/SDL.h>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Core/TimeScaler.h"
#include "GameScripts/Game/Flow/GameDirector.h"
#include "GameScripts/Play/Enemies/Enemy.h"
#include "GameScripts/Play/Enemies/EnemyBehaviours.h"
#include "GameScripts/Play/Enemies/FlightEffects.h"
#include "GameScripts/Play/Player/PlayerController.h"
#include "GameScripts/Play/Pool/PlayManaged.h"
#include "GameScripts/Play/Weapons/Weapon.h"
#include "GameScripts/Play/Weapons/WeaponGun.h"
#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "ManagedApi/PhysicsModule/PhysicsModule.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Testing/PlayerScripts/PlayerScriptSupport.h"

namespace PlayerTests
{
    namespace
    {
        namespace ve = VeltoEngine;
        namespace pm = playmanaged;

        constexpr const char* kEnemyPrefix = "EnemyDriver";
        constexpr int kEnemyDriverEnemies = 3;  // path, turret, hover
        const char* const kEnemyDriverNames[kEnemyDriverEnemies] = {GameNames::kTestPathEnemy, GameNames::kTestTurretEnemy,
                                                                   GameNames::kTestHoverEnemy};
        const char* const kEnemyDriverDefinitions[kEnemyDriverEnemies] = {GameNames::kTestPathDefinition, GameNames::kTestTurretDefinition,
                                                                         GameNames::kTestHoverDefinition};
        // The main gun fires a round every fifth of a second: a tap every twelfth playing frame (at
        // the tests' frame time) always finds it ready.
        constexpr int32_t kEnemyFireInterval = 12;
        constexpr int32_t kEnemyFireFrames = 150;

        class EnemyDriverScript : public ve::MonoBehaviour
        {
        public:
            int32_t m_Updates;
            int32_t m_Frames;      // playing frames; 0 before the run plays
            managed::Array* m_Enemies;  // Enemy[kEnemyDriverEnemies], each once it is out
            bool m_Removed[kEnemyDriverEnemies];
            int32_t m_NextWaypoint;
            bool m_Firing;
            bool m_PathKilled;
            int32_t m_LastScore;   // the director's score at the update before
            float m_EnemyScale;    // the enemy clock's scale at the update before
            bool m_Done;
            int32_t m_SpinFrame;   // frames since "done"
            ArrowKeySpinner* m_Spinner;
        };

        void EnemyDriverLog(const std::string& message) { ve::Debug_Log(managed::StringNew(message.c_str())); }

        Enemy* EnemyDriverEnemy(EnemyDriverScript* self, int index) { return pm::RefAt<Enemy>(self->m_Enemies, size_t(index)); }
        ve::Vector3 EnemyDriverPosition(ve::Component* component) { return ve::Transform_get_position(ve::Component_get_transform(component)); }

        bool EnemyDriverKeyIs(managed::String* key, const char* text)
        {
            char* utf8 = key != nullptr ? managed::StringToUtf8(key) : nullptr;
            const bool same = utf8 != nullptr && std::string(utf8) == text;
            managed::FreeText(utf8);
            return same;
        }

        // The test enemies the scene has put out, by their definition keys.
        void EnemyDriverFind(EnemyDriverScript* self)
        {
            bool missing = false;
            for (int i = 0; i < kEnemyDriverEnemies; ++i)
                missing = missing || !pm::Exists(EnemyDriverEnemy(self, i));
            if (!missing)
                return;
            managed::Array* found = ve::Object_FindObjectsOfType<Enemy>();
            for (size_t f = 0; f < managed::ArrayGetLengthOrZero(found); ++f)
            {
                auto* enemy = pm::RefAt<Enemy>(found, f);
                if (!pm::Exists(enemy) || !ve::GameObject_get_activeInHierarchy(ve::Component_get_gameObject(enemy)))
                    continue;
                for (int i = 0; i < kEnemyDriverEnemies; ++i)
                    if (!pm::Exists(EnemyDriverEnemy(self, i)) && EnemyDriverKeyIs(enemy->enemyKey, kEnemyDriverDefinitions[i]))
                    {
                        managed::ArraySetRef(self->m_Enemies, size_t(i), enemy);
                        EnemyDriverLog(std::string("EnemyDriver: ") + kEnemyDriverNames[i] + " out time " + std::to_string(ve::Time_get_time()));
                    }
            }
        }

        // The turret's gun 0 and the angle between its part's forward and the player, level.
        void EnemyDriverWatchTurret(EnemyDriverScript* self, GameDirector* director)
        {
            Enemy* turret = EnemyDriverEnemy(self, 1);
            if (!pm::Exists(turret) || self->m_Removed[1] || !pm::Exists(turret->weapon) || pm::Count(turret->weapon->guns) == 0)
                return;
            WeaponGun* gun = pm::At<WeaponGun*>(turret->weapon->guns, 0);

            if (!pm::Exists(gun) || gun->triggerHeld == self->m_Firing)
                return;
            float angle = -1.0f;
            auto* settings = pm::RefAt<BehaviourSettings>(turret->stats->settings, 0);
            if (settings != nullptr && pm::Exists(settings->part) && pm::Exists(director->player))
            {
                const ve::Vector3 p = ve::Transform_get_position(settings->part);
                const ve::Vector3 t = EnemyDriverPosition(director->player);
                angle = ve::Vector3_Angle(ve::Vector3{t.x - p.x, 0.0f, t.z - p.z}, ve::Transform_get_forward(settings->part));
            }
            self->m_Firing = gun->triggerHeld;
            char line[160];
            std::snprintf(line, sizeof line, "EnemyDriver: TestTurret fire %s angle %.3f time %.3f", self->m_Firing ? "start" : "stop", double(angle),
                          double(ve::Time_get_time()));
            EnemyDriverLog(line);
        }

        // The enemy clock's scale, as the power-ups leave it.
        void EnemyDriverWatchClock(EnemyDriverScript* self, GameDirector* director)
        {
            TimeScaler* clock = TimeScaler::GetInstance();
            if (!pm::Exists(clock) || clock->enemyTimeScale == self->m_EnemyScale)
                return;
            self->m_EnemyScale = clock->enemyTimeScale;
            char line[120];
            std::snprintf(line, sizeof line, "EnemyDriver: enemy time scale %g freeze taken %d", double(self->m_EnemyScale), director->freezeTaken);
            EnemyDriverLog(line);
        }

        // The path flier's kill, the update it shows.
        void EnemyDriverWatchKill(EnemyDriverScript* self, GameDirector* director)
        {
            Enemy* path = EnemyDriverEnemy(self, 0);
            if (self->m_PathKilled || !pm::Exists(path) || !path->dying)
                return;
            self->m_PathKilled = true;
            char line[200];
            std::snprintf(line, sizeof line, "EnemyDriver: killed TestPath score %d %d multiplier %.3f killPoints %d frame %d", self->m_LastScore,
                          director->score, double(director->scoreMultiplier), path->stats->killPoints, self->m_Frames);
            EnemyDriverLog(line);
        }

        void EnemyDriverReport(EnemyDriverScript* self, GameDirector* director)
        {
            for (int i = 0; i < kEnemyDriverEnemies; ++i)
            {
                Enemy* enemy = EnemyDriverEnemy(self, i);
                if (!pm::Exists(enemy) || self->m_Removed[i])
                    continue;
                if (!ve::GameObject_get_activeInHierarchy(ve::Component_get_gameObject(enemy)))
                {
                    self->m_Removed[i] = true;
                    EnemyDriverLog(std::string("EnemyDriver: ") + kEnemyDriverNames[i] + " removed time " + std::to_string(ve::Time_get_time()) + " score " +
                                   std::to_string(director->score));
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
            if (!pm::Exists(path) || self->m_Removed[0] || path->stats == nullptr || self->m_NextWaypoint >= int32_t(managed::ArrayGetLengthOrZero(path->stats->path)))
                return;
            auto* waypoint = pm::RefAt<ve::Transform>(path->stats->path, size_t(self->m_NextWaypoint));
            if (!pm::Exists(waypoint))
                return;
            const ve::Vector3 goal = ve::Transform_get_position(waypoint);
            const ve::Vector3 at = EnemyDriverPosition(path);
            const float dx = at.x - goal.x, dy = at.y - (goal.y + GameEnemies::kWaypointRaise), dz = at.z - goal.z;
            if (std::sqrt(dx * dx + dy * dy + dz * dz) < 1.0f)
                EnemyDriverLog("EnemyDriver: TestPath waypoint " + std::to_string(self->m_NextWaypoint++));
        }

        // The main guns while the path flier lives: a tap of LeftControl every kEnemyFireInterval
        // playing frames from the first.
        void EnemyDriverFire(EnemyDriverScript* self)
        {
            const bool targets = (!self->m_PathKilled && !self->m_Removed[0]) || !self->m_Removed[2];
            if (!targets || self->m_Frames > kEnemyFireFrames || (self->m_Frames - 1) % kEnemyFireInterval != 0)
                return;
            PushKey(kEnemyPrefix, SDLK_LCTRL, true, "LeftControl");
            PushKey(kEnemyPrefix, SDLK_LCTRL, false, "LeftControl");
        }

        // The arrow-key spinner on its real body: both keys held, then DownArrow alone.
        void EnemyDriverSpin(EnemyDriverScript* self)
        {
            const int32_t frame = ++self->m_SpinFrame;
            if (frame == 1)
            {
                self->m_Spinner = ve::Object_FindObjectOfType<ArrowKeySpinner>();
                if (!pm::Exists(self->m_Spinner) || !pm::Exists(self->m_Spinner->body))
                {
                    EnemyDriverLog("EnemyDriver: no spinner with a body");
                    return;
                }
                PushKey(kEnemyPrefix, SDLK_UP, true, "UpArrow");
                PushKey(kEnemyPrefix, SDLK_DOWN, true, "DownArrow");
                return;
            }
            if (!pm::Exists(self->m_Spinner) || !pm::Exists(self->m_Spinner->body) || frame > 82)
                return;
            if (frame == 42)
                PushKey(kEnemyPrefix, SDLK_UP, false, "UpArrow");
            if (frame == 82)
            {
                PushKey(kEnemyPrefix, SDLK_DOWN, false, "DownArrow");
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
            self->m_EnemyScale = 1.0f;
        }

        void EnemyDriverUpdate(EnemyDriverScript* self)
        {
            ++self->m_Updates;
            GameDirector* director = GameDirector_Find();
            auto* player = director != nullptr && pm::Exists(director->player) ? static_cast<PlayerController*>(director->player) : nullptr;
            if (player == nullptr)
            {
                if (self->m_Updates == 900)
                {
                    EnemyDriverLog("EnemyDriver: no run");
                    ve::Application_Quit();
                }
                return;
            }
            EnemyDriverFind(self);
            if (director->state == 1 && !player->inIntro)
            {
                const int32_t frame = ++self->m_Frames;
                if (frame == 1)
                    EnemyDriverLog("EnemyDriver: playing time " + std::to_string(ve::Time_get_time()));
                EnemyDriverFire(self);
                if (frame % 10 == 0)
                {
                    char line[160];
                    std::snprintf(line, sizeof line, "EnemyDriver: frame %d score %d coins %d world %.3f time %.3f", frame, director->score, director->runCoins,
                                  double(director->worldSpeed), double(ve::Time_get_time()));
                    EnemyDriverLog(line);
                }
            }
            EnemyDriverWatchClock(self, director);
            EnemyDriverWatchTurret(self, director);
            EnemyDriverWatchKill(self, director);
            EnemyDriverReport(self, director);
            self->m_LastScore = director->score;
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
            self->m_Spinner = nullptr;
        }
    }

    void DeclareEnemyDriverScript(managed::Image* image)
    {
        using namespace managed;
        auto driver = DeclareClass<EnemyDriverScript>(image, "PlayerTests", "EnemyDriverScript", ClassOf<ve::MonoBehaviour>());
        driver.Field("m_Updates", &EnemyDriverScript::m_Updates, kFieldPrivate);
        driver.Field("m_Frames", &EnemyDriverScript::m_Frames, kFieldPrivate);
        driver.FieldOf("m_Enemies", &EnemyDriverScript::m_Enemies, TypeRef{ArrayClassOf(ClassOf<Enemy>(), 1)}, kFieldPrivate);
        driver.Field("m_NextWaypoint", &EnemyDriverScript::m_NextWaypoint, kFieldPrivate);
        driver.Field("m_Firing", &EnemyDriverScript::m_Firing, kFieldPrivate);
        driver.Field("m_PathKilled", &EnemyDriverScript::m_PathKilled, kFieldPrivate);
        driver.Field("m_LastScore", &EnemyDriverScript::m_LastScore, kFieldPrivate);
        driver.Field("m_EnemyScale", &EnemyDriverScript::m_EnemyScale, kFieldPrivate);
        driver.Field("m_Done", &EnemyDriverScript::m_Done, kFieldPrivate);
        driver.Field("m_SpinFrame", &EnemyDriverScript::m_SpinFrame, kFieldPrivate);
        driver.Field("m_Spinner", &EnemyDriverScript::m_Spinner, kFieldPrivate);
        driver.InstanceMethod<&EnemyDriverAwake>("Awake", kMethodPrivate);
        driver.InstanceMethod<&EnemyDriverUpdate>("Update", kMethodPrivate);
        driver.InstanceMethod<&EnemyDriverOnDestroy>("OnDestroy", kMethodPrivate);
    }
}
