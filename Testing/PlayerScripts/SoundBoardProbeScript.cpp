// PlayerTests.SoundBoardProbe, on the game bundle's "Driver" (--driver SoundBoardProbe): it keeps its
// game object across loads and watches the sound board, writing nothing of the game's. On a fresh
// home's first start, whose launch opens the tutorial, it clicks the tutorial's skip button as a user
// would (logging "SoundBoardProbe: skipping the tutorial"), which leads to "Menu"; the test's input
// script plays a run from the lobby and goes back to the menu from its summary. While a run's scene
// is active (any but the launch's, the tutorial's and the menu's) the probe keeps the most sounds of
// the board's positional pool out at once (its one-shots: the shots' impacts, the deaths). Once
// "Menu" is active again after the run, where the lobby plays its music, it waits 60 frames and for
// every pool to have all its sounds idle again (they play on the audio's own clock, the real time: 20
// seconds after the return at most, however many frames that is), then logs
// "SoundBoard: positional sounds out in the run <n>" and
// "SoundBoard: music <playing|silent>, idle <n> <n> <n> <n>" (playing: the music source played within
// the last 15 frames, a gap between two of the list's clips included; the idle sounds of each pool in
// order) and quits. Without a board in the menu it logs "SoundBoardProbe: no sound board in Menu" and
// quits.
#include "Testing/PlayerScripts/SoundBoardProbeScript.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "GameScripts/Effects/Sound/PooledSound.h"
#include "GameScripts/Effects/Sound/SoundBoard.h"
#include "GameScripts/Game/Core/GameNames.h"
#include "ManagedApi/AudioModule/AudioModule.h"
#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/SceneLoading/RuntimeSceneManager.h"
#include "Testing/PlayerScripts/PlayerScriptSupport.h"

namespace PlayerTests
{
    namespace
    {
        class SoundBoardProbe : public VeltoEngine::MonoBehaviour
        {
        public:
            int32_t m_Skip;        // the tutorial's skip button: 0 not clicked, 1 pressed, 2 released
            bool m_Away;           // a run's scene has been active
            int32_t m_MostOut;     // the most positional sounds out at once in the run
            int32_t m_Back;        // frames in the menu since the run; -1 before
            int32_t m_LastHeard;   // the last of those frames in which the music source played; -1 before
        };

        constexpr int32_t kProbeListenFrames = 60;
        // The sounds play on the audio's clock, not the engine's frames: the wait for them to end is
        // bounded in real time.
        constexpr std::chrono::seconds kProbeGiveUpTime{20};
        std::chrono::steady_clock::time_point s_ProbeBackAt;
        // A music list of several clips plays them one after another: between two of them the source
        // rests for a frame or so (longer in wall time on a loaded machine), which is still music.
        constexpr int32_t kProbeTrackGapFrames = 15;

        void ProbeLog(const std::string& line) { VeltoEngine::Debug_Log(managed::StringNew(line.c_str())); }

        // The board's pools and their idle sounds as they stand, read without the board's getters (which
        // make a missing list): none where a list is still missing.
        int32_t ProbePoolCount(SoundBoard* board) { return board->pools != nullptr ? managed::ListOf<SoundPool*>(board->pools).Count() : 0; }

        SoundPool* ProbePool(SoundBoard* board, int32_t pool) { return managed::ListOf<SoundPool*>(board->pools)[pool]; }

        int32_t ProbeIdle(SoundBoard* board, int32_t pool)
        {
            SoundPool* entry = ProbePool(board, pool);
            return entry != nullptr && entry->queue != nullptr ? managed::ListOf<PooledSound*>(entry->queue).Count() : 0;
        }

        bool ProbeAllIdle(SoundBoard* board)
        {
            for (int32_t i = 0; i < ProbePoolCount(board); ++i)
                if (ProbePool(board, i) == nullptr || ProbeIdle(board, i) != ProbePool(board, i)->count)
                    return false;
            return true;
        }

        // The sounds of the board's positional pool out playing (none without the pool).
        int32_t ProbePositionalOut(SoundBoard* board)
        {
            for (int32_t i = 0; i < ProbePoolCount(board); ++i)
                if (SoundPool* pool = ProbePool(board, i); pool != nullptr && pool->key == board->positionalPoolKey)
                    return pool->queue != nullptr ? pool->count - ProbeIdle(board, i) : 0;
            return 0;
        }

        void ProbeAwake(SoundBoardProbe* self)
        {
            self->m_Skip = 0;
            self->m_Away = false;
            self->m_MostOut = 0;
            self->m_Back = -1;
            self->m_LastHeard = -1;
            VeltoEngine::Object_DontDestroyOnLoad(VeltoEngine::Component_get_gameObject(self));
        }

        void ProbeReport(SoundBoardProbe* self, SoundBoard* board)
        {
            ProbeLog("SoundBoard: positional sounds out in the run " + std::to_string(self->m_MostOut));
            const bool playing = self->m_LastHeard >= 0 && self->m_Back - self->m_LastHeard <= kProbeTrackGapFrames;
            std::string line = std::string("SoundBoard: music ") + (playing ? "playing" : "silent") + ", idle";
            for (int32_t i = 0; i < ProbePoolCount(board); ++i)
                line += " " + std::to_string(ProbeIdle(board, i));
            ProbeLog(line);
        }

        void ProbeUpdate(SoundBoardProbe* self)
        {
            if (self->m_Back == -2)
                return;
            RuntimeScene* scene = GetSceneManager().GetActiveScene();
            const std::string name = scene != nullptr ? scene->GetName().c_str() : "";
            SoundBoard* board = SoundBoard::GetInstance();
            const bool boardLive = VeltoEngine::Object_op_Implicit(board);
            if (name == GameNames::kTutorialScene && SkipTheTutorial("SoundBoardProbe", self->m_Skip))
                return;
            if (name != GameNames::kMenuScene)
            {
                if (!name.empty() && name != GameNames::kLaunchScene && name != GameNames::kTutorialScene)
                {
                    self->m_Away = true;
                    if (boardLive)
                        self->m_MostOut = std::max(self->m_MostOut, ProbePositionalOut(board));
                }
                return;
            }
            if (!self->m_Away)
                return;
            if (!boardLive)
            {
                ProbeLog("SoundBoardProbe: no sound board in Menu");
                self->m_Back = -2;
                VeltoEngine::Application_Quit();
                return;
            }
            if (self->m_Back < 0)
                s_ProbeBackAt = std::chrono::steady_clock::now();
            ++self->m_Back;
            if (VeltoEngine::AudioSource_get_isPlaying(board->musicSource))
                self->m_LastHeard = self->m_Back;
            const bool settled = self->m_Back >= kProbeListenFrames && ProbeAllIdle(board);
            if (settled || std::chrono::steady_clock::now() - s_ProbeBackAt >= kProbeGiveUpTime)
            {
                ProbeReport(self, board);
                self->m_Back = -2;
                VeltoEngine::Application_Quit();
            }
        }
    }

    void DeclareSoundBoardProbeScript(managed::Image* image)
    {
        using namespace managed;
        auto script = DeclareClass<SoundBoardProbe>(image, "PlayerTests", "SoundBoardProbe", ClassOf<VeltoEngine::MonoBehaviour>());
        script.Field("m_Skip", &SoundBoardProbe::m_Skip, kFieldPrivate | kFieldNotSerialized);
        script.Field("m_Away", &SoundBoardProbe::m_Away, kFieldPrivate | kFieldNotSerialized);
        script.Field("m_MostOut", &SoundBoardProbe::m_MostOut, kFieldPrivate | kFieldNotSerialized);
        script.Field("m_Back", &SoundBoardProbe::m_Back, kFieldPrivate | kFieldNotSerialized);
        script.Field("m_LastHeard", &SoundBoardProbe::m_LastHeard, kFieldPrivate | kFieldNotSerialized);
        script.InstanceMethod<&ProbeAwake>("Awake", kMethodPrivate);
        script.InstanceMethod<&ProbeUpdate>("Update", kMethodPrivate);
    }
}
