// The director: its steps, the command queue and rows, job-safe graphs on the workers, the audio
// clock, pause, the render-image gate, managed behaviours and their callback cache, the handle calls.
#include <algorithm>
#include <cstring>

#include "ManagedApi/CoreModule/PlayableApi.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Director/Core/Tests/DirectorTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Misc/AudioModuleInterface.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/Tests/ScriptComponentFixtures.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/Scripting/ClassTables/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingApi.h"

namespace director_tests
{
    namespace
    {
        // Stands in for the audio module in the clock test. The director gets its sample position
        // from clock and its rate from rate, both set directly by the test; the buffer size stays
        // at 1024 samples, and the remaining calls do nothing or return an empty answer.
        class TestAudio : public IAudio
        {
        public:
            void SetPause(bool) override {}
            void SetPausedBySystem(bool) override {}
            void FixedUpdate() override {}
            void Update() override {}
            uint64_t GetDSPClock() override { return clock; }
            int GetOutputSampleRate() override { return rate; }
            int GetDSPBufferSize() override { return 1024; }
            void OnApplicationQuit() override {}
            void UpdateVideoTextures() override {}
            void OnBeforeScenesUnload() override {}
            void VideoRegistryFourthWalk() override {}
            void VideoRegistryFifthWalk() override {}
            AudioClip* CreateAudioClipFromStream(void*, const char*, bool, bool, int) override { return nullptr; }
            bool IsURLTypeSupported(const char*) override { return false; }
            FMOD::DSP* GetOrCreateCustomFilterDSP(AudioCustomFilter*) override { return nullptr; }
            AudioCustomFilter* CreateAudioCustomFilter(MonoBehaviour*) override { return nullptr; }
            void DestroyAudioCustomFilter(AudioCustomFilter*) override {}
            FMOD::DSP* GetCustomFilterDSP(AudioCustomFilter*) override { return nullptr; }
            void SetDSPBypass(FMOD::DSP*, bool) override {}
            void NoOperation1() override {}
            void NoOperation2() override {}
            void NoOperation3() override {}
            void AwakeAudioManager(int) override {}
            bool SetOutputDriver(const FMOD_GUID*) override { return false; }
            void SetRequestedDevice(const uint8_t*) override {}
            int GetNumOutputDrivers() override { return 0; }
            bool IsAudioDisabled() override { return false; }
            uint64_t clock = 0;
            int rate = 48000;
        };

        class DirectorManagerTest : public DirectorTest
        {
        protected:
            // The graph comes back stopped, with one TestPlayable behind an output so that a row
            // traversal has something to reach. The time source is set before any Play, since it
            // decides whether the graph enters a row at all.
            PlayableGraph* NewGraph(TestPlayable** root = nullptr, GraphTimeSource source = kGraphTimeScaled)
            {
                PlayableGraph* graph = director().CreateGraph("g");
                graph->SetTimeSource(source);
                TestPlayable* p = graph->CreatePlayable<TestPlayable>();
                AddOutput(*graph, p);
                if (root != nullptr)
                    *root = p;
                return graph;
            }
            // A row step as the world-playing player runs it.
            void Row(int row)
            {
                // Commands go first: a graph played just before this call has to be put in its row
                // before UpdateRow walks that row.
                director().ProcessCommands();
                director().UpdateRow(row);
                director().RunRowCallbacks(row);
            }
        };

        TEST_F(DirectorManagerTest, TheTenStepsAreInstalledAndLeftAgain)
        {
            // Turns a "phase/step" name into a step index. The part after the slash must equal the
            // step name, and the part before it is compared with the phase name over its own
            // length. The name must contain a slash, as the pointer is used unchecked; no match
            // gives -1.
            auto stepOf = [](const char* fullName) {
                const char* slash = std::strchr(fullName, '/');
                for (int step = 0; step < kPlayerLoopStepCount; ++step)
                    if (std::strcmp(GetPlayerLoopStepName(step), slash + 1) == 0 &&
                        std::strncmp(GetPlayerLoopPhaseName(GetPlayerLoopStepPhase(step)), fullName, size_t(slash - fullName)) == 0)
                        return step;
                return -1;
            };
            for (const char* name : kDirectorStepNames)
            {
                const int step = stepOf(name);
                // An assert rather than an expect, because step indexes the callback array next
                // and -1 would read outside it.
                ASSERT_GE(step, 0) << name;
                EXPECT_NE(nullptr, GetPlayerLoopCallbacks().steps[step]) << name;
            }
            // Destroying the manager has to empty each slot it filled, or the player loop would go
            // on calling into a director that is gone.
            DestroyDirectorManager();
            for (const char* name : kDirectorStepNames)
                EXPECT_EQ(nullptr, GetPlayerLoopCallbacks().steps[stepOf(name)]) << name;
            // Installs the steps again, so the slots called below are not null.
            CreateDirectorManager();
            // Without any graph the steps run and log nothing.
            ScriptLogCapture log;
            for (const char* name : kDirectorStepNames)
                GetPlayerLoopCallbacks().steps[stepOf(name)]();
            EXPECT_TRUE(log.messages.empty());
        }

        TEST_F(DirectorManagerTest, AGraphPlayedThisFrameIsFirstTraversedInTheNextRowStep)
        {
            TestPlayable* root = nullptr;
            PlayableGraph* graph = NewGraph(&root);
            director().GetFrameClock().delta = 0.1f;
            graph->Play();
            // Play shows in IsPlaying at once, while the row membership waits for the posted
            // command to be processed.
            EXPECT_TRUE(graph->IsPlaying());
            // UpdateRow is called here without ProcessCommands, so the start command is still
            // queued, the row is empty and the root is not prepared.
            director().UpdateRow(kDirectorUpdate);
            EXPECT_EQ(0, root->prepareFrames);
            Row(kDirectorUpdate);
            EXPECT_EQ(1, root->prepareFrames);
            EXPECT_TRUE(director().IsGraphInRow(graph, kDirectorUpdate));
            // The graph lands in the job list because its only playable, a TestPlayable, is job
            // safe by default.
            EXPECT_EQ(1, director().GetJobListSize(kDirectorUpdate));
            EXPECT_EQ(graph, director().GetPlayingGraphs().first()->GetOwner());
            // Other rows do not see it.
            Row(kDirectorLateUpdate);
            EXPECT_EQ(1, root->prepareFrames);
        }

        TEST_F(DirectorManagerTest, CommandsApplyInPostingOrderAndManualGraphsAreInNoRow)
        {
            PlayableGraph* graph = NewGraph();
            // Four commands wait in the queue at once. Applied in posting order they end on Stop;
            // any order that ended on a Play would leave the graph in the playing list.
            graph->Play();
            graph->Stop();
            graph->Play();
            graph->Stop();
            director().ProcessCommands();
            EXPECT_FALSE(graph->IsPlaying());
            EXPECT_TRUE(director().GetPlayingGraphs().empty());
            EXPECT_EQ(graph, director().GetStoppedGraphs().first()->GetOwner());

            PlayableGraph* manual = NewGraph(nullptr, kGraphTimeManual);
            manual->Play();
            director().ProcessCommands();
            EXPECT_TRUE(manual->IsPlaying());
            // A manual graph counts as playing but no row drives it, so each row is checked, not
            // just the default one.
            for (int row = 0; row < kDirectorRowCount; ++row)
                EXPECT_FALSE(director().IsGraphInRow(manual, row));
            // A playing graph switched to manual leaves its row at the next processing.
            graph->Play();
            director().ProcessCommands();
            EXPECT_TRUE(director().IsGraphInRow(graph, kDirectorUpdate));
            graph->SetTimeSource(kGraphTimeManual);
            director().ProcessCommands();
            EXPECT_FALSE(director().IsGraphInRow(graph, kDirectorUpdate));
            // Leaving the row is not a stop: the graph stays in the playing state and only loses
            // its automatic updates.
            EXPECT_TRUE(graph->IsPlaying());
            // SetRow is taken only while stopped.
            graph->SetRow(kDirectorLateUpdate);
            EXPECT_EQ(kDirectorUpdate, graph->GetRow());
        }

        // Guards the limit that keeps ProcessCommands from looping forever when a command's
        // callback posts another command.
        TEST_F(DirectorManagerTest, ARunawayCommandSequenceStopsAfterTenPasses)
        {
            TestPlayable* root = nullptr;
            PlayableGraph* graph = NewGraph(&root);
            // Static so that the lambda below can reach it without a capture; it is reset by hand
            // because a static keeps its value if the test is repeated in one process.
            static int changes;
            changes = 0;
            // Each change posts the opposite command: Start makes the graph play, the callback
            // posts Stop, the next pass stops it, the callback posts Play, and so on without end.
            root->onStateChanged = [](TestPlayable& self, PlayableRunState state) {
                ++changes;
                if (state == kPlayablePlaying)
                    self.GetGraph()->Stop();
                else
                    self.GetGraph()->Play();
            };
            graph->Play();
            director().ProcessCommands();
            // One state change per pass, so ten passes give exactly ten.
            EXPECT_EQ(10, changes);
            // What was posted after the tenth pass was dropped.
            root->onStateChanged = nullptr;
            director().ProcessCommands();
            EXPECT_EQ(10, changes);
        }

        TEST_F(DirectorManagerTest, DestroyingAGraphKillsItsHandleAtOnceAndFreesItInTheCommand)
        {
            TestPlayable* root = nullptr;
            PlayableGraph* graph = NewGraph(&root);
            // Both handles are taken while graph and root are alive, since neither pointer may be
            // used once the destroy command has run.
            const HPlayableGraph handle = graph->GetHandle();
            const HPlayable node = root->GetHandle();
            graph->Play();
            director().ProcessCommands();
            director().DestroyGraph(handle);
            // The graph's own handle dies inside DestroyGraph, so nobody can reach the graph
            // through it while the command waits.
            EXPECT_FALSE(handle.IsValid());
            // The playables live on until the command runs, which is why the root's handle still
            // passes here and fails after ProcessCommands.
            EXPECT_TRUE(node.IsValid());
            director().ProcessCommands();
            EXPECT_FALSE(node.IsValid());
            EXPECT_TRUE(director().GetPlayingGraphs().empty());
            // The graph was playing when it was destroyed, so it must leave the row's list too; a
            // leftover entry would be walked after the graph is freed.
            EXPECT_EQ(0, director().GetJobListSize(kDirectorUpdate));
            // Commands through the dead handle are never posted.
            director().PostGraphCommand(handle, kGraphCommandStart);
            director().ProcessCommands();
            EXPECT_TRUE(director().GetPlayingGraphs().empty());
        }

        TEST_F(DirectorManagerTest, JobSafeGraphsRunOnWorkersAndAScriptNodeMovesItsGraphToTheMainList)
        {
            TestPlayable* root = nullptr;
            PlayableGraph* graph = NewGraph(&root);
            // A second playable below the root shows how far a walk gets, as root and child count
            // their prepared frames separately.
            TestPlayable* child = graph->CreatePlayable<TestPlayable>();
            ASSERT_TRUE(graph->Connect(child, root, -1, -1));
            graph->Play();
            director().GetFrameClock().delta = 0.1f;
            Row(kDirectorUpdate);
            // lastInJob tells where the last prepare ran: 1 inside a job, 0 on the main thread.
            EXPECT_EQ(1, root->lastInJob);
            EXPECT_EQ(1, child->prepareFrames);
            // The child stops being job safe: the walk stops at it and the graph is reported.
            child->jobSafe = false;
            graph->IncrementFrameCounter();
            Row(kDirectorUpdate);
            // Still 1 from the first row: the job must not prepare a playable that is not job
            // safe, so the child misses this frame.
            EXPECT_EQ(1, child->prepareFrames);
            // The flag drops during this row, but the graph changes lists only by the next one.
            EXPECT_FALSE(graph->HasFlag(kGraphJobSafe));
            graph->IncrementFrameCounter();
            Row(kDirectorUpdate);
            // From here the main thread walks the graph, so the child is prepared again, going
            // from 1 to 2, and the root reports 0 for lastInJob.
            EXPECT_EQ(1, director().GetMainListSize(kDirectorUpdate));
            EXPECT_EQ(0, director().GetJobListSize(kDirectorUpdate));
            EXPECT_EQ(0, root->lastInJob);
            EXPECT_EQ(2, child->prepareFrames);
            // A re-check puts it back once every playable is safe again.
            child->jobSafe = true;
            // Making the child safe again is not noticed by itself; the check has to be requested,
            // and it takes effect when the commands are processed.
            graph->RequestJobSafetyCheck();
            director().ProcessCommands();
            EXPECT_EQ(1, director().GetJobListSize(kDirectorUpdate));
        }

        TEST_F(DirectorManagerTest, TheAudioClockIsZeroWithoutAudioAndSnapsToAJumpingOutputClock)
        {
            DirectorClock& clock = director().GetFrameClock();
            clock.unscaledDelta = 0.1f;
            // With no audio interface set, the clock must give zeros even though unscaledDelta is
            // 0.1.
            director().UpdateAudioClock(clock);
            EXPECT_EQ(0.0f, clock.audioDelta);
            EXPECT_EQ(0u, clock.audioSamples);
            EXPECT_EQ(0u, clock.sampleRate);

            TestAudio audio;
            SetIAudio(&audio);
            // At 48000 samples a second, 4800 samples are a tenth of a second, which matches the
            // unscaledDelta of each update.
            audio.clock = 4800;
            director().UpdateAudioClock(clock);
            EXPECT_EQ(48000u, clock.sampleRate);
            // The first update with audio takes over the output position as it stands instead of
            // counting up from zero.
            EXPECT_EQ(4800u, clock.audioSamples);
            EXPECT_EQ(4800u, clock.realSamples);
            // The output moves on by another 4800 samples, exactly one unscaledDelta. The expected
            // 0.1025 is thus 0.1 plus 0.0025 of correction, or 120 samples at this rate, well
            // above the allowed error of 0.0001.
            audio.clock = 9600;
            director().UpdateAudioClock(clock);
            // A tenth of a second, plus the drift correction towards the output clock.
            EXPECT_NEAR(0.1025f, clock.audioDelta, 1e-4f);
            // The output clock jumps by far more than two buffers: the real-time position follows it.
            audio.clock = 100000;
            director().UpdateAudioClock(clock);
            EXPECT_EQ(100000u, clock.realSamples);
            // The part of a sample carried between updates is dropped with the jump, so the
            // position is exactly the output's.
            EXPECT_EQ(0.0, clock.realFraction);
            // An output that reports no sample rate gives a zero delta, not a division by zero.
            DirectorClock silent;
            silent.unscaledDelta = 0.1f;
            audio.rate = 0;
            director().UpdateAudioClock(silent);
            audio.clock += 4800;
            director().UpdateAudioClock(silent);
            EXPECT_EQ(0.0f, silent.audioDelta);
            // The interface points at a local object and must be unset before the test returns.
            // The update after it also shows that a clock that has been running goes back to zero
            // once audio is gone.
            SetIAudio(nullptr);
            director().UpdateAudioClock(clock);
            EXPECT_EQ(0u, clock.audioSamples);
        }

        TEST_F(DirectorManagerTest, PausingReachesEveryPlayableOfThePlayingGraphs)
        {
            TestPlayable* root = nullptr;
            PlayableGraph* graph = NewGraph(&root);
            TestPlayable* stoppedRoot = nullptr;
            // This graph is never played; its root shows that the pause goes to playing graphs
            // only.
            NewGraph(&stoppedRoot);
            graph->Play();
            director().ProcessCommands();
            director().SetPlayerPaused(true);
            director().SetPlayerPaused(false);
            // Exactly one notice for each change, in order: paused, then resumed.
            EXPECT_EQ((std::vector<bool>{true, false}), root->pauseChanges);
            EXPECT_TRUE(stoppedRoot->pauseChanges.empty());
        }

        TEST_F(DirectorManagerTest, TheRenderImageStepRunsOnlyWhenRendering)
        {
            TestPlayable* root = nullptr;
            PlayableGraph* graph = NewGraph(&root);
            // The row can be chosen here because the graph has not been played yet.
            graph->SetRow(kDirectorRenderImage);
            graph->Play();
            // Processed by hand, so the graph is already in its row and only the rendering switch
            // decides whether RenderImage prepares it.
            director().ProcessCommands();
            TestGfxDevice device(11);
            SetGfxDeviceForTests(&device);
            // The device is set and the graph is playing, so the zero below comes from the switch
            // alone.
            SetPlayerLoopRendering(false);
            director().RenderImage();
            EXPECT_EQ(0, root->prepareFrames);
            SetPlayerLoopRendering(true);
            director().RenderImage();
            EXPECT_EQ(1, root->prepareFrames);
            // The switch and the device are global, and the device is a local object, so both are
            // put back before the test ends.
            SetPlayerLoopRendering(false);
            SetGfxDeviceForTests(nullptr);
        }

        TEST_F(DirectorManagerTest, FindMonoBehaviourAnswersOnlyScriptComponents)
        {
            GameObject* go = NewGameObject("Holder");
            MonoBehaviour* behaviour = AddScript(go, classes.lifecycle);
            EXPECT_EQ(behaviour, DirectorManager::FindMonoBehaviour(behaviour->GetInstanceID()));
            // A valid ID of another kind of object gives null instead of a wrongly typed pointer;
            // ID 0 does as well.
            EXPECT_EQ(nullptr, DirectorManager::FindMonoBehaviour(go->GetInstanceID()));
            EXPECT_EQ(nullptr, DirectorManager::FindMonoBehaviour(0));
        }

        // ---- Managed behaviours ----

        TEST_F(DirectorManagerTest, ScriptCallbacksArriveInTheirOrderWithTheFrameRecord)
        {
            PlayableGraph* graph = director().CreateGraph("scripts");
            graph->SetTimeSource(kGraphTimeScaled);
            // Passing a scripting class makes a playable driven by that managed class, where the
            // native tests use TestPlayable.
            Playable* script = graph->CreatePlayable<Playable>(GetBehaviours().recorder, kPlayableKindAny);
            // Managed callbacks are not run in jobs, so one such playable puts the whole graph in
            // the main list, as checked after the row.
            EXPECT_FALSE(script->IsJobSafe());
            // A positive index means the class has callback methods; -1 stands for a class without
            // any.
            EXPECT_GT(script->GetScriptCallbacks(), 0);
            AddOutput(*graph, script);
            director().GetFrameClock().delta = 0.1f;
            graph->Play();
            Row(kDirectorUpdate);
            EXPECT_EQ(1, director().GetMainListSize(kDirectorUpdate));
            EXPECT_FLOAT_EQ(1.0f, LastScriptFrame().weight);
            // The tolerance covers the float delta: 0.1f read as a double is off by about 1.5e-9.
            EXPECT_NEAR(0.1, LastScriptFrame().delta, 1e-7);
            EXPECT_EQ(0u, LastScriptFrame().flags);
            // Stopped and processed before the destroy, so the pause and stop callbacks come from
            // a graph that is still whole.
            graph->Stop();
            director().ProcessCommands();
            const HPlayableGraph handle = graph->GetHandle();
            director().DestroyGraph(handle);
            director().ProcessCommands();
            // Read once at the very end, so it covers the whole life of the playable and also
            // fails on a call that is repeated, missing or out of place.
            EXPECT_EQ((std::vector<std::string>{"OnGraphStart", "OnBehaviourPlay", "PrepareFrame", "OnBehaviourPause", "OnGraphStop", "OnPlayableDestroy"}),
                      ScriptCalls());
        }

        TEST_F(DirectorManagerTest, AThrowingMethodIsLoggedAndTheWalkGoesOn)
        {
            PlayableGraph* graph = director().CreateGraph("throwing");
            graph->SetTimeSource(kGraphTimeScaled);
            Playable* root = graph->CreatePlayable<Playable>(GetBehaviours().thrower, kPlayableKindAny);
            Playable* child = graph->CreatePlayable<Playable>(GetBehaviours().recorder, kPlayableKindAny);
            // The thrower sits above the recorder, so the walk meets the exception before it
            // reaches the child.
            ASSERT_TRUE(graph->Connect(child, root, -1, -1));
            AddOutput(*graph, root);
            graph->Play();
            // Capturing starts before the row, as the exception is logged while the row runs.
            ScriptLogCapture log;
            Row(kDirectorUpdate);
            EXPECT_TRUE(log.Contains("prepare failed"));
            EXPECT_EQ(1, std::count(ScriptCalls().begin(), ScriptCalls().end(), "Thrower.PrepareFrame"));
            // Whole strings are compared, so "Thrower.PrepareFrame" is not counted here. One plain
            // entry proves the child was prepared although its parent threw.
            EXPECT_EQ(1, std::count(ScriptCalls().begin(), ScriptCalls().end(), "PrepareFrame"));
        }

        TEST_F(DirectorManagerTest, TheCallbackCacheKeepsClassesWithoutMethodsAndForgetsOnClear)
        {
            // Asked before any playable of the class exists; the answer must be the same -1 that
            // the playable gets below.
            EXPECT_EQ(-1, director().GetScriptCallbackIndex(GetBehaviours().silent));
            PlayableGraph* graph = director().CreateGraph("cache");
            graph->SetTimeSource(kGraphTimeScaled);
            Playable* silent = graph->CreatePlayable<Playable>(GetBehaviours().silent, kPlayableKindAny);
            EXPECT_EQ(-1, silent->GetScriptCallbacks());
            // Having no callbacks does not make a managed playable job safe.
            EXPECT_FALSE(silent->IsJobSafe());
            Playable* recorder = graph->CreatePlayable<Playable>(GetBehaviours().recorder, kPlayableKindAny);
            AddOutput(*graph, recorder);
            // The playable keeps this index for itself, so it still holds it after the cache is
            // cleared.
            const int16_t index = recorder->GetScriptCallbacks();
            EXPECT_EQ(index, director().GetScriptCallbackIndex(GetBehaviours().recorder));
            director().ClearScriptCallbackCache();
            // Clearing empties the table behind the old index but leaves the index readable, so a
            // playable that still holds it finds null methods instead of stale ones.
            EXPECT_EQ(nullptr, director().GetScriptCallbackTable(index).methods[kScriptPrepareFrame]);
            graph->Play();
            Row(kDirectorUpdate);
            // The recorder is played and walked with its emptied table, so not even the start
            // callbacks arrive.
            EXPECT_TRUE(ScriptCalls().empty());
            // The global events clear it too.
            EXPECT_GT(director().GetScriptCallbackIndex(GetBehaviours().recorder), 0);
            const int16_t fresh = director().GetScriptCallbackIndex(GetBehaviours().recorder);
            EXPECT_NE(nullptr, director().GetScriptCallbackTable(fresh).methods[kScriptPrepareFrame]);
            GetGlobalCallbacks().onManagedClassesInvalidated.Invoke();
            EXPECT_EQ(nullptr, director().GetScriptCallbackTable(fresh).methods[kScriptPrepareFrame]);
        }

        TEST_F(DirectorManagerTest, ManagedHandlesAnswerValidityAndThePlayableType)
        {
            PlayableGraph* graph = director().CreateGraph("handles");
            Playable* script = graph->CreatePlayable<Playable>(GetBehaviours().recorder, kPlayableKindAny);
            Playable* native = graph->CreatePlayable<TestPlayable>();
            HPlayable h = script->GetHandle();
            // Built from the same node and version as the native handle, so it must become invalid
            // together with it, although nothing updates this copy.
            VeltoEngine::PlayableHandle managed{h.node, h.version};
            HPlayable n = native->GetHandle();
            VeltoEngine::PlayableHandle nativeHandle{n.node, n.version};
            EXPECT_TRUE(VeltoEngine::PlayableHandle_IsValid(&managed));
            EXPECT_EQ(ScriptingClassGetSystemType(GetBehaviours().recorder), VeltoEngine::PlayableHandle_GetPlayableType(&managed));
            // A native playable has no managed class of its own and reports the general playable
            // type.
            EXPECT_EQ(ScriptingClassGetSystemType(GetCoreScriptingClasses()->playable), VeltoEngine::PlayableHandle_GetPlayableType(&nativeHandle));
            graph->DestroyPlayable(h);
            // DestroyPlayable leaves the playable pending; the flush completes it without waiting
            // for a row or a command.
            graph->FlushPendingDestroys();
            EXPECT_FALSE(VeltoEngine::PlayableHandle_IsValid(&managed));
            // A dead handle gives a null type, so the call has to test validity before it looks at
            // the target.
            EXPECT_EQ(nullptr, VeltoEngine::PlayableHandle_GetPlayableType(&managed));
        }
    }
}
