// PlayerTests.SoundBoardProbe, on the game bundle's "Driver" (--driver SoundBoardProbe): it keeps its
// game object across loads and waits for the "Menu" scene (asking for it itself when the launch
// scene has not moved on after 30 frames). Two frames into the menu it switches the board's music
// to "MenuMusic" and plays the effects source's clip as a positional one-shot; 60 frames later, once
// the one-shot is back in its pool (it plays on the audio's own clock, the real time: 20 seconds
// after the start at most, however many frames that is), it logs
// "SoundBoard: music <playing|silent>, idle <n> <n> <n> <n>" (playing: the music source played within
// the last 15 frames, a gap between two of the list's clips included; the idle sounds of each pool in order)
// and quits. Without a board in the menu it logs "SoundBoardProbe: no sound board in Menu" and quits.
#include "Testing/PlayerScripts/SoundBoardProbeScript.h"

#include <chrono>
#include <string>

#include "GameScripts/Effects/Sound/PooledSound.h"
#include "GameScripts/Effects/Sound/SoundBoard.h"
#include "GameScripts/Game/Core/GameNames.h"
#include "ManagedApi/AudioModule/AudioModule.h"
#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/SceneScreenApi.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/SceneLoading/RuntimeSceneManager.h"

namespace PlayerTests
{
    namespace
    {
        class SoundBoardProbe : public VeltoEngine::MonoBehaviour
        {
        public:
            int32_t m_Frames;      // frames since the probe woke
            int32_t m_MenuFrames;  // frames in the menu
            int32_t m_Played;      // frames since the music and the one-shot started; -1 before
            int32_t m_LastHeard;   // the last of those frames in which the music source played; -1 before
            bool m_AskedForMenu;
        };

        constexpr int32_t kProbeAskForMenuFrames = 30;
        constexpr int32_t kProbeGiveUpFrames = 600;
        constexpr int32_t kProbeListenFrames = 60;
        // The sounds play on the audio's clock, not the engine's frames: the wait for them to end is
        // bounded in real time.
        constexpr std::chrono::seconds kProbeGiveUpTime{20};
        std::chrono::steady_clock::time_point s_ProbePlayStart;
        // A music list of several clips plays them one after another: between two of them the source
        // rests for a frame or so (longer in wall time on a loaded machine), which is still music.
        constexpr int32_t kProbeTrackGapFrames = 15;

        void ProbeLog(const std::string& line) { VeltoEngine::Debug_Log(managed::StringNew(line.c_str())); }

        int32_t ProbeIdle(SoundBoard* board, int32_t pool)
        {
            return managed::ListOf<PooledSound*>(SoundPool_GetQueue(managed::ListOf<SoundPool*>(SoundBoard_GetPools(board))[pool])).Count();
        }

        bool ProbeAllIdle(SoundBoard* board)
        {
            managed::ListOf<SoundPool*> pools(SoundBoard_GetPools(board));
            for (int32_t i = 0; i < pools.Count(); ++i)
                if (ProbeIdle(board, i) != pools[i]->count)
                    return false;
            return true;
        }

        void ProbeAwake(SoundBoardProbe* self)
        {
            self->m_Frames = 0;
            self->m_MenuFrames = 0;
            self->m_Played = -1;
            self->m_LastHeard = -1;
            self->m_AskedForMenu = false;
            VeltoEngine::Object_DontDestroyOnLoad(VeltoEngine::Component_get_gameObject(self));
        }

        void ProbeReport(SoundBoardProbe* self, SoundBoard* board)
        {
            const bool playing = self->m_LastHeard >= 0 && self->m_Played - self->m_LastHeard <= kProbeTrackGapFrames;
            std::string line = std::string("SoundBoard: music ") + (playing ? "playing" : "silent") + ", idle";
            const int32_t pools = managed::ListOf<SoundPool*>(SoundBoard_GetPools(board)).Count();
            for (int32_t i = 0; i < pools; ++i)
                line += " " + std::to_string(ProbeIdle(board, i));
            ProbeLog(line);
        }

        void ProbeUpdate(SoundBoardProbe* self)
        {
            ++self->m_Frames;
            RuntimeScene* scene = GetSceneManager().GetActiveScene();
            const bool inMenu = scene != nullptr && scene->GetName() == GameNames::kMenuScene;
            SoundBoard* board = SoundBoard::GetInstance();
            if (self->m_Played >= 0)
            {
                ++self->m_Played;
                if (VeltoEngine::AudioSource_get_isPlaying(board->musicSource))
                    self->m_LastHeard = self->m_Played;
                const bool settled = self->m_Played >= kProbeListenFrames && ProbeAllIdle(board);
                if (settled || std::chrono::steady_clock::now() - s_ProbePlayStart >= kProbeGiveUpTime)
                {
                    ProbeReport(self, board);
                    VeltoEngine::Application_Quit();
                }
                return;
            }
            if (!inMenu)
            {
                if (self->m_Frames >= kProbeAskForMenuFrames && !self->m_AskedForMenu)
                {
                    self->m_AskedForMenu = true;
                    (void)VeltoEngine::SceneManager_LoadSceneAsyncNameIndexInternal(managed::StringNew(GameNames::kMenuScene), -1, false, true);
                }
                if (self->m_Frames >= kProbeGiveUpFrames)
                {
                    ProbeLog("SoundBoardProbe: the menu did not load");
                    VeltoEngine::Application_Quit();
                }
                return;
            }
            if (++self->m_MenuFrames < 2)
                return;
            if (!VeltoEngine::Object_op_Implicit(board))
            {
                ProbeLog("SoundBoardProbe: no sound board in Menu");
                VeltoEngine::Application_Quit();
                return;
            }
            SoundBoard_PlayMusic(board, managed::StringNew(GameNames::kMenuMusic));
            (void)SoundBoard_PlayAtPosition(board, VeltoEngine::AudioSource_get_clip(board->effectsSource), 0.0f, 1.0f, 2.0f);
            self->m_Played = 0;
            s_ProbePlayStart = std::chrono::steady_clock::now();
        }
    }

    void DeclareSoundBoardProbeScript(managed::Image* image)
    {
        using namespace managed;
        auto script = DeclareClass<SoundBoardProbe>(image, "PlayerTests", "SoundBoardProbe", ClassOf<VeltoEngine::MonoBehaviour>());
        script.Field("m_Frames", &SoundBoardProbe::m_Frames, kFieldPrivate | kFieldNotSerialized);
        script.Field("m_MenuFrames", &SoundBoardProbe::m_MenuFrames, kFieldPrivate | kFieldNotSerialized);
        script.Field("m_Played", &SoundBoardProbe::m_Played, kFieldPrivate | kFieldNotSerialized);
        script.Field("m_LastHeard", &SoundBoardProbe::m_LastHeard, kFieldPrivate | kFieldNotSerialized);
        script.Field("m_AskedForMenu", &SoundBoardProbe::m_AskedForMenu, kFieldPrivate | kFieldNotSerialized);
        script.InstanceMethod<&ProbeAwake>("Awake", kMethodPrivate);
        script.InstanceMethod<&ProbeUpdate>("Update", kMethodPrivate);
    }
}
