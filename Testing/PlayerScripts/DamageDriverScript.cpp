// PlayerTests.DamageDriverScript: on the game bundle's "Driver" root (--driver DamageDriverScript,
// with "DamagePlayTest" first and VELTO_GAME_CONTROLS=keyboard), shows the damage dealers at work
// through the shell's keyboard once the director plays (state 1) and the player's intro is over. The
// scene puts out the targets itself: three "TestHover" enemies about 80 ahead at the guns' height,
// one on the player's lane in the main guns' line and two 3 either side of it, and a "ContactHazard"
// on the player's lane 60 ahead. Frames count from the first playing frame:
//   1  "DamageDriver: out enemies <active TestHover> hazards <active hazards>";
//   10 LeftControl tapped (the main guns' laser bolts);
//   LeftShift tapped once the nearest enemy is 14 ahead, so that the grenade falling back behind the
//      player bursts among the pair either side ("DamageDriver: grenade thrown frame <n>"; at frame
//      400 at the latest, or at frame 60 without enemies out at frame 1);
//   200 Space tapped (the spawner's hazard), 230 LeftAlt tapped (the spawner's bolt, the special gun's
//      rolling bomb); two frames after each tap "DamageDriver: spawner <key> hazards <n> bolts <n>".
// Every playing frame "DamageDriver: frame <n> charge <c> health <h> shots <main-gun shots> hits
// <main-gun hits> killed <enemies killed> score <s> popups <active number pop-ups> bolts <active>
// grenades <active> hazards <active> bombs <active> enemies <active> time <engine seconds>", and
// "DamageDriver: charge <before> to <after> frame <n>" when the player's charge changes.
// "DamageDriver: done" at frame 600. Without a player or a playing director after 900 updates it
// logs "DamageDriver: no run" and quits. It only pushes keys and reads.
#include "Testing/PlayerScripts/DamageDriverScript.h"

#include <SDL2/SDL.h>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "GameScripts/Game/Core/GameNames.h"
#include "GameScripts/Game/Flow/GameDirector.h"
#include "GameScripts/Play/Player/PlayerController.h"
#include "GameScripts/Play/Player/PlayerStats.h"
#include "GameScripts/Play/Pool/PlayManaged.h"
#include "GameScripts/Play/Pool/PrefabPool.h"
#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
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
        namespace pm = playmanaged;

        constexpr const char* kDamageDriverEnemy = GameNames::kTestHoverEnemy;
        // The nearest enemy's distance ahead at which LeftShift throws the grenade.
        constexpr float kDamageDriverThrowDistance = 14.0f;

        class DamageDriverScript : public ve::MonoBehaviour
        {
        public:
            int32_t m_Updates;
            int32_t m_Frames;  // playing frames; 0 before the run plays
            bool m_EnemiesOut;
            bool m_ShiftDone;
            int32_t m_LastCharge;
        };

        void DamageDriverLog(const std::string& message) { ve::Debug_Log(managed::StringNew(message.c_str())); }

        void DamageDriverPushKey(uint32_t type, SDL_Keycode key)
        {
            SDL_Event event{};
            event.type = type;
            event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            event.key.keysym.sym = key;
            if (SDL_PushEvent(&event) != 1)
                DamageDriverLog(std::string("DamageDriver: cannot push an event: ") + SDL_GetError());
        }

        void DamageDriverTap(SDL_Keycode key)
        {
            DamageDriverPushKey(SDL_KEYDOWN, key);
            DamageDriverPushKey(SDL_KEYUP, key);
        }

        PlayerController* DamageDriverPlayer(GameDirector* director)
        {
            if (director == nullptr || !ve::Object_op_Implicit(director->player))
                return nullptr;
            return static_cast<PlayerController*>(director->player);
        }

        std::string DamageDriverText(managed::String* text)
        {
            char* utf8 = managed::StringToUtf8(text);
            std::string result = utf8 != nullptr ? utf8 : "";
            managed::FreeText(utf8);
            return result;
        }

        bool DamageDriverNamed(PoolRecord* record, const char* name)
        {
            return record != nullptr && ve::Object_op_Implicit(record->prefab) && DamageDriverText(ve::Object_get_name(record->prefab)) == name;
        }

        ve::Vector3 DamageDriverPosition(ve::Component* component) { return ve::Transform_get_position(ve::Component_get_transform(component)); }

        // The active instances of the pool's prefab of that name.
        int32_t DamageDriverActive(const char* prefabName)
        {
            PrefabPool* pool = PrefabPoolInstance();
            if (pool == nullptr)
                return 0;
            int32_t count = 0;
            for (int32_t i = 0; i < pm::Count(pool->activeRecords); ++i)
            {
                PoolRecord* record = pm::At<PoolRecord*>(pool->activeRecords, i);
                if (DamageDriverNamed(record, prefabName))
                    count += PoolRecord_Count(record);
            }
            return count;
        }

        // The nearest active enemy's distance ahead of the player (a large value without one).
        float DamageDriverNearestEnemy(PlayerController* player)
        {
            PrefabPool* pool = PrefabPoolInstance();
            float nearest = 1.0e9f;
            if (pool == nullptr)
                return nearest;
            const float playerZ = DamageDriverPosition(player).z;
            for (int32_t i = 0; i < pm::Count(pool->activeRecords); ++i)
            {
                PoolRecord* record = pm::At<PoolRecord*>(pool->activeRecords, i);
                if (!DamageDriverNamed(record, kDamageDriverEnemy))
                    continue;
                for (int32_t k = 0; k < pm::Count(record->instances); ++k)
                {
                    ve::Transform* instance = pm::At<ve::Transform*>(record->instances, k);
                    if (ve::Object_op_Implicit(instance) && ve::GameObject_get_activeInHierarchy(ve::Component_get_gameObject(instance)))
                        nearest = std::min(nearest, ve::Transform_get_position(instance).z - playerZ);
                }
            }
            return nearest;
        }

        void DamageDriverReport(DamageDriverScript* self, GameDirector* director, PlayerController* player)
        {
            const float health = player->stats != nullptr ? PlayerStats_GetHealth(player->stats) : 0.0f;
            const int32_t charge = player->stats != nullptr ? player->stats->charge : 0;
            if (charge != self->m_LastCharge)
            {
                DamageDriverLog("DamageDriver: charge " + std::to_string(self->m_LastCharge) + " to " + std::to_string(charge) + " frame " +
                                std::to_string(self->m_Frames));
                self->m_LastCharge = charge;
            }
            const int32_t killed = director->killedKinds0To4 + director->killedKinds5To8 + director->killedKinds9To14;
            char line[384];
            std::snprintf(line, sizeof line,
                          "DamageDriver: frame %d charge %d health %.3f shots %d hits %d killed %d score %d popups %d bolts %d grenades %d hazards %d "
                          "bombs %d enemies %d time %.3f",
                          self->m_Frames, charge, double(health), director->primaryShots, director->primaryHits, killed, director->score,
                          DamageDriverActive("NumberPopup"), DamageDriverActive("LaserBolt"), DamageDriverActive("Grenade"),
                          DamageDriverActive("ContactHazard"), DamageDriverActive("RollingBomb"), DamageDriverActive(kDamageDriverEnemy),
                          double(ve::Time_get_time()));
            DamageDriverLog(line);
        }

        void DamageDriverStep(DamageDriverScript* self, PlayerController* player)
        {
            const int32_t frame = self->m_Frames;
            if (frame == 1)
            {
                const int32_t enemies = DamageDriverActive(kDamageDriverEnemy);
                self->m_EnemiesOut = enemies > 0;
                DamageDriverLog("DamageDriver: out enemies " + std::to_string(enemies) + " hazards " + std::to_string(DamageDriverActive("ContactHazard")));
            }
            else if (frame == 10)
                DamageDriverTap(SDLK_LCTRL);
            if (!self->m_ShiftDone && (self->m_EnemiesOut ? DamageDriverNearestEnemy(player) <= kDamageDriverThrowDistance || frame >= 400 : frame >= 60))
            {
                self->m_ShiftDone = true;
                DamageDriverLog("DamageDriver: grenade thrown frame " + std::to_string(frame));
                DamageDriverTap(SDLK_LSHIFT);
            }
            if (frame == 200)
                DamageDriverTap(SDLK_SPACE);
            else if (frame == 230)
                DamageDriverTap(SDLK_LALT);
            else if (frame == 202 || frame == 232)
                DamageDriverLog(std::string("DamageDriver: spawner ") + (frame == 202 ? "space" : "alt") + " hazards " +
                                std::to_string(DamageDriverActive("ContactHazard")) + " bolts " + std::to_string(DamageDriverActive("LaserBolt")));
            else if (frame == 600)
                DamageDriverLog("DamageDriver: done");
        }

        void DamageDriverUpdate(DamageDriverScript* self)
        {
            ++self->m_Updates;
            GameDirector* director = GameDirector_Find();
            PlayerController* player = DamageDriverPlayer(director);
            const bool playing = player != nullptr && director->state == 1 && !player->inIntro;
            if (self->m_Frames == 0 && !playing)
            {
                if (self->m_Updates == 900)
                {
                    DamageDriverLog("DamageDriver: no run");
                    ve::Application_Quit();
                }
                return;
            }
            if (player == nullptr)
                return;
            if (self->m_Frames == 0 && player->stats != nullptr)
                self->m_LastCharge = player->stats->charge;
            ++self->m_Frames;
            DamageDriverStep(self, player);
            DamageDriverReport(self, director, player);
        }
    }

    void DeclareDamageDriverScript(managed::Image* image)
    {
        using namespace managed;
        auto driver = DeclareClass<DamageDriverScript>(image, "PlayerTests", "DamageDriverScript", ClassOf<ve::MonoBehaviour>());
        driver.Field("m_Updates", &DamageDriverScript::m_Updates, kFieldPrivate);
        driver.Field("m_Frames", &DamageDriverScript::m_Frames, kFieldPrivate);
        driver.Field("m_EnemiesOut", &DamageDriverScript::m_EnemiesOut, kFieldPrivate);
        driver.Field("m_ShiftDone", &DamageDriverScript::m_ShiftDone, kFieldPrivate);
        driver.Field("m_LastCharge", &DamageDriverScript::m_LastCharge, kFieldPrivate);
        driver.InstanceMethod<&DamageDriverUpdate>("Update", kMethodPrivate);
    }
}
