// The player's engine started as main starts it (the shell's set-up, the runtime's start with the
// boot configuration, the game's scripts, the controller's launch and deferred start on the sample
// bundle), with no test doubles: every step of the default player loop has what it calls, except the steps on the one list
// of steps that wait for modules not built yet. The engine starts once per process, so this runs in
// a process of its own.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Testing/Harness/FreshProcess.h"
#include "AppShell/Tests/WiredPlayerTestSupport.h"
#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/Events.h"
#include "ManagedApi/CoreModule/PlayableApi.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/GfxDevice/AsyncReadbackManager.h"
#include "Runtime/GfxDevice/DynamicScaleManager.h"
#include "Runtime/GfxDevice/FrameTimingManager.h"
#include "Runtime/GfxDevice/PluginInterface.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Mono/MonoServices.h"
#include "Runtime/Misc/Player/PlayerServices.h"
#include "Runtime/PlayerLoop/PlayerLoopServices.h"

namespace
{
    int g_BeforeRenderCalls = 0;
    int g_LowMemoryCalls = 0;
    void CountBeforeRender() { ++g_BeforeRenderCalls; }
    void CountLowMemory() { ++g_LowMemoryCalls; }

    // The director's part: a script behaviour counting its frames, an output of any kind, and the
    // director's log entries posted while the loop runs.
    int g_PrepareFrames = 0;
    int g_GraphStarts = 0;
    int g_LogEntries = 0;
    // The 48-byte frame record script methods receive.
    struct FrameRecord
    {
        uint64_t frame;
        double delta;
        float weights[2];
        double parentDelay;
        float speeds[2];
        int32_t flags;
        int32_t padding;
    };
    void CountPrepareFrame(VeltoEngine::PlayableBehaviour*, VeltoEngine::PlayableHandle, FrameRecord) { ++g_PrepareFrames; }
    void CountGraphStart(VeltoEngine::PlayableBehaviour*, VeltoEngine::PlayableHandle) { ++g_GraphStarts; }
    // Only the director's own entries count: the sample's script logs every frame.
    void CountLogEntry(const LogEntry& entry, LogType, bool)
    {
        if (entry.file != nullptr && std::strstr(entry.file, "Runtime/Director/") != nullptr)
            ++g_LogEntries;
    }
    class AnyOutput : public PlayableOutput
    {
    public:
        explicit AnyOutput(PlayableGraph* graph) : PlayableOutput(graph, 0) {}
        int32_t GetPlayableKind() const override { return kPlayableKindAny; }
        void AppendRowCallbacks(dynamic_array<PlayableRowCallbackPair>&) override {}
        void OnSourceTopologyChanged() override {}
        void Destroy() override { ReleaseOutput(); }
    };

    // Steps that have no native function in this system at all: nothing is missing there.
    const int kStepsWithoutFunction[] = {2, 3, 5, 6, 13, 17, 19, 23, 26, 28, 30, 32, 35, 39, 47,
                                         51, 53, 56, 58, 60, 64, 71, 79, 84, 93, 96, 100, 110, 111};

    // The one list of what waits for a module not built yet, each with its module: steps of those
    // modules ("step" and the step's name), the table services of core steps ("service" and the
    // service's name) and the other providers core steps call (hooks and record members, by the
    // name used below).
    struct Waiting
    {
        const char* what;
        const char* module;
    };
    // Empty while every module a core step needs is built.
    const std::vector<Waiting> kWaiting = {};

    const char* WaitingModule(const std::string& what)
    {
        for (const Waiting& waiting : kWaiting)
            if (what == waiting.what)
                return waiting.module;
        return nullptr;
    }

    bool WithoutFunction(int step)
    {
        for (int k : kStepsWithoutFunction)
            if (k == step)
                return true;
        return false;
    }

    // The providers a core step calls besides its table services: name and whether it is there.
    struct OtherProvider
    {
        const char* name;
        bool present;
    };
    std::vector<OtherProvider> OtherProviders(int step)
    {
        const PlayerLoopServices& loop = GetPlayerLoopServices();
        const PlayerLoopCallbacks& hooks = GetPlayerLoopCallbacks();
        switch (step)
        {
            case 22: return {{"text caches hook", hooks.cleanupTextCaches != nullptr}};
            case 29:
            case 49:
            case 62:
            case 78: return {{"delayed calls", loop.runDelayedCalls != nullptr}};
            case 50: return {{"managed calls", loop.invokeManaged != nullptr}};
            case 54: return {{"text-field state", loop.getTextFieldInput != nullptr}};
            case 57:
                return {{"mouse-events setting", loop.usesMouseEvents != nullptr}, {"managed calls", loop.invokeManaged != nullptr}};
            case 69:
            case 70: return {{"network managers", loop.networkUpdate != nullptr}};
            case 76:
                return {{"XR frame hooks", hooks.xrFrameStarted != nullptr}, {"before-render hook", hooks.beforeRender != nullptr},
                        {"managed calls", loop.invokeManaged != nullptr}};
            case 82: return {{"canvas hooks", hooks.beforeCanvasUpdate != nullptr && hooks.afterCanvasUpdate != nullptr}};
            case 95: return {{"canvas hooks", hooks.emitCanvasGeometry != nullptr && hooks.afterEmitCanvasGeometry != nullptr}};
            case 99:
                return {{"delayed calls", loop.runDelayedCalls != nullptr}, {"XR frame hooks", hooks.xrFrameComplete != nullptr}};
            case 103: return {{"XR frame hooks", hooks.xrFramePostPresent != nullptr}};
            case 109: return {{"text-field state", loop.getTextFieldInput != nullptr}};
            default: return {};
        }
    }

    // Checks one provider: missing and not waiting, or waiting though it is there, is a problem.
    void Check(const std::string& step, const std::string& provider, bool present, std::string& problems)
    {
        const char* module = WaitingModule(provider);
        if (!present && module == nullptr)
            problems += step + ": nothing provides " + provider + "\n";
        if (present && module != nullptr)
            problems += step + ": " + provider + " is provided now; take it off the list of what waits for the " + module + " module\n";
    }

    std::string TableListing()
    {
        std::string listing;
        for (const PlayerLoopServiceOwner& entry : ListPlayerLoopServices())
        {
            const char* module = WaitingModule(std::string("service ") + entry.name);
            listing += std::string("  ") + entry.name + ": " +
                       (entry.owner != nullptr ? entry.owner : std::string("no owner") + (module != nullptr ? std::string(", waits for ") + module : "")) +
                       "\n";
        }
        return listing;
    }
}

TEST(PlayerLoopWiringTest, EveryCoreStepOfTheWiredPlayerHasItsProviderOrWaitsForANamedModule)
{
    RunInFreshProcess([&] {
        WiredPlayer player(VELTO_SAMPLE_BUNDLE);
        ASSERT_TRUE(player.LaunchAndRunOneFrame());
        // The particle module is published, and the per-frame renderer update reaches it.
        EXPECT_NE(GetIParticleSystem(), nullptr);
        EXPECT_NE(GetCameraServices().synchronizeParticleSystems, nullptr);

        const std::vector<PlayerLoopNode>& nodes = GetDefaultPlayerLoop();
        ASSERT_EQ(nodes.size(), size_t(kDefaultPlayerLoopNodeCount));
        std::string problems;
        int step = 0;
        for (const PlayerLoopNode& node : nodes)
        {
            if (node.nativeFunction == nullptr)
                continue;  // the root and the phases
            const std::string name = GetPlayerLoopStepName(step);
            const bool hasFunction = *node.nativeFunction != nullptr;
            if (!WithoutFunction(step))
                Check(name, "step " + name, hasFunction, problems);
            if (hasFunction)
            {
                PlayerLoopService services[2];
                const int count = GetPlayerLoopStepServices(step, services);
                for (int i = 0; i < count; ++i)
                    Check(name, std::string("service ") + GetPlayerLoopServiceName(services[i]),
                          GetPlayerLoopServices().steps[int(services[i])].owner != nullptr, problems);
                for (const OtherProvider& provider : OtherProviders(step))
                    Check(name, provider.name, provider.present, problems);
            }
            ++step;
        }
        EXPECT_EQ(step, kPlayerLoopStepCount);
        EXPECT_EQ("", problems) << "The table of steps:\n" << TableListing();

        // Every service of the table is used by a step, so the table shows every provider there is.
        for (const PlayerLoopServiceOwner& entry : ListPlayerLoopServices())
        {
            bool used = false;
            for (int k = 0; k < kPlayerLoopStepCount && !used; ++k)
            {
                PlayerLoopService services[2];
                const int count = GetPlayerLoopStepServices(k, services);
                for (int i = 0; i < count; ++i)
                    used = used || services[i] == entry.service;
            }
            EXPECT_TRUE(used) << entry.name;
        }

        // The loop's and the player's managed calls arrive: a before-render record runs in the next
        // frame, a memory warning reaches Application.lowMemory.
        auto handlers = managed::DeclareDerivedClass(managed::ImageFromName("VeltoEngine.CoreModule.dll"), "Tests", "WiringHandlers",
                                                     managed::GetCoreClass("System", "Object"));
        handlers.Method<&CountBeforeRender>("CountBeforeRender");
        handlers.Method<&CountLowMemory>("CountLowMemory");
        managed::Delegate* beforeRender =
            managed::DelegateNew(VeltoEngine::Events::VeltoActionClass(), nullptr, managed::ClassGetMethodFromName(handlers.Get(), "CountBeforeRender", 0));
        {
            std::lock_guard<std::recursive_mutex> lock(VeltoEngine::BeforeRenderHelper_Lock());
            managed::ListOf<VeltoEngine::OrderBlock>(VeltoEngine::BeforeRenderHelper_OrderBlocks()).Add(VeltoEngine::OrderBlock{0, beforeRender});
        }
        VeltoEngine::Application_add_lowMemory(
            managed::DelegateNew(VeltoEngine::Application_LowMemoryCallbackClass(), nullptr, managed::ClassGetMethodFromName(handlers.Get(), "CountLowMemory", 0)));
        player.Controller().DisplayLink()->Fire();
        EXPECT_EQ(1, g_BeforeRenderCalls);
        VeltoLowMemory();
        EXPECT_EQ(1, g_LowMemoryCalls);

        // The start with graphics made the frame managers and the readback manager (whose step the
        // table above found), and the plug-in interfaces are up with the graphics interface.
        EXPECT_NE(nullptr, GetAsyncReadbackManager());
        EXPECT_NE(nullptr, GetFrameTimingManager());
        EXPECT_NE(nullptr, GetDynamicScaleManagerIfCreated());
        ASSERT_NE(nullptr, GetPluginInterfaces());
        EXPECT_NE(nullptr, GetPluginInterfaces()->FindInterface(&kGraphicsInterfaceGUID));

        // The director runs its steps every frame: with no graph they log nothing; a played graph of one
        // script playable gets its callbacks in each of three frames. The player's start filled the two
        // playable hooks.
        DirectorManager* director = GetDirectorManager();
        ASSERT_NE(nullptr, director);
        EXPECT_NE(nullptr, GetMonoServices().isPlayableHandleValid);
        EXPECT_NE(nullptr, GetPlayerServices().setPlayablesPaused);
        GetGlobalCallbacks().onLogEntry.Register(&CountLogEntry);
        player.Controller().DisplayLink()->Fire();
        EXPECT_EQ(0, g_LogEntries);
        GetGlobalCallbacks().onLogEntry.Unregister(&CountLogEntry);
        auto behaviour = managed::DeclareDerivedClass(managed::ImageFromName("VeltoEngine.CoreModule.dll"), "Tests", "CountingPlayable",
                                                      managed::ClassOf<VeltoEngine::PlayableBehaviour>());
        auto record = managed::DeclareValueType<FrameRecord>(managed::ImageFromName("VeltoEngine.CoreModule.dll"), "Tests", "FrameRecord");
        record.Field("frame", &FrameRecord::frame);
        record.Field("delta", &FrameRecord::delta);
        record.Field("parentDelay", &FrameRecord::parentDelay);
        record.Field("flags", &FrameRecord::flags);
        record.Field("padding", &FrameRecord::padding);
        behaviour.InstanceMethod<&CountPrepareFrame>("PrepareFrame");
        behaviour.InstanceMethod<&CountGraphStart>("OnGraphStart");
        PlayableGraph* graph = director->CreateGraph("wiring");
        graph->SetTimeSource(kGraphTimeScaled);
        Playable* script = graph->CreatePlayable<Playable>(behaviour.Get(), kPlayableKindAny);
        auto* output = new (AllocateDirectorObject(sizeof(AnyOutput))) AnyOutput(graph);
        graph->AddOutput(*output);
        ASSERT_TRUE(output->SetSourcePlayable(script));
        graph->Play();
        for (int frame = 0; frame < 3; ++frame)
            player.Controller().DisplayLink()->Fire();
        EXPECT_EQ(1, g_GraphStarts);
        EXPECT_EQ(3, g_PrepareFrames);
        director->DestroyGraph(graph->GetHandle());
        player.Controller().DisplayLink()->Fire();
        EXPECT_TRUE(director->GetPlayingGraphs().empty());

        EXPECT_TRUE(player.Terminate());
    });
}
