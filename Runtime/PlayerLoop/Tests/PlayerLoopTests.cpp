/*
 * Runs whole frames through PlayerLoop(), or single entries of the step table, and compares what
 * ran with the expected order. Doubles installed as steps, services or hooks append to static
 * lists, which outlive a test, so the tests clear a list before reading it. Batch mode is
 * process-wide too and the fixture does not save it, so tests that change it put it back
 * themselves. Many expected counts rest on the time manager's start: after the fixture's reset,
 * the first and the second frame each run one fixed step, even with the clock standing still.
 */
#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>
#include <string>

#include "Runtime/PlayerLoop/Tests/PlayerLoopTestSupport.h"
#include "Runtime/Jobs/BackgroundWorker.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Utilities/CommandLine.h"

namespace
{
    std::map<std::string, int>& LoopClassNames()
    {
        static std::map<std::string, int> names;
        return names;
    }
    // Hands out the address of the name's map slot as the class pointer. Map nodes do not move
    // when others are inserted, so each name keeps one distinct address until the map is cleared.
    // Looking a name up also inserts it, which lets the test see which names the loop asked for.
    void* FindLoopClassDouble(const char* nestedName)
    {
        int& slot = LoopClassNames()[nestedName];
        return &slot;
    }

    std::vector<std::string>& LoopEvents()
    {
        static std::vector<std::string> events;
        return events;
    }
    void RecordLoopService(PlayerLoopService service) { LoopEvents().push_back("service" + std::to_string(int(service))); }
    void RecordLoopDelayed(int mask) { LoopEvents().push_back("delayed" + std::to_string(mask)); }
    void RecordXRComplete() { LoopEvents().push_back("hook238"); }
    void RecordXRPostPresent() { LoopEvents().push_back("hook239"); }

    void StepRunningTheLoopAgain()
    {
        // The marker goes in before the nested call, so anything the inner run recorded would show
        // up right after the -1.
        RecordedSteps().push_back(-1);
        PlayerLoop();
    }
    int s_LateStepRuns = 0;
    void LateRegisteredStep() { ++s_LateStepRuns; }

    // The end is exclusive: StepRange(0, 38) gives 0 to 37.
    std::vector<int> StepRange(int first, int end)
    {
        std::vector<int> steps;
        for (int k = first; k < end; ++k)
            steps.push_back(k);
        return steps;
    }
}

using PlayerLoopTest = PlayerLoopFixture;

TEST_F(PlayerLoopTest, DefaultLoopHasARootSevenPhasesAndTheStepsWithTheirManagedTypes)
{
    // Clearing frees the slots whose addresses serve as types, so it has to come before the loop
    // is built, not after.
    LoopClassNames().clear();
    services.findPlayerLoopClass = &FindLoopClassDouble;
    InstallPlayerLoopServices(services);
    BuildDefaultPlayerLoop();

    const std::vector<PlayerLoopNode>& nodes = GetDefaultPlayerLoop();
    ASSERT_EQ(nodes.size(), 123u);
    EXPECT_EQ(nodes[0].descendantCount, 122u);
    // These add up to 115 steps; with 7 phases and the root that makes the 123 nodes, of which 122
    // lie below the root.
    const uint64_t stepsPerPhase[] = {5, 33, 14, 9, 3, 12, 39};
    // The nodes lie flat in depth-first order: a phase, then its steps, then the next phase. So
    // one index walks them all, while step keeps counting across phases to match the callback
    // table.
    size_t at = 1;
    int step = 0;
    for (int phase = 0; phase < kPlayerLoopPhaseCount; ++phase)
    {
        const PlayerLoopNode& phaseNode = nodes[at++];
        EXPECT_EQ(phaseNode.descendantCount, stepsPerPhase[phase]);
        EXPECT_EQ(phaseNode.type, &LoopClassNames()[GetPlayerLoopPhaseName(phase)]);
        // Phase 2 is the fixed update, the one phase that can run several times or not at all in a
        // frame, so it alone carries a condition.
        EXPECT_EQ(phaseNode.loopCondition != nullptr, phase == 2);
        for (uint64_t i = 0; i < phaseNode.descendantCount; ++i, ++step)
        {
            const PlayerLoopNode& stepNode = nodes[at++];
            // The node points at the table entry, not at the function in it. A step written into
            // the table later is therefore found without building the loop again.
            EXPECT_EQ(stepNode.nativeFunction, &GetPlayerLoopCallbacks().steps[step]);
            EXPECT_EQ(stepNode.descendantCount, 0u);
            EXPECT_EQ(GetPlayerLoopCallbacks().types[step], stepNode.type);
        }
    }
    EXPECT_EQ(step, kPlayerLoopStepCount);
    EXPECT_EQ(LoopClassNames().count("Initialization/PlayerUpdateTime"), 1u);
    EXPECT_EQ(LoopClassNames().count("FixedUpdate/ClearLines"), 1u);
    EXPECT_EQ(LoopClassNames().count("PostLateUpdate/ProfilerEndFrame"), 1u);
    // The map merges equal names, so a size of 115 + 7 = 122 also shows that no two steps or
    // phases share a class name.
    EXPECT_EQ(LoopClassNames().size(), size_t(kPlayerLoopStepCount + kPlayerLoopPhaseCount));
}

TEST_F(PlayerLoopTest, EveryFrameRunsTheStepsInTableOrderAndTheFixedStepsOncePerDueStep)
{
    InstallRecorders();
    PlayerLoop();  // first frame after the reset: time stays, the first fixed step runs at time 0
    // With exactly one fixed step due, the frame is simply every step once, 0 to 114.
    std::vector<int> expected = StepRange(0, kPlayerLoopStepCount);
    EXPECT_EQ(RecordedSteps(), expected);

    // The nominal 0.02 of the second frame is exactly one fixed step.
    RecordedSteps().clear();
    gPlayerLoopTestClock += 0.5;
    PlayerLoop();
    EXPECT_EQ(RecordedSteps(), expected);

    // 0.01 s: none; fixed time now lags by 0.01.
    RecordedSteps().clear();
    gPlayerLoopTestClock += 0.01;
    PlayerLoop();
    // The fixed phase is entries 38 to 51: the two phases before it hold 5 + 33 = 38 steps, and it
    // has 14 of its own. With no step due the frame jumps from 37 to 52.
    expected = StepRange(0, 38);
    for (int k = 52; k < kPlayerLoopStepCount; ++k)
        expected.push_back(k);
    EXPECT_EQ(RecordedSteps(), expected);

    // 0.03 s more: two fixed steps.
    RecordedSteps().clear();
    gPlayerLoopTestClock += 0.03;
    PlayerLoop();
    expected = StepRange(0, 38);
    // The phase repeats as a whole, 38 to 51 and then 38 to 51 again, rather than each step twice
    // in a row.
    for (int run = 0; run < 2; ++run)
        for (int k = 38; k < 52; ++k)
            expected.push_back(k);
    for (int k = 52; k < kPlayerLoopStepCount; ++k)
        expected.push_back(k);
    EXPECT_EQ(RecordedSteps(), expected);
}

TEST_F(PlayerLoopTest, AStepRegisteredAfterTheFirstFrameRunsFromTheNextFrame)
{
    s_LateStepRuns = 0;
    PlayerLoop();
    // Entry 2 belongs to the first phase, which runs once per frame, so one more frame must give
    // exactly one run.
    GetPlayerLoopCallbacks().steps[2] = &LateRegisteredStep;
    EXPECT_EQ(s_LateStepRuns, 0);
    PlayerLoop();
    EXPECT_EQ(s_LateStepRuns, 1);
}

TEST_F(PlayerLoopTest, ARecursiveRunLogsTheErrorAndRunsNothing)
{
    InstallRecorders();
    // Entry 61 is the first step after the fixed and the pre-update phase (38 + 14 + 9), so it
    // runs once per frame and the error can be expected exactly once.
    GetPlayerLoopCallbacks().steps[61] = &StepRunningTheLoopAgain;
    PlayerLoopLogRecorder log;
    PlayerLoop();
    EXPECT_EQ(log.Count("An abnormal situation has occurred: the PlayerLoop internal function has been called "
                        "recursively. Please contact Customer Support"),
              1u);
    std::vector<int> expected = StepRange(0, kPlayerLoopStepCount);
    expected[61] = -1;
    EXPECT_EQ(RecordedSteps(), expected) << "the inner run runs nothing, the outer run continues";

    // The guard is cleared after the frame.
    RecordedSteps().clear();
    // An empty entry is passed over, which leaves 114 recorded steps. The fixed phase is among
    // them although the clock has not moved, because the second frame after a reset advances by
    // the nominal 0.02.
    GetPlayerLoopCallbacks().steps[61] = nullptr;
    PlayerLoop();
    EXPECT_EQ(RecordedSteps().size(), size_t(kPlayerLoopStepCount - 1));
}

// The real steps stay in place here and only their services and hooks are doubles. Each frame with
// rendering on is compared with one where it is off, and the difference must be exactly the
// rendering work.
TEST_F(PlayerLoopTest, WithRenderingOffExactlyTheRenderingStepsAreSkipped)
{
    FillServiceTable(services, &RecordLoopService);
    services.runDelayedCalls = &RecordLoopDelayed;
    InstallPlayerLoopServices(services);
    GetPlayerLoopCallbacks().xrFrameComplete = &RecordXRComplete;
    GetPlayerLoopCallbacks().xrFramePostPresent = &RecordXRPostPresent;
    const bool batchMode = IsBatchmode();

    auto frameEvents = [](bool rendering, bool batch) {
        SetBatchmode(batch);
        SetPlayerLoopRendering(rendering);
        LoopEvents().clear();
        PlayerLoop();
        // A multiset drops the order but keeps repeats, which matters for events such as
        // "delayed2" that can occur more than once in a frame.
        return std::multiset<std::string>(LoopEvents().begin(), LoopEvents().end());
    };
    auto service = [](PlayerLoopService s) { return "service" + std::to_string(int(s)); };
    // Gives the events of on that off lacks. Erasing through an iterator removes a single
    // occurrence, where erasing by value would remove all equal ones, so an event seen twice in on
    // and once in off is left once. Precondition: every event of off is also in on.
    auto missing = [](const std::multiset<std::string>& on, const std::multiset<std::string>& off) {
        std::multiset<std::string> left = on;
        for (const std::string& event : off)
            left.erase(left.find(event));
        return left;
    };

    // These are the first and second frame after the reset, and each runs one fixed step, so the
    // fixed phase's events cancel out in the comparison.
    std::multiset<std::string> on = frameEvents(true, false);
    std::multiset<std::string> off = frameEvents(false, false);
    EXPECT_EQ(missing(on, off),
              (std::multiset<std::string>{service(PlayerLoopService::RendererNotifyInvisible),
                                          service(PlayerLoopService::UpdateCustomRenderTextures),
                                          service(PlayerLoopService::RenderFrame), "delayed32", "hook238",
                                          service(PlayerLoopService::PresentAfterDraw), "hook239"}));

    // In batch mode BatchModeFrame takes the place of RenderFrame, and PresentAfterDraw is no
    // longer part of the difference.
    on = frameEvents(true, true);
    off = frameEvents(false, true);
    EXPECT_EQ(missing(on, off),
              (std::multiset<std::string>{service(PlayerLoopService::RendererNotifyInvisible),
                                          service(PlayerLoopService::UpdateCustomRenderTextures),
                                          service(PlayerLoopService::BatchModeFrame), "delayed32", "hook238",
                                          "hook239"}));
    SetBatchmode(batchMode);
}

namespace
{
    int s_VSyncCount = 0;
    float s_RefreshRate = 0;
    int LoopVSyncDouble() { return s_VSyncCount; }
    float LoopRefreshDouble() { return s_RefreshRate; }
    int s_ReportedFrameRate = 0;
    void LoopFrameRateDouble(int rate) { s_ReportedFrameRate = rate; }
}

TEST_F(PlayerLoopTest, EffectiveTargetFrameRateFollowsVSyncOrTheTargetCappedAt1000)
{
    services.getVSyncCount = &LoopVSyncDouble;
    services.getScreenRefreshRate = &LoopRefreshDouble;
    services.onTargetFrameRateChanged = &LoopFrameRateDouble;
    InstallPlayerLoopServices(services);
    struct Case
    {
        int vSync;
        float refresh;
        int target;
        float expected;
    };
    // With a VSync count above 0 the target is ignored and the rate is refresh / count: 60 / 2 =
    // 30. Refresh rates of 0 and 0.5 count as 60, giving 60 / 2 = 30 and 60 / 3 = 20. With a count
    // of 0 the target decides: 5000 is capped to 1000, 45 stays, and both 0 and -1 give -1.
    const Case cases[] = {
        {2, 60, -1, 30},  {1, 120, -1, 120}, {2, 0, 5000, 30}, {3, 0.5f, 5000, 20},
        {0, 60, -1, -1},  {0, 60, 5000, 1000}, {0, 60, 45, 45}, {0, 60, 0, -1},
    };
    for (const Case& c : cases)
    {
        s_VSyncCount = c.vSync;
        s_RefreshRate = c.refresh;
        SetTargetFrameRate(c.target);
        // The callback and the getter see the target as it was set, 5000 included; the cap applies
        // to the effective rate alone.
        EXPECT_EQ(s_ReportedFrameRate, c.target);
        EXPECT_EQ(GetTargetFrameRate(), c.target);
        EXPECT_FLOAT_EQ(GetEffectiveTargetFrameRate(), c.expected) << c.vSync << " " << c.refresh << " " << c.target;
    }
    SetTargetFrameRate(-1);
}

namespace
{
    // A node stores the address of a function pointer, so the pointer itself needs storage that
    // outlives the replacement loop.
    PlayerLoopFunction s_ReplacementStep = nullptr;
    int s_ReplacementRuns = 0;
    void CountReplacementRun() { ++s_ReplacementRuns; }
    void* s_DelegateTarget = nullptr;
    void* s_DelegateMethod = nullptr;
    void RecordDelegateCall(void* target, void* method)
    {
        s_DelegateTarget = target;
        s_DelegateMethod = method;
    }
}

TEST_F(PlayerLoopTest, AReplacementLoopRunsFromTheNextFrameUntilTheDomainUnloads)
{
    InstallRecorders();
    services.invokeDelegate = &RecordDelegateCall;
    InstallPlayerLoopServices(services);
    PlayerLoop();

    // Root, a leaf with a native entry, an inner node with a delegate leaf and an empty leaf.
    std::vector<PlayerLoopNode> replacement(5);
    // The count covers all nodes below, not just direct children: the root has 4, and node 2 has
    // 2, which makes nodes 3 and 4 its leaves.
    replacement[0].descendantCount = 4;
    s_ReplacementStep = &CountReplacementRun;
    replacement[1].nativeFunction = &s_ReplacementStep;
    replacement[2].descendantCount = 2;
    // Only the addresses of these two matter; the double stores the pointers and never reads
    // through them.
    int target = 0, method = 0;
    replacement[3].delegateTarget.kind = 2;
    replacement[3].delegateTarget.object = &target;
    replacement[3].delegateMethod = &method;
    s_ReplacementRuns = 0;
    SetPendingPlayerLoop(replacement);

    RecordedSteps().clear();
    PlayerLoop();
    EXPECT_EQ(s_ReplacementRuns, 1);
    EXPECT_EQ(s_DelegateTarget, &target);
    EXPECT_EQ(s_DelegateMethod, &method);
    // No default step ran, so entry 0 did not run either and the time manager stood still during
    // this frame.
    EXPECT_TRUE(RecordedSteps().empty());

    GetGlobalCallbacks().onBeforeDomainUnload.Invoke();
    PlayerLoop();
    EXPECT_EQ(s_ReplacementRuns, 1);
    // Since the replacement frame skipped the time manager, this is its second update after the
    // reset. That is the nominal one with one fixed step, hence the full count of 115.
    EXPECT_EQ(RecordedSteps().size(), size_t(kPlayerLoopStepCount)) << "the default loop runs again";
}

namespace
{
    std::vector<std::string> s_CoreEvents;
    bool s_TextFieldInput = false;
    std::string ServiceName(PlayerLoopService service)
    {
        // Indexed by the enum's value, so the order must match PlayerLoopService. A service added
        // to or moved in the enum needs the same change here, or the names shift.
        static const char* const names[] = {
            "AdvanceRendererFrame", "PrepareCameras", "AsyncUpload", "MainThreadJobs", "ManagedCalls", "ProcessMouse", "PresentBeforeUpdate",
            "ResetFrameStats", "Preloading", "NotifyInvisible", "CleanupRenderBuffers", "UpdateInput",
            "PlatformEvents", "FixedBehaviours", "Behaviours", "LateBehaviours", "CustomRenderTextures",
            "UpdateRenderers", "WebSendMessages", "RenderFrame", "BatchModeFrame", "PresentAfterDraw",
            "ClearImmediate", "UpdateResolution", "InputEndFrame", "EndOfFrame", "ClearInputEvents",
            "ShaderErrors", "ResetInputAxes", "MemoryMaintenance", "ProfilerEndFrame"};
        return names[int(service)];
    }
    void RecordCoreService(PlayerLoopService service)
    {
        s_CoreEvents.push_back(ServiceName(service));
        // The change falls between the pre-update sample and the end of the frame. The first frame
        // thus samples "not focused" and ends focused, which is the case in which the axes are
        // reset.
        if (service == PlayerLoopService::UpdateAllRenderers)
            s_TextFieldInput = true;  // a text field took focus during the frame
    }
    void RecordCoreManaged(PlayerLoopManagedCall call)
    {
        const char* const names[] = {"OnBeforeRender", "ExecuteTasks", "SendMouseEvents"};
        s_CoreEvents.push_back(names[int(call)]);
    }
    void RecordCoreDelayed(int mask) { s_CoreEvents.push_back("delayed" + std::to_string(mask)); }
    void RecordCoreNetwork(int slot) { s_CoreEvents.push_back("network" + std::to_string(slot)); }
    bool TextFieldDouble() { return s_TextFieldInput; }
    bool MouseEventsUsed() { return true; }
    template<int N>
    void RecordCoreHook()
    {
        s_CoreEvents.push_back("hook" + std::to_string(N));
    }
}

// Runs the real steps with a double behind every service, managed call and hook, and compares one
// whole frame event by event. Order is the point here, so the comparison is between vectors.
TEST_F(PlayerLoopTest, TheCoreStepsCallTheirServicesAndHooksInFrameOrder)
{
    FillServiceTable(services, &RecordCoreService);
    services.invokeManaged = &RecordCoreManaged;
    services.runDelayedCalls = &RecordCoreDelayed;
    services.networkUpdate = &RecordCoreNetwork;
    services.getTextFieldInput = &TextFieldDouble;
    services.usesMouseEvents = &MouseEventsUsed;
    InstallPlayerLoopServices(services);
    PlayerLoopCallbacks& callbacks = GetPlayerLoopCallbacks();
    callbacks.beforeCanvasUpdate = &RecordCoreHook<231>;
    callbacks.afterCanvasUpdate = &RecordCoreHook<232>;
    callbacks.afterEmitCanvasGeometry = &RecordCoreHook<233>;
    callbacks.emitCanvasGeometry = &RecordCoreHook<234>;
    callbacks.xrFrameStarted = &RecordCoreHook<237>;
    callbacks.xrFrameComplete = &RecordCoreHook<238>;
    callbacks.xrFramePostPresent = &RecordCoreHook<239>;
    callbacks.cleanupTextCaches = &RecordCoreHook<243>;
    const bool batchMode = IsBatchmode();
    SetBatchmode(false);
    s_CoreEvents.clear();
    s_TextFieldInput = false;

    PlayerLoop();
    // Every service in the name table appears exactly once except BatchModeFrame, as batch mode is
    // off. The number after "delayed" is the mask the step passed: 4 before the platform events, 1
    // in the fixed step, 2 after both the behaviours and OnBeforeRender, and 32 after the render.
    const std::vector<std::string> expected = {
        "AdvanceRendererFrame", "PrepareCameras", "AsyncUpload", "MainThreadJobs", "ManagedCalls", "ProcessMouse", "PresentBeforeUpdate", "ResetFrameStats",
        "Preloading", "NotifyInvisible", "CleanupRenderBuffers", "hook243", "UpdateInput", "delayed4",
        "PlatformEvents",
        // the first fixed step after the reset
        "FixedBehaviours", "delayed1", "ExecuteTasks",
        "SendMouseEvents", "Behaviours", "delayed2", "network13", "network14", "LateBehaviours", "hook237",
        "OnBeforeRender", "delayed2", "hook231", "hook232", "CustomRenderTextures", "UpdateRenderers",
        "WebSendMessages", "hook234", "hook233", "RenderFrame", "delayed32", "hook238", "PresentAfterDraw",
        "ClearImmediate", "hook239", "UpdateResolution", "InputEndFrame", "EndOfFrame", "ClearInputEvents",
        "ShaderErrors", "ResetInputAxes", "MemoryMaintenance", "ProfilerEndFrame"};
    EXPECT_EQ(s_CoreEvents, expected);
    EXPECT_EQ(time->GetFrameCount(), 1) << "the first step advanced the time manager";

    // The text field was already focused at PreUpdate: the axes stay.
    s_CoreEvents.clear();
    PlayerLoop();
    EXPECT_EQ(std::count(s_CoreEvents.begin(), s_CoreEvents.end(), "ResetInputAxes"), 0);
    SetBatchmode(batchMode);
}

namespace
{
    void ThrowingLoopStep() { throw std::runtime_error("step failed"); }
}

TEST_F(PlayerLoopTest, AStepThatThrowsLeavesTheLoopRunnableAgain)
{
    InstallRecorders();
    GetPlayerLoopCallbacks().steps[61] = &ThrowingLoopStep;
    EXPECT_THROW(PlayerLoop(), std::runtime_error);
    GetPlayerLoopCallbacks().steps[61] = nullptr;
    // The failed frame already recorded the steps before entry 61; they must not count towards the
    // next frame.
    RecordedSteps().clear();
    PlayerLoopLogRecorder log;
    PlayerLoop();
    EXPECT_EQ(log.Count("called recursively"), 0u);
    // All entries but the emptied one ran, so the guard against recursive runs was released
    // although the exception left the frame halfway.
    EXPECT_EQ(RecordedSteps().size(), size_t(kPlayerLoopStepCount - 1));
}

namespace
{
    int s_OwnerRuns = 0;
    void OwnerStep() { ++s_OwnerRuns; }
    void OtherOwnerStep() {}
}

TEST_F(PlayerLoopTest, EachServiceHasOneOwnerAndASecondIsRefusedByName)
{
    PlayerLoopServices table;
    // Sets up the owner that all cases below run into; without it their refusals would mean
    // nothing.
    ASSERT_TRUE(RegisterPlayerLoopService(table, PlayerLoopService::RenderFrame, "VeltoFirst", &OwnerStep));

    struct Case
    {
        const char* what;
        const char* owner;
        void (*run)();
        bool accepted;
    };
    const Case cases[] = {
        {"the same owner and function again (an installer run twice)", "VeltoFirst", &OwnerStep, true},
        {"another library", "VeltoSecond", &OwnerStep, false},
        {"the same library with another function", "VeltoFirst", &OtherOwnerStep, false},
        {"no function", "VeltoSecond", nullptr, false},
    };
    for (const Case& c : cases)
    {
        PlayerLoopLogRecorder log;
        EXPECT_EQ(RegisterPlayerLoopService(table, PlayerLoopService::RenderFrame, c.owner, c.run), c.accepted) << c.what;
        // The case without a function is refused as well, but the message about a second owner is
        // expected only when there was a function to register.
        if (!c.accepted && c.run != nullptr)
        {
            EXPECT_EQ(log.Count(std::string("The player-loop service \"RenderFrame\" is owned by VeltoFirst; ") + c.owner +
                                " cannot own it too"),
                      1u)
                << c.what;
        }
        // Checked after accepted and refused calls alike: the entry keeps its first owner and
        // function either way.
        EXPECT_STREQ(table.steps[int(PlayerLoopService::RenderFrame)].owner, "VeltoFirst") << c.what;
        EXPECT_EQ(table.steps[int(PlayerLoopService::RenderFrame)].run, &OwnerStep) << c.what;
    }

    // The installed table lists every service in order, with its owner or none.
    InstallPlayerLoopServices(table);
    const std::vector<PlayerLoopServiceOwner> owners = ListPlayerLoopServices();
    ASSERT_EQ(owners.size(), size_t(kPlayerLoopServiceCount));
    for (int i = 0; i < kPlayerLoopServiceCount; ++i)
    {
        EXPECT_EQ(owners[i].service, PlayerLoopService(i));
        EXPECT_STREQ(owners[i].name, GetPlayerLoopServiceName(PlayerLoopService(i)));
        if (PlayerLoopService(i) == PlayerLoopService::RenderFrame)
            EXPECT_STREQ(owners[i].owner, "VeltoFirst");
        else
            EXPECT_EQ(owners[i].owner, nullptr) << owners[i].name;
    }
    EXPECT_STREQ(GetPlayerLoopServiceName(PlayerLoopService::ExecuteMainThreadJobs), "ExecuteMainThreadJobs");

    // The frame runs the owner's function at its step.
    s_OwnerRuns = 0;
    const bool batchMode = IsBatchmode();
    // RenderFrame is called only outside batch mode, so the mode is fixed for this frame whatever
    // the test process was started with.
    SetBatchmode(false);
    PlayerLoop();
    SetBatchmode(batchMode);
    EXPECT_EQ(s_OwnerRuns, 1);
}

namespace
{
    std::vector<PlayerLoopService> s_StepServices;
    void RecordStepService(PlayerLoopService service) { s_StepServices.push_back(service); }
    bool s_StepTextField = false;
    bool StepTextField() { return s_StepTextField; }
}

// The services each core step declares are the ones it calls: the list the start-up check and the
// diagnostics read cannot drift from the steps.
TEST_F(PlayerLoopTest, EachCoreStepDeclaresTheServicesItCalls)
{
    FillServiceTable(services, &RecordStepService);
    services.getTextFieldInput = &StepTextField;
    InstallPlayerLoopServices(services);
    const bool batchMode = IsBatchmode();
    SetBatchmode(false);
    s_StepTextField = false;
    PlayerLoop();  // samples the world as playing and the text field as not focused at PreUpdate
    ASSERT_TRUE(IsWorldPlayingThisFrame());
    // Focused now but sampled as not focused, so the step that resets the input axes has a reason
    // to call its service when run on its own below.
    s_StepTextField = true;

    int stepsWithServices = 0;
    for (int step = 0; step < kPlayerLoopStepCount; ++step)
    {
        PlayerLoopService declared[2];
        const int count = GetPlayerLoopStepServices(step, declared);
        // Counts steps that declare something. Without the check after the loop, a table that
        // declared nothing, with steps that called nothing, would pass.
        stepsWithServices += count > 0;
        PlayerLoopFunction function = GetPlayerLoopCallbacks().steps[step];
        // Running entry 54 would sample the field as focused, and the later step would then leave
        // the axes alone and not call the service it declares.
        if (function == nullptr || step == 54)  // 54 samples the text field again
            continue;
        // Batch mode decides whether a frame calls RenderFrame or BatchModeFrame, so it is set
        // anew before each step: on for entry 98, off for all others.
        SetBatchmode(step == 98);
        s_StepServices.clear();
        // Called directly, not through the loop, so steps of the fixed phase run here whether or
        // not a fixed step is due.
        function();
        EXPECT_EQ(s_StepServices, std::vector<PlayerLoopService>(declared, declared + count)) << GetPlayerLoopStepName(step);
    }
    EXPECT_GT(stepsWithServices, 0);
    SetBatchmode(batchMode);
}

namespace
{
    int s_WorkerCallbacks = 0;
    void CountWorkerCallback(void*) { ++s_WorkerCallbacks; }
}

// What the layer serves itself: the background worker's main-thread callbacks, the preload
// manager's update (the player's scene-load test runs it) and the memory manager's frame
// maintenance with its leak warning.
TEST_F(PlayerLoopTest, TheLayerOwnsTheMainThreadJobsPreloadingAndMemoryMaintenanceSteps)
{
    // An empty record drops the fixture's doubles, so the owners found below can only come from
    // the layer.
    InstallPlayerLoopServices(PlayerLoopServices());
    InstallPlayerLoopLayer();
    InstallPlayerLoopLayer();  // a second wiring keeps the same owners, without an error
    const PlayerLoopServices& installed = GetPlayerLoopServices();
    for (PlayerLoopService service : {PlayerLoopService::ExecuteMainThreadJobs, PlayerLoopService::UpdatePreloading,
                                      PlayerLoopService::MemoryFrameMaintenance})
        EXPECT_STREQ(installed.steps[int(service)].owner, "VeltoPlayerLoop") << GetPlayerLoopServiceName(service);

    CreateBackgroundWorker(kMemThread);
    s_WorkerCallbacks = 0;
    GetBackgroundWorker()->QueueMainThreadCallback(&CountWorkerCallback, nullptr);
    GetBackgroundWorker()->QueueMainThreadCallback(&CountWorkerCallback, nullptr);
    GetPlayerLoopCallbacks().steps[11]();
    // One run of the step empties the queue; it does not take a single callback per frame.
    EXPECT_EQ(s_WorkerCallbacks, 2);
    DestroyBackgroundWorker();
    GetPlayerLoopCallbacks().steps[11]();  // without a worker the step does nothing

    // Held across all four maintenance runs so that it grows old enough for the warning, which
    // must be printed once and not again on each run. It is freed only after the recorder is gone.
    void* job = VELTO_MALLOC(kMemTempJobAlloc, 64);
    {
        PlayerLoopLogRecorder log;
        for (int frame = 0; frame < 4; ++frame)
            GetPlayerLoopCallbacks().steps[112]();
        EXPECT_EQ(log.Count("Internal: JobTempAlloc has allocations that are more than 4 frames old"), 1u);
    }
    VELTO_FREE(kMemTempJobAlloc, job);
}
