// PlayerTests.RunDriverScript: on the game bundle's "Driver" root (--driver RunDriverScript, with
// VELTO_GAME_CONTROLS=keyboard), drives the level player through the shell's keyboard once the
// director plays (state 1) and the player's intro is over, and logs every frame
// "RunDriver: frame <n> x <x> speed <s> health <h> charge <c> flags <intro|flip|jump|dead|-> world <w>
// shots <main-gun shots> projectiles <probe shots in flight> time <engine seconds> character <key|->
// state <director state> body <body's world y> engine <Time.frameCount>".
// Frames count from the first playing frame; the steps go by the engine seconds since then, so the
// health the run drains by each step does not depend on the frame rate:
//   frame 1 UpArrow down, 1.0 s up (the world speed rises toward the maximum);
//   1.2 s RightArrow down, up once x reaches 8 (or at 3.3 s);
//   3.5 s LeftControl down, up 30 frames later;
//   4.3 s, and 20 frames after LeftControl's release, Z tapped (a flip to the left);
//   5.0 s, once the flip has landed, X tapped (a jump) and UpArrow down, held until the drained player
//   is exhausted (or 900 frames);
// then "RunDriver: done" 60 frames after the exhaustion, and the player quits. Each key step logs
// "RunDriver: <key> <down|up|tapped> at frame <n>". Without a player or a playing director after 600
// updates it logs "RunDriver: no run" and quits.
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
#include "ManagedApi/CoreModule/CoreModuleSystemClasses.h"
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
            float m_StartTime;      // the engine time of the first playing frame
            int32_t m_Step;         // the next key step
            int32_t m_StepFrame;    // the playing frame of the last key step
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
                          "state %d body %.3f engine %d",
                          self->m_Frames, double(position.x), double(player->speed), double(health), charge, flags.c_str(),
                          double(director->worldSpeed), director->primaryShots, ProbeShotsInFlight(), double(VeltoEngine::Time_get_time()), character.c_str(),
                          director->state, double(bodyY), ve::Time_get_frameCount());
            RunDriverLog(line);
        }

        void RunDriverKey(RunDriverScript* self, uint32_t type, SDL_Keycode key, const char* step)
        {
            RunDriverPushKey(type, key);
            self->m_StepFrame = self->m_Frames;
            RunDriverLog(std::string("RunDriver: ") + step + " at frame " + std::to_string(self->m_Frames));
        }

        void RunDriverTap(RunDriverScript* self, SDL_Keycode key, const char* step)
        {
            RunDriverPushKey(SDL_KEYDOWN, key);
            RunDriverKey(self, SDL_KEYUP, key, step);
        }

        void RunDriverStep(RunDriverScript* self, PlayerController* player)
        {
            const int32_t frame = self->m_Frames;
            if (frame == 1)
                self->m_StartTime = ve::Time_get_time();
            const float elapsed = ve::Time_get_time() - self->m_StartTime;
            switch (self->m_Step)
            {
            case 0:
                RunDriverKey(self, SDL_KEYDOWN, SDLK_UP, "UpArrow down");
                ++self->m_Step;
                break;
            case 1:
                if (elapsed >= 1.0f)
                {
                    RunDriverKey(self, SDL_KEYUP, SDLK_UP, "UpArrow up");
                    ++self->m_Step;
                }
                break;
            case 2:
                if (elapsed >= 1.2f)
                {
                    RunDriverKey(self, SDL_KEYDOWN, SDLK_RIGHT, "RightArrow down");
                    self->m_RightHeld = true;
                    ++self->m_Step;
                }
                break;
            case 3:
                if (elapsed >= 3.5f)
                {
                    RunDriverKey(self, SDL_KEYDOWN, SDLK_LCTRL, "LeftControl down");
                    ++self->m_Step;
                }
                break;
            case 4:
                if (frame >= self->m_StepFrame + 30)
                {
                    RunDriverKey(self, SDL_KEYUP, SDLK_LCTRL, "LeftControl up");
                    ++self->m_Step;
                }
                break;
            case 5:
                if (elapsed >= 4.3f && frame >= self->m_StepFrame + 20)
                {
                    RunDriverTap(self, SDLK_z, "Z tapped");
                    ++self->m_Step;
                }
                break;
            case 6:
                if (elapsed >= 5.0f && frame >= self->m_StepFrame + 2 && !player->isFlipping)
                {
                    RunDriverTap(self, SDLK_x, "X tapped");
                    RunDriverPushKey(SDL_KEYDOWN, SDLK_UP);
                    self->m_UpHeld = true;
                    ++self->m_Step;
                }
                break;
            default:
                break;
            }
            if (self->m_RightHeld && (ve::Transform_get_position(ve::Component_get_transform(player)).x >= 8.0f || elapsed >= 3.3f))
            {
                RunDriverPushKey(SDL_KEYUP, SDLK_RIGHT);
                RunDriverLog("RunDriver: RightArrow up at frame " + std::to_string(frame));
                self->m_RightHeld = false;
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
        driver.Field("m_StartTime", &RunDriverScript::m_StartTime, kFieldPrivate);
        driver.Field("m_Step", &RunDriverScript::m_Step, kFieldPrivate);
        driver.Field("m_StepFrame", &RunDriverScript::m_StepFrame, kFieldPrivate);
        driver.InstanceMethod<&RunDriverUpdate>("Update", kMethodPrivate);
    }
}
