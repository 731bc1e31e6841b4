// PlayerTests.TrackDriverScript: on the game bundle's "Driver" root (--driver TrackDriverScript, with
// VELTO_GAME_CONTROLS=keyboard), in the track's play test: once the director plays (state 1) and the
// player's intro is over, holds RightArrow while the player's x, carried on by its sideways speed,
// would settle more than 0.4 short of 2 (the health pick-up's lane), and LeftArrow while it would
// settle more than 0.4 past it. Every 10th
// playing frame, and on every frame the player's charge, health or finished flag changes, it logs
// "TrackDriver: frame <n> x <x> health <h> charge <c> finished <0|1> state <director state>
// taken <health pick-ups taken> removed <removed> segments <chain length> time <engine seconds>
// pickup <at|none> <the first live health pick-up's x y z>".
// When the player is finished it logs "TrackDriver: player down at <time>", when the director then
// stops "TrackDriver: director stopped at <time>", and 30 frames later "TrackDriver: done" and quits.
// Without a run after 900 updates, or without an end after 3000 playing frames, it logs
// "TrackDriver: no run" or "TrackDriver: no end" and quits.
//
// PlayerTests.TrackChargeDriverScript (--driver TrackChargeDriverScript), in the track's charge play
// test ("TrackChargePlayTest"), only watches: the scene's hazards on the player's lane lower its
// charge and its charge pick-up waits after them. At the first playing frame it logs "ChargeDriver:
// out at <x> <y> <z>" with the pool's charge pick-up's place. On every frame the charge, the
// director's collected and despawned counts or the pick-up's activity change it logs "ChargeDriver:
// frame <n> charge <c> collected <k> offered <o> pickup <active|pooled>"; once the pick-up was
// collected and has gone back to the pool it logs "ChargeDriver: done" and quits. Without a run
// after 900 updates, a pick-up out of the pool, or a collection within 600 playing frames it logs
// "ChargeDriver: no run", "ChargeDriver: no pick-up" or "ChargeDriver: not collected" and quits.
//
// PlayerTests.TrackPickupDriverScript (--driver TrackPickupDriverScript), in the track's pick-up play
// test ("TrackPickupPlayTest"), only watches: the player's weapon keeps an empty shared reserve of 20
// rounds, and the pool's power-up, ammunition and extra-life pick-ups wait on the player's lane 40,
// 70 and 100 ahead. At the first playing frame it logs "PickupDriver: reserve <rounds> of
// <capacity>" and "PickupDriver: out <effect|ammo|life> at <z>" for each pick-up. On every frame the
// reserve's rounds, the director's lives, the power shot or a pick-up's activity change it logs
// "PickupDriver: frame <n> reserve <r> lives <l> powershot <0|1> effect <active|pooled> ammo
// <active|pooled> life <active|pooled> time <engine seconds>"; once the three were taken and the
// power shot has come and gone it logs "PickupDriver: done" and quits. Without a run after 900
// updates, a pick-up out of the pool, or that end within 1500 playing frames it logs "PickupDriver:
// no run", "PickupDriver: no pick-up" or "PickupDriver: unfinished" and quits.
#include "ManagedApi/CoreModule/CoreModuleSystemClasses.h"
#include "Testing/PlayerScripts/TrackDriverScript.h"

#include <SDL2/SDL.h>
#include <cstdint>
#include <cstdio>
#include <string>

#include "GameScripts/Game/Flow/GameDirector.h"
#include "GameScripts/Play/Pickups/Pickups.h"
#include "GameScripts/Play/Player/PlayerController.h"
#include "GameScripts/Play/Player/PlayerStats.h"
#include "GameScripts/Play/Pool/PlayManaged.h"
#include "GameScripts/Play/Pool/PrefabPool.h"
#include "GameScripts/Play/Track/SegmentChain.h"
#include "GameScripts/Play/Weapons/Weapon.h"
#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/CoreModuleSystemClasses.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace PlayerTests
{
    namespace
    {
        namespace ve = VeltoEngine;

        class TrackDriverScript : public ve::MonoBehaviour
        {
        public:
            int32_t m_Updates;
            int32_t m_Frames;  // playing frames; 0 before the run plays
            bool m_RightHeld;
            bool m_LeftHeld;
            int32_t m_LastCharge;
            float m_LastHealth;
            bool m_Finished;
            bool m_Stopped;
            int32_t m_EndFrame;
            float m_PreviousX;
            float m_PreviousTime;
        };

        // The health pick-up's lane (within the track's flat, where the runner steers), and how long
        // the runner's sideways speed takes to die away.
        constexpr float kTrackDriverLane = 2.0f;
        constexpr float kTrackDriverSettleSeconds = 0.54f;

        class TrackChargeDriverScript : public ve::MonoBehaviour
        {
        public:
            int32_t m_Updates;
            int32_t m_Frames;
            ve::Transform* m_Pickup;
            int32_t m_LastCharge;
            int32_t m_LastCollected;
            int32_t m_LastOffered;
            bool m_LastActive;
        };

        class TrackPickupDriverScript : public ve::MonoBehaviour
        {
        public:
            int32_t m_Updates;
            int32_t m_Frames;
            ve::Transform* m_Effect;
            ve::Transform* m_Ammo;
            ve::Transform* m_Life;
            int32_t m_LastReserve;
            int32_t m_LastLives;
            int32_t m_LastActive;  // bits: effect, ammo, life
            bool m_LastPowerShot;
            bool m_PowerShotSeen;
        };

        void TrackDriverLog(const std::string& message) { ve::Debug_Log(managed::StringNew(message.c_str())); }

        void TrackDriverPushKey(uint32_t type, SDL_Keycode key)
        {
            SDL_Event event{};
            event.type = type;
            event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            event.key.keysym.sym = key;
            if (SDL_PushEvent(&event) != 1)
                TrackDriverLog(std::string("TrackDriver: cannot push an event: ") + SDL_GetError());
        }

        PlayerController* TrackDriverPlayer(GameDirector* director)
        {
            if (director == nullptr || !ve::Object_op_Implicit(director->player))
                return nullptr;
            return static_cast<PlayerController*>(director->player);
        }

        void TrackDriverReport(TrackDriverScript* self, GameDirector* director, PlayerController* player)
        {
            const ve::Vector3 position = ve::Transform_get_position(ve::Component_get_transform(player));
            const float health = player->stats != nullptr ? PlayerStats_GetHealth(player->stats) : 0.0f;
            const int32_t charge = player->stats != nullptr ? player->stats->charge : 0;
            SegmentChain* chain = SegmentChain::GetInstance();
            const int32_t segments = ve::Object_op_Implicit(chain) ? playmanaged::Count(chain->spawnedSegments) : -1;
            // The first live health pick-up's place.
            ve::Vector3 pickup{0.0f, 0.0f, 0.0f};
            managed::Array* pickups = ve::Object_FindObjectsOfType(managed::ClassGetSystemType(managed::ClassOf<HealthPickup>()));
            const bool anyPickup = managed::ArrayGetLengthOrZero(pickups) > 0;
            if (anyPickup)
                pickup = ve::Transform_get_position(ve::Component_get_transform(reinterpret_cast<HealthPickup*>(managed::ArrayGetRef(pickups, 0))));
            char line[320];
            std::snprintf(line, sizeof line,
                          "TrackDriver: frame %d x %.3f health %.3f charge %d finished %d state %d taken %d removed %d segments %d time %.3f pickup %s %.2f %.2f %.2f",
                          self->m_Frames, double(position.x), double(health), charge, player->isFinished ? 1 : 0, director->state, director->healthTaken,
                          director->healthRemoved, segments, double(ve::Time_get_time()), anyPickup ? "at" : "none", double(pickup.x), double(pickup.y),
                          double(pickup.z));
            TrackDriverLog(line);
            self->m_LastCharge = charge;
            self->m_LastHealth = health;
        }

        // The engine frame the run's player lasts to at least (the track test saves frame 480).
        constexpr int32_t kTrackDriverLastFrame = 520;

        void TrackDriverUpdate(TrackDriverScript* self)
        {
            ++self->m_Updates;
            GameDirector* director = GameDirector_Find();
            PlayerController* player = TrackDriverPlayer(director);
            const bool playing = player != nullptr && director->state == GameFlow::kStatePlaying && !player->inIntro;
            if (self->m_Frames == 0 && !playing)
            {
                if (self->m_Updates == 900)
                {
                    TrackDriverLog("TrackDriver: no run");
                    ve::Application_Quit();
                }
                return;
            }
            if (player == nullptr)
                return;
            ++self->m_Frames;
            const float x = ve::Transform_get_position(ve::Component_get_transform(player)).x;
            const float time = ve::Time_get_time();
            // Where the turn settles once RightArrow is let go: the sideways speed dies away over
            // about half a second, whatever the frame rate.
            const float speed = self->m_Frames > 1 && time > self->m_PreviousTime ? (x - self->m_PreviousX) / (time - self->m_PreviousTime) : 0.0f;
            const float settles = x + speed * kTrackDriverSettleSeconds;
            self->m_PreviousX = x;
            self->m_PreviousTime = time;
            // RightArrow while it would settle short of the lane, LeftArrow while past it (a slow
            // frame may carry it far), neither once it settles within 0.4 of the lane.
            const bool wantRight = !self->m_Finished && settles < kTrackDriverLane - 0.4f;
            const bool wantLeft = !self->m_Finished && settles > kTrackDriverLane + 0.4f;
            if (wantRight != self->m_RightHeld)
            {
                TrackDriverPushKey(wantRight ? SDL_KEYDOWN : SDL_KEYUP, SDLK_RIGHT);
                self->m_RightHeld = wantRight;
            }
            if (wantLeft != self->m_LeftHeld)
            {
                TrackDriverPushKey(wantLeft ? SDL_KEYDOWN : SDL_KEYUP, SDLK_LEFT);
                self->m_LeftHeld = wantLeft;
            }
            const int32_t charge = player->stats != nullptr ? player->stats->charge : 0;
            const float health = player->stats != nullptr ? PlayerStats_GetHealth(player->stats) : 0.0f;
            if (self->m_Frames == 1 || self->m_Frames % 10 == 0 || charge != self->m_LastCharge || health > self->m_LastHealth + 0.01f ||
                player->isFinished != self->m_Finished)
                TrackDriverReport(self, director, player);
            else
                self->m_LastHealth = health;
            const std::string now = std::to_string(ve::Time_get_time());
            if (player->isFinished && !self->m_Finished)
                TrackDriverLog("TrackDriver: player down at " + now);
            self->m_Finished = player->isFinished;
            if (self->m_Finished && !self->m_Stopped && director->state != GameFlow::kStatePlaying)
            {
                self->m_Stopped = true;
                self->m_EndFrame = self->m_Frames + 30;
                TrackDriverLog("TrackDriver: director stopped at " + now);
            }
            // The run may end early on a slow machine: the player stays up past the late picture's frame.
            if (self->m_Stopped && self->m_Frames >= self->m_EndFrame && self->m_EndFrame >= 0 && ve::Time_get_frameCount() >= kTrackDriverLastFrame)
            {
                self->m_EndFrame = -1;
                TrackDriverLog("TrackDriver: done");
                ve::Application_Quit();
            }
            else if (!self->m_Stopped && self->m_Frames == 3000)
            {
                TrackDriverLog("TrackDriver: no end");
                ve::Application_Quit();
            }
        }
    }

    namespace
    {
        // The first active instance the pool has out of the prefab of that name; null without one.
        ve::Transform* TrackDriverActiveInstance(const char* prefabName)
        {
            PrefabPool* pool = PrefabPoolInstance();
            for (int32_t i = 0; pool != nullptr && i < playmanaged::Count(pool->activeRecords); ++i)
            {
                PoolRecord* record = playmanaged::At<PoolRecord*>(pool->activeRecords, i);
                if (record == nullptr || !ve::Object_op_Implicit(record->prefab))
                    continue;
                char* utf8 = managed::StringToUtf8(ve::Object_get_name(record->prefab));
                const bool named = utf8 != nullptr && std::string(utf8) == prefabName;
                managed::FreeText(utf8);
                for (int32_t k = 0; named && k < playmanaged::Count(record->instances); ++k)
                {
                    ve::Transform* instance = playmanaged::At<ve::Transform*>(record->instances, k);
                    if (ve::Object_op_Implicit(instance) && ve::GameObject_get_activeInHierarchy(ve::Component_get_gameObject(instance)))
                        return instance;
                }
            }
            return nullptr;
        }

        void TrackChargeDriverUpdate(TrackChargeDriverScript* self)
        {
            ++self->m_Updates;
            GameDirector* director = GameDirector_Find();
            PlayerController* player = TrackDriverPlayer(director);
            const bool playing = player != nullptr && player->stats != nullptr && director->state == GameFlow::kStatePlaying && !player->inIntro;
            if (self->m_Frames == 0 && !playing)
            {
                if (self->m_Updates == 900)
                {
                    TrackDriverLog("ChargeDriver: no run");
                    ve::Application_Quit();
                }
                return;
            }
            if (player == nullptr || player->stats == nullptr)
                return;
            ++self->m_Frames;
            if (self->m_Frames == 1)
            {
                self->m_Pickup = TrackDriverActiveInstance("ChargePickup");
                if (self->m_Pickup == nullptr)
                {
                    TrackDriverLog("ChargeDriver: no pick-up");
                    ve::Application_Quit();
                    return;
                }
                const ve::Vector3 place = ve::Transform_get_position(self->m_Pickup);
                char line[128];
                std::snprintf(line, sizeof line, "ChargeDriver: out at %.2f %.2f %.2f", double(place.x), double(place.y), double(place.z));
                TrackDriverLog(line);
            }
            const bool active = self->m_Pickup != nullptr && ve::GameObject_get_activeInHierarchy(ve::Component_get_gameObject(self->m_Pickup));
            const int32_t charge = player->stats->charge;
            if (self->m_Frames <= 2 || charge != self->m_LastCharge || director->chargePickupsCollected != self->m_LastCollected ||
                director->chargePickupsOffered != self->m_LastOffered || active != self->m_LastActive)
            {
                char line[200];
                std::snprintf(line, sizeof line, "ChargeDriver: frame %d charge %d collected %d offered %d pickup %s", self->m_Frames, charge,
                              director->chargePickupsCollected, director->chargePickupsOffered, active ? "active" : "pooled");
                TrackDriverLog(line);
            }
            self->m_LastCharge = charge;
            self->m_LastCollected = director->chargePickupsCollected;
            self->m_LastOffered = director->chargePickupsOffered;
            self->m_LastActive = active;
            if (self->m_Frames > 2 && director->chargePickupsCollected > 0 && !active)
            {
                TrackDriverLog("ChargeDriver: done");
                ve::Application_Quit();
            }
            else if (self->m_Frames == 600)
            {
                TrackDriverLog("ChargeDriver: not collected");
                ve::Application_Quit();
            }
        }
    }

    namespace
    {
        bool PickupDriverActive(ve::Transform* pickup)
        {
            return ve::Object_op_Implicit(pickup) && ve::GameObject_get_activeInHierarchy(ve::Component_get_gameObject(pickup));
        }

        void TrackPickupDriverUpdate(TrackPickupDriverScript* self)
        {
            ++self->m_Updates;
            GameDirector* director = GameDirector_Find();
            PlayerController* player = TrackDriverPlayer(director);
            const bool playing = player != nullptr && ve::Object_op_Implicit(player->weapon) && director->state == GameFlow::kStatePlaying && !player->inIntro;
            if (self->m_Frames == 0 && !playing)
            {
                if (self->m_Updates == 900)
                {
                    TrackDriverLog("PickupDriver: no run");
                    ve::Application_Quit();
                }
                return;
            }
            if (player == nullptr || !ve::Object_op_Implicit(player->weapon))
                return;
            ++self->m_Frames;
            Weapon* weapon = player->weapon;
            if (self->m_Frames == 1)
            {
                TrackDriverLog("PickupDriver: reserve " + std::to_string(playmanaged::Count(weapon->reserve)) + " of " +
                               std::to_string(weapon->reserveCapacity));
                const struct
                {
                    const char* key;
                    const char* prefab;
                    ve::Transform* TrackPickupDriverScript::*field;
                } rows[] = {{"effect", "EffectPickup", &TrackPickupDriverScript::m_Effect},
                            {"ammo", "AmmoPickup", &TrackPickupDriverScript::m_Ammo},
                            {"life", "ExtraLifePickup", &TrackPickupDriverScript::m_Life}};
                for (const auto& row : rows)
                {
                    self->*row.field = TrackDriverActiveInstance(row.prefab);
                    if (self->*row.field == nullptr)
                    {
                        TrackDriverLog(std::string("PickupDriver: no pick-up ") + row.key);
                        ve::Application_Quit();
                        return;
                    }
                    char line[96];
                    std::snprintf(line, sizeof line, "PickupDriver: out %s at %.2f", row.key, double(ve::Transform_get_position(self->*row.field).z));
                    TrackDriverLog(line);
                }
            }
            const int32_t reserve = playmanaged::Count(weapon->reserve);
            const int32_t active = (PickupDriverActive(self->m_Effect) ? 1 : 0) | (PickupDriverActive(self->m_Ammo) ? 2 : 0) | (PickupDriverActive(self->m_Life) ? 4 : 0);
            const bool powerShot = player->powerShotActive;
            if (self->m_Frames <= 2 || reserve != self->m_LastReserve || director->livesLeft != self->m_LastLives || active != self->m_LastActive ||
                powerShot != self->m_LastPowerShot)
            {
                const auto state = [active](int32_t bit) { return (active & bit) != 0 ? "active" : "pooled"; };
                char line[240];
                std::snprintf(line, sizeof line, "PickupDriver: frame %d reserve %d lives %d powershot %d effect %s ammo %s life %s time %.3f", self->m_Frames, reserve,
                              director->livesLeft, powerShot ? 1 : 0, state(1), state(2), state(4), double(ve::Time_get_time()));
                TrackDriverLog(line);
            }
            self->m_LastReserve = reserve;
            self->m_LastLives = director->livesLeft;
            self->m_LastActive = active;
            self->m_LastPowerShot = powerShot;
            self->m_PowerShotSeen = self->m_PowerShotSeen || powerShot;
            if (self->m_Frames > 2 && active == 0 && self->m_PowerShotSeen && !powerShot)
            {
                TrackDriverLog("PickupDriver: done");
                ve::Application_Quit();
            }
            else if (self->m_Frames == 1500)
            {
                TrackDriverLog("PickupDriver: unfinished");
                ve::Application_Quit();
            }
        }
    }

    void DeclareTrackDriverScript(managed::Image* image)
    {
        using namespace managed;
        auto driver = DeclareClass<TrackDriverScript>(image, "PlayerTests", "TrackDriverScript", ClassOf<ve::MonoBehaviour>());
        driver.Field("m_Updates", &TrackDriverScript::m_Updates, kFieldPrivate);
        driver.Field("m_Frames", &TrackDriverScript::m_Frames, kFieldPrivate);
        driver.Field("m_RightHeld", &TrackDriverScript::m_RightHeld, kFieldPrivate);
        driver.Field("m_LeftHeld", &TrackDriverScript::m_LeftHeld, kFieldPrivate);
        driver.Field("m_LastCharge", &TrackDriverScript::m_LastCharge, kFieldPrivate);
        driver.Field("m_LastHealth", &TrackDriverScript::m_LastHealth, kFieldPrivate);
        driver.Field("m_Finished", &TrackDriverScript::m_Finished, kFieldPrivate);
        driver.Field("m_Stopped", &TrackDriverScript::m_Stopped, kFieldPrivate);
        driver.Field("m_EndFrame", &TrackDriverScript::m_EndFrame, kFieldPrivate);
        driver.Field("m_PreviousX", &TrackDriverScript::m_PreviousX, kFieldPrivate);
        driver.Field("m_PreviousTime", &TrackDriverScript::m_PreviousTime, kFieldPrivate);
        driver.InstanceMethod<&TrackDriverUpdate>("Update", kMethodPrivate);

        auto charge = DeclareClass<TrackChargeDriverScript>(image, "PlayerTests", "TrackChargeDriverScript", ClassOf<ve::MonoBehaviour>());
        charge.Field("m_Updates", &TrackChargeDriverScript::m_Updates, kFieldPrivate);
        charge.Field("m_Frames", &TrackChargeDriverScript::m_Frames, kFieldPrivate);
        charge.Field("m_Pickup", &TrackChargeDriverScript::m_Pickup, kFieldPrivate);
        charge.Field("m_LastCharge", &TrackChargeDriverScript::m_LastCharge, kFieldPrivate);
        charge.Field("m_LastCollected", &TrackChargeDriverScript::m_LastCollected, kFieldPrivate);
        charge.Field("m_LastOffered", &TrackChargeDriverScript::m_LastOffered, kFieldPrivate);
        charge.Field("m_LastActive", &TrackChargeDriverScript::m_LastActive, kFieldPrivate);
        charge.InstanceMethod<&TrackChargeDriverUpdate>("Update", kMethodPrivate);

        auto pickups = DeclareClass<TrackPickupDriverScript>(image, "PlayerTests", "TrackPickupDriverScript", ClassOf<ve::MonoBehaviour>());
        pickups.Field("m_Updates", &TrackPickupDriverScript::m_Updates, kFieldPrivate);
        pickups.Field("m_Frames", &TrackPickupDriverScript::m_Frames, kFieldPrivate);
        pickups.Field("m_Effect", &TrackPickupDriverScript::m_Effect, kFieldPrivate);
        pickups.Field("m_Ammo", &TrackPickupDriverScript::m_Ammo, kFieldPrivate);
        pickups.Field("m_Life", &TrackPickupDriverScript::m_Life, kFieldPrivate);
        pickups.Field("m_LastReserve", &TrackPickupDriverScript::m_LastReserve, kFieldPrivate);
        pickups.Field("m_LastLives", &TrackPickupDriverScript::m_LastLives, kFieldPrivate);
        pickups.Field("m_LastActive", &TrackPickupDriverScript::m_LastActive, kFieldPrivate);
        pickups.Field("m_LastPowerShot", &TrackPickupDriverScript::m_LastPowerShot, kFieldPrivate);
        pickups.Field("m_PowerShotSeen", &TrackPickupDriverScript::m_PowerShotSeen, kFieldPrivate);
        pickups.InstanceMethod<&TrackPickupDriverUpdate>("Update", kMethodPrivate);
    }
}
