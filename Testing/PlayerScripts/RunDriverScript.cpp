// PlayerTests.RunDriverScript: on the game bundle's "Driver" root (--driver RunDriverScript, with
// VELTO_GAME_CONTROLS=keyboard), drives the level player through the shell's keyboard once the
// director plays (state 1) and the player's intro is over, and logs every frame
// "RunDriver: frame <n> x <x> speed <s> health <h> charge <c> flags <intro|flip|jump|dead|-> world <w>
// shots <main-gun shots> projectiles <probe shots in flight> time <engine seconds> character <key|->
// state <director state> body <body's world y>".
// Frames count from the first playing frame:
//   1 UpArrow down, 60 up (the world speed rises toward the maximum);
//   70 RightArrow down, up once x reaches 8 (or at frame 200);
//   210 LeftControl down, 240 up (held 30 frames);
//   260 Z tapped (a flip to the left);
//   300 X tapped (a jump) and UpArrow down, held until the drained player is exhausted (or frame 900);
// then "RunDriver: done" 60 frames after the exhaustion, and the player quits. Without a player or a
// playing director after 600 updates it logs "RunDriver: no run" and quits.
#include "Testing/PlayerScripts/RunDriverScript.h"

#include <SDL2/SDL.h>
#include <cstdint>
#include <cstdio>
#include <string>

#include "GameScripts/Game/Data/GameDefinitions.h"
#include "GameScripts/Game/Flow/GameDirector.h"
#include "GameScripts/Play/Player/PlayerController.h"
#include "GameScripts/Play/Player/PlayerStats.h"
#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Testing/PlayerScripts/ProbeShotScript.h"

namespace PlayerTests
{
    namespace
    {
        namespace ve = VeltoEngine;

        class RunDriverScript : public ve::MonoBehaviour
        {
        public:
            int32_t m_Updates;
            int32_t m_Frames;  // playing frames; 0 before the run plays
            bool m_RightHeld;
            bool m_UpHeld;
            int32_t m_ExhaustedAt;  // the playing frame the player was first seen exhausted, else 0
        };

        void RunDriverLog(const std::string& message) { ve::Debug_Log(managed::StringNew(message.c_str())); }

        void RunDriverPushKey(uint32_t type, SDL_Keycode key)
        {
            SDL_Event event{};
            event.type = type;
            event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            event.key.keysym.sym = key;
            if (SDL_PushEvent(&event) != 1)
                RunDriverLog(std::string("RunDriver: cannot push an event: ") + SDL_GetError());
        }

        PlayerController* RunDriverPlayer(GameDirector* director)
        {
            if (director == nullptr || !ve::Object_op_Implicit(director->player))
                return nullptr;
            return static_cast<PlayerController*>(director->player);
        }

        void RunDriverReport(RunDriverScript* self, GameDirector* director, PlayerController* player)
        {
            const ve::Vector3 position = ve::Transform_get_position(ve::Component_get_transform(player));
            std::string flags;
            if (player->inIntro)
                flags += "intro|";
            if (player->isFlipping)
                flags += "flip|";
            if (player->isJumping)
                flags += "jump|";
            if (player->isDead)
                flags += "dead|";
            flags = flags.empty() ? "-" : flags.substr(0, flags.size() - 1);
            const float health = player->stats != nullptr ? PlayerStats_GetHealth(player->stats) : 0.0f;
            const int32_t charge = player->stats != nullptr ? player->stats->charge : 0;
            std::string character = "-";
            if (player->characterDefinition != nullptr && player->characterDefinition->key != nullptr)
            {
                char* key = managed::StringToUtf8(player->characterDefinition->key);
                character = key;
                managed::FreeText(key);
            }
            const float bodyY = ve::Object_op_Implicit(player->body) ? ve::Transform_get_position(player->body).y : 0.0f;
            char line[384];
            std::snprintf(line, sizeof line,
                          "RunDriver: frame %d x %.3f speed %.3f health %.3f charge %d flags %s world %.3f shots %d projectiles %d time %.3f character %s "
                          "state %d body %.3f",
                          self->m_Frames, double(position.x), double(player->speed), double(health), charge, flags.c_str(),
                          double(director->worldSpeed), director->primaryShots, ProbeShotsInFlight(), double(VeltoEngine::Time_get_time()), character.c_str(),
                          director->state, double(bodyY));
            RunDriverLog(line);
        }

        void RunDriverStep(RunDriverScript* self, PlayerController* player)
        {
            const int32_t frame = self->m_Frames;
            if (frame == 1)
                RunDriverPushKey(SDL_KEYDOWN, SDLK_UP);
            else if (frame == 60)
                RunDriverPushKey(SDL_KEYUP, SDLK_UP);
            else if (frame == 70)
            {
                RunDriverPushKey(SDL_KEYDOWN, SDLK_RIGHT);
                self->m_RightHeld = true;
            }
            if (self->m_RightHeld && (ve::Transform_get_position(ve::Component_get_transform(player)).x >= 8.0f || frame >= 200))
            {
                RunDriverPushKey(SDL_KEYUP, SDLK_RIGHT);
                self->m_RightHeld = false;
            }
            if (frame == 210)
                RunDriverPushKey(SDL_KEYDOWN, SDLK_LCTRL);
            else if (frame == 240)
                RunDriverPushKey(SDL_KEYUP, SDLK_LCTRL);
            else if (frame == 260)
            {
                RunDriverPushKey(SDL_KEYDOWN, SDLK_z);
                RunDriverPushKey(SDL_KEYUP, SDLK_z);
            }
            else if (frame == 300)
            {
                RunDriverPushKey(SDL_KEYDOWN, SDLK_x);
                RunDriverPushKey(SDL_KEYUP, SDLK_x);
                RunDriverPushKey(SDL_KEYDOWN, SDLK_UP);
                self->m_UpHeld = true;
            }
            if (self->m_ExhaustedAt == 0 && player->isDead)
                self->m_ExhaustedAt = frame;
            if (self->m_UpHeld && (self->m_ExhaustedAt != 0 || frame >= 900))
            {
                RunDriverPushKey(SDL_KEYUP, SDLK_UP);
                self->m_UpHeld = false;
            }
            if ((self->m_ExhaustedAt != 0 && frame == self->m_ExhaustedAt + 60) || frame == 960)
            {
                RunDriverLog("RunDriver: done");
                ve::Application_Quit();
            }
        }

        void RunDriverUpdate(RunDriverScript* self)
        {
            ++self->m_Updates;
            GameDirector* director = GameDirector_Find();
            PlayerController* player = RunDriverPlayer(director);
            const bool playing = player != nullptr && director->state == 1 && !player->inIntro;
            if (self->m_Frames == 0 && !playing)
            {
                if (self->m_Updates == 600)
                {
                    RunDriverLog("RunDriver: no run");
                    ve::Application_Quit();
                }
                if (player != nullptr && self->m_Updates % 30 == 0)
                    RunDriverReport(self, director, player);
                return;
            }
            if (player == nullptr)
                return;
            ++self->m_Frames;
            RunDriverStep(self, player);
            RunDriverReport(self, director, player);
        }
    }

    void DeclareRunDriverScript(managed::Image* image)
    {
        using namespace managed;
        auto driver = DeclareClass<RunDriverScript>(image, "PlayerTests", "RunDriverScript", ClassOf<ve::MonoBehaviour>());
        driver.Field("m_Updates", &RunDriverScript::m_Updates, kFieldPrivate);
        driver.Field("m_Frames", &RunDriverScript::m_Frames, kFieldPrivate);
        driver.Field("m_RightHeld", &RunDriverScript::m_RightHeld, kFieldPrivate);
        driver.Field("m_UpHeld", &RunDriverScript::m_UpHeld, kFieldPrivate);
        driver.Field("m_ExhaustedAt", &RunDriverScript::m_ExhaustedAt, kFieldPrivate);
        driver.InstanceMethod<&RunDriverUpdate>("Update", kMethodPrivate);
    }
}
