// Steady frames of the shipped game make no managed garbage. The game's first start on a new save
// (a fresh home of its own) is played in this process as the player's main plays it: the game's
// fixed frame time, a known seed, the process tests' text screen, the hands an input script's, which
// push input events only. Over stretches of frames in which the screen's figures stand, the managed
// heap's allocation counter must barely move: the tutorial's run (the track scrolling, its segments
// recycled now and then, the HUD's figures standing), the lobby, and the enemy card standing over a
// run. What such a stretch may still allocate is what changes in it: a recycled segment's chain text
// and the new segment's pick-ups, the save's periodic write.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "AppShell/AppShellLayer.h"
#include "AppShell/InputScript.h"
#include "AppShell/VeltoAppController.h"
#include "AppShell/VeltoShellInit.h"
#include "GameScripts/LogViewer/LogViewer.h"
#include "GameScripts/Sample/SampleScript.h"
#include "GameScripts/StandardAssets/StandardAssets.h"
#include "GameScripts/UI/GameUIScripts.h"
#include "ManagedApi/UI/UIToolkit.h"
#include "ManagedApi/UI/VisibleTexts.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Platform/Shell/ShellApplication.h"
#include "PlatformDependent/rAziduZarezo/VeltoEngineEntry.h"
#include "Runtime/GfxDevice/DynamicResolution.h"
#include "Runtime/Math/Random.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Utilities/RepeatableRun.h"
#include "Testing/Harness/FreshProcess.h"

namespace
{
    constexpr int kSteadyFrames = 500;
    // The frames a screen is given to settle once its text shows (its openings' tweens run out).
    constexpr int kSettleFrames = 100;
    // The most frames of a stretch that may allocate anything. On the screens only a periodic save
    // may fall in a stretch; in the tutorial's run a recycled segment every few seconds also
    // builds the chain's text and fills the new segment. Every frame allocated when the chain's
    // text, the world's scroll property's name, the mouse's message name, the empty texts of the
    // immediate GUI, the routines' waits and steps and the clock's standing text were made anew
    // each frame.
    constexpr int kRunAllocatingFrames = 25;
    constexpr int kScreenAllocatingFrames = 2;

    // What a stretch of frames allocated on the managed heap.
    struct Stretch
    {
        int allocatingFrames = 0;  // frames that allocated anything
        uint64_t allocations = 0;
    };

    // The game's player in this process, started as main starts it on the bundle.
    class SteadyGamePlayer
    {
    public:
        SteadyGamePlayer() : m_Controller(Prepare(), 0), m_Application(m_Controller, ShellWindowOptions())
        {
            m_Controller.SetApplication(&m_Application);
        }

        [[nodiscard]] ::testing::AssertionResult Launch()
        {
            if (!m_Controller.SetHeadlessScreen(375, 667))
                return ::testing::AssertionFailure() << "the headless screen was refused";
            m_Controller.DidFinishLaunching();
            m_Application.PostEvent(kShellEventBecomeActive);
            if (!m_Application.ProcessPending() || !m_Controller.Flags().appReady || m_Controller.DisplayLink() == nullptr)
                return ::testing::AssertionFailure() << "the player did not start (no headless OpenGL ES 3 context?)";
            return ::testing::AssertionSuccess();
        }

        void Frames(int count)
        {
            for (int frame = 0; frame < count; ++frame)
            {
                m_Controller.DisplayLink()->Fire();
                (void)m_Application.ProcessPending();
            }
        }

        // The hands from now on: the script's steps, one a frame at most, as the player's --input-script.
        [[nodiscard]] ::testing::AssertionResult Hands(const std::string& script)
        {
            std::vector<InputStep> steps;
            std::string error;
            if (!ParseInputScript(script, steps, error))
                return ::testing::AssertionFailure() << error;
            m_Controller.SetInputScript(std::make_unique<InputScriptRunner>(std::move(steps)));
            return ::testing::AssertionSuccess();
        }

        // Plays until a visible text's words are the text, at most limit frames.
        [[nodiscard]] ::testing::AssertionResult UntilShown(const std::string& text, int limit)
        {
            for (int frame = 0; frame < limit; ++frame)
            {
                for (const VisibleUIText& visible : CollectVisibleUITexts())
                    if (visible.words == text)
                        return ::testing::AssertionSuccess();
                Frames(1);
            }
            return ::testing::AssertionFailure() << "\"" << text << "\" did not show within " << limit << " frames";
        }

        Stretch Over(int frames)
        {
            Stretch stretch;
            for (int frame = 0; frame < frames; ++frame)
            {
                const uint64_t before = managed::GCGetAllocationCount();
                Frames(1);
                const uint64_t made = managed::GCGetAllocationCount() - before;
                stretch.allocations += made;
                stretch.allocatingFrames += made > 0 ? 1 : 0;
            }
            return stretch;
        }

    private:
        static const char* Prepare()
        {
            static const char* const arguments[] = {"velto-player"};
            VeltoInitShell("velto-player");
            SetAppShellBundleFolder(VELTO_GAME_BUNDLE);
            VeltoInitRuntime(VELTO_GAME_BUNDLE, 1, arguments);
            SetFixedFrameTime(0.02);
            SeedGlobalRandom(1);
            SetRepeatableRunClock([]() { return GetPlayerLoopFrameClock(); });
            SetRepeatableRun(true, 1);
            GetDynamicResolution().SetFixedScale(0.35f);
            RegisterSampleScripts();
            RegisterLogViewerScripts();
            RegisterStandardAssetsScripts();
            RegisterGameUIScripts();
            RegisterUIToolkitImage();
            return VELTO_GAME_BUNDLE;
        }

        VeltoAppController m_Controller;
        ShellApplication m_Application;
    };
}

TEST(GameSteadyFramesTest, TheTutorialsRunTheLobbyAndTheEnemyCardMakeNoManagedGarbage)
{
    RunInFreshProcess([] {
        // A new save in a home of this child's own.
        std::string home = (std::filesystem::temp_directory_path() / "velto-steady-XXXXXX").string();
        ASSERT_NE(nullptr, mkdtemp(home.data()));
        setenv("HOME", home.c_str(), 1);
        unsetenv("XDG_DATA_HOME");
        unsetenv("XDG_CACHE_HOME");
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        struct RemoveHome
        {
            std::string path;
            ~RemoveHome()
            {
                std::error_code ignored;
                std::filesystem::remove_all(path, ignored);
            }
        } removeHome{home};

        SteadyGamePlayer player;
        ASSERT_TRUE(player.Launch());
        // The first start plays the tutorial's run: its HUD shows once the tutorial plays.
        ASSERT_TRUE(player.UntilShown("Skip", 3000));
        player.Frames(kSettleFrames);
        const Stretch tutorial = player.Over(kSteadyFrames);

        ASSERT_TRUE(player.Hands("click-text Skip\n"));
        ASSERT_TRUE(player.UntilShown("PLAY", 3000));
        player.Frames(kSettleFrames);
        const Stretch lobby = player.Over(kSteadyFrames);

        // A run of the lobby's level, until the first enemy's card stops it.
        ASSERT_TRUE(player.Hands("click-text PLAY\n"));
        ASSERT_TRUE(player.UntilShown("Continue", 3000));
        player.Frames(kSettleFrames);
        const Stretch card = player.Over(kSteadyFrames);

        std::printf("managed allocations over %d steady frames: the tutorial's run %llu in %d frames, the lobby %llu in %d, the enemy card %llu in %d\n",
                    kSteadyFrames, (unsigned long long)tutorial.allocations, tutorial.allocatingFrames, (unsigned long long)lobby.allocations,
                    lobby.allocatingFrames, (unsigned long long)card.allocations, card.allocatingFrames);
        EXPECT_LE(tutorial.allocatingFrames, kRunAllocatingFrames);
        EXPECT_LE(lobby.allocatingFrames, kScreenAllocatingFrames);
        EXPECT_LE(card.allocatingFrames, kScreenAllocatingFrames);
    });
}
