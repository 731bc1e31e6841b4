// The player on the sample bundle, driven the way the shell drives it: launch, activation and the
// deferred engine start, frames from the frame timer, resign and activation, termination. The engine
// starts once per process, so one test follows one run from launch to terminate.
#include <gtest/gtest.h>

#include <ftw.h>
#include <stdlib.h>
#include <string>
#include <utility>
#include <sys/stat.h>
#include <vector>

#include "Testing/Harness/FreshProcess.h"
#include "AppShell/VeltoAppController.h"
#include "GameScripts/Sample/SampleScript.h"
#include "PlatformDependent/rAziduZarezo/VeltoEngineEntry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerStartup/PlayerStartup.h"
#include "Runtime/Misc/Settings/PlayerSettings.h"
#include "Runtime/Mono/ManagedSerialization/SerializationCommands.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/PlayerLoop/PlayerLoopServices.h"
#include "Runtime/Utilities/CoreServices.h"
#include "Testing/ContentBuilder/ContentBuilder.h"

namespace
{
    // What the sample script logged, and whether each line came while the player loop ran a step.
    struct ScriptLine
    {
        std::string text;
        bool inFrame;
    };
    std::vector<ScriptLine> g_ScriptLines;
    int g_LoopDepth = 0;
    PlayerLoopServiceEntry g_ObservedServices[kPlayerLoopServiceCount];
    void (*g_NextLogInvoker)(const LogEntry&, LogType, bool) = nullptr;

    template<int N>
    void ObserveLoopService()
    {
        ++g_LoopDepth;
        if (g_ObservedServices[N].run != nullptr)
            g_ObservedServices[N].run();
        --g_LoopDepth;
    }
    // Puts an observer in front of every service of the table, keeping each owner's function.
    template<size_t... N>
    void ObserveEveryLoopService(PlayerLoopServices& loop, std::index_sequence<N...>)
    {
        ((g_ObservedServices[N] = loop.steps[N], loop.steps[N].run = &ObserveLoopService<int(N)>), ...);
    }

    void CollectScriptLine(const LogEntry& entry, LogType type, bool handled)
    {
        const std::string text = entry.message;
        if (text.rfind("SampleScript: ", 0) == 0)
            g_ScriptLines.push_back({text.substr(14), g_LoopDepth > 0});
        if (g_NextLogInvoker != nullptr)
            g_NextLogInvoker(entry, type, handled);
    }

    int Count(const std::string& text)
    {
        int count = 0;
        for (const ScriptLine& line : g_ScriptLines)
            count += line.text == text;
        return count;
    }

    std::vector<std::string> PauseAndFocusLines()
    {
        std::vector<std::string> lines;
        for (const ScriptLine& line : g_ScriptLines)
            if (line.text.rfind("OnApplication", 0) == 0)
                lines.push_back(line.text + (line.inFrame ? " in frame" : " outside frames"));
        return lines;
    }

    int RemoveSampleEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

    void Deliver(ShellApplication& application, std::initializer_list<ShellEventKind> events)
    {
        for (ShellEventKind kind : events)
            application.PostEvent(kind);
        (void)application.ProcessPending();  // nothing here terminates
    }
}

TEST(SampleLifeCycleTest, TheSampleScriptRunsAndHearsOfFocusAndPauseInsideFrames)
{
    RunInFreshProcess([&] {
        char pattern[] = "/tmp/velto-sample-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        const std::string bundle = pattern;
        std::string error;
        ASSERT_TRUE(contentbuilder::StartEngineAndWriteSampleBundle(bundle, error)) << error;
        RegisterSampleScripts();
        ASSERT_EQ(0, setenv("HOME", bundle.c_str(), 1));  // the player's preferences go into the test's folder

        CoreServices core = GetCoreServices();
        g_NextLogInvoker = core.logEntryHandlersInvoker;
        core.logEntryHandlersInvoker = &CollectScriptLine;
        InstallCoreServices(core);

        VeltoAppController controller(bundle, 0);
        ShellApplication application(controller);
        controller.SetApplication(&application);
        ::testing::internal::CaptureStdout();
        controller.DidFinishLaunching();
        EXPECT_EQ(kRenderingAPIOpenGLES3, controller.RenderingAPI());  // [4, 3, 2] from the build's [16, 11, 8]
        Deliver(application, {kShellEventBecomeActive});  // the deferred start: one silent frame, then a normal one
        ASSERT_TRUE(controller.Flags().appReady);
        ASSERT_NE(nullptr, controller.DisplayLink());
        PlayerLoopServices loop = GetPlayerLoopServices();
        ObserveEveryLoopService(loop, std::make_index_sequence<kPlayerLoopServiceCount>());
        InstallPlayerLoopServices(loop);
        for (int i = 0; i < 3; ++i)
            controller.DisplayLink()->Fire();
        const std::string launchOutput = ::testing::internal::GetCapturedStdout();

        // "level0" is loaded: its script's game object lives, and its script ran Awake, Start, then one
        // Update per frame; focus arrived once.
        std::vector<Object*> gameObjects;
        Object::CollectObjectsOfType(TYPEOF(GameObject), gameObjects, true);
        bool sample = false;
        for (Object* object : gameObjects)
            sample = sample || std::string(object->GetName()) == "Sample";
        EXPECT_TRUE(sample);
        ASSERT_GE(g_ScriptLines.size(), 3u) << launchOutput;
        EXPECT_EQ("Awake", g_ScriptLines[0].text);
        EXPECT_EQ("Start", g_ScriptLines[1].text);
        EXPECT_EQ("Update", g_ScriptLines[2].text);
        EXPECT_EQ(5, controller.FramesRun());
        EXPECT_EQ(controller.FramesRun(), Count("Update"));
        EXPECT_EQ((std::vector<std::string>{"OnApplicationFocus(True) outside frames"}), PauseAndFocusLines());
        // The script's lines reach standard output too.
        EXPECT_NE(std::string::npos, launchOutput.find("SampleScript: Awake")) << launchOutput;
        // The statically linked JSON module initialised with the engine: once the script manager loaded,
        // the JSON transfer kinds have their tables.
        EXPECT_NE(nullptr, GetTransferCommandTable(MakeTransferKindKey(kScriptTransferJSONRead, false)));
        EXPECT_NE(nullptr, GetTransferCommandTable(MakeTransferKindKey(kScriptTransferJSONWrite, false)));

        // Resign, then become active: the pause message inside the last frame before pausing, the
        // resume message inside the first frame after resuming; no frames while paused and inactive.
        g_ScriptLines.clear();
        Deliver(application, {kShellEventResignActive});
        EXPECT_TRUE(VeltoIsPaused());
        controller.DisplayLink()->Fire();
        Deliver(application, {kShellEventBecomeActive});
        EXPECT_FALSE(VeltoIsPaused());
        controller.DisplayLink()->Fire();
        EXPECT_EQ((std::vector<std::string>{"OnApplicationFocus(False) outside frames", "OnApplicationPause(True) in frame",
                                            "OnApplicationFocus(True) outside frames", "OnApplicationPause(False) in frame"}),
                  PauseAndFocusLines());
        EXPECT_EQ(2, Count("Update"));  // the resign path's last frame and the one after activation

        // Background behaviours other than 0 and 1 keep the player running: no pause messages, and no
        // frames while inactive.
        for (int behaviour : {2, -1})
        {
            g_ScriptLines.clear();
            GetPlayerSettingsPtr()->Values().iosAppInBackgroundBehavior = behaviour;
            Deliver(application, {kShellEventResignActive});
            EXPECT_FALSE(VeltoIsPaused()) << behaviour;
            controller.DisplayLink()->Fire();
            EXPECT_EQ(0, Count("Update")) << behaviour;
            Deliver(application, {kShellEventBecomeActive});
            controller.DisplayLink()->Fire();
            EXPECT_EQ(0, Count("OnApplicationPause(True)") + Count("OnApplicationPause(False)")) << behaviour;
            EXPECT_EQ(1, Count("Update")) << behaviour;
        }

        // A pause from outside the resign path (the controller's paused property) sends the message at
        // once, outside frames. Paused so before resigning, the player stays paused after the next
        // activation, and neither step sends a pause message.
        GetPlayerSettingsPtr()->Values().iosAppInBackgroundBehavior = 0;
        g_ScriptLines.clear();
        VeltoPause(1);
        Deliver(application, {kShellEventResignActive});
        EXPECT_TRUE(controller.Flags().pausedBeforeResign);
        Deliver(application, {kShellEventBecomeActive});
        controller.DisplayLink()->Fire();
        EXPECT_TRUE(VeltoIsPaused());
        EXPECT_EQ(0, Count("Update"));  // paused: the timer ticks, no engine frame runs
        VeltoPause(0);
        EXPECT_EQ((std::vector<std::string>{"OnApplicationPause(True) outside frames", "OnApplicationFocus(False) outside frames",
                                            "OnApplicationFocus(True) outside frames", "OnApplicationPause(False) outside frames"}),
                  PauseAndFocusLines());

        application.PostEvent(kShellEventTerminate);
        EXPECT_FALSE(application.ProcessPending());
        EXPECT_TRUE(VeltoIsCleanedUp());
        core.logEntryHandlersInvoker = g_NextLogInvoker;
        InstallCoreServices(core);
        nftw(bundle.c_str(), RemoveSampleEntry, 16, FTW_DEPTH | FTW_PHYS);
    });
}
