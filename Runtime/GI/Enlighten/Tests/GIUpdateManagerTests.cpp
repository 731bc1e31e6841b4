// The GI frame step's rules on a recording double of the runtime manager and its kit: which gates
// end a frame (realtime GI off, no kit, suspended, busy) and what still runs before each, the
// postponement while re-rendering makes progress, the publication calls, and the albedo applies
// with their budget and failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GI/Enlighten/GIUpdateManager.h"
#include "Runtime/GI/Enlighten/Tests/GITestSupport.h"

namespace
{
    // Answers what the test set and records every call by name.
    class GIRecordingSteps : public GIFrameSteps
    {
    public:
        bool enabled = true, hasKit = true, needsRebuild = false, suspended = false, busy = false;
        int32_t pending = 0;
        bool rendersEmptied = true, uploaded = false, probesChanged = false;
        std::vector<std::string> calls;

        bool Called(const std::string& name) const
        {
            for (const std::string& call : calls)
                if (call == name)
                    return true;
            return false;
        }

        bool IsRealtimeGIEnabled() override { Note("enabled"); return enabled; }
        bool HasKit() override { Note("hasKit"); return hasKit; }
        bool NeedsRebuild() override { Note("needsRebuild"); return needsRebuild; }
        void Rebuild() override { Note("rebuild"); }
        bool IsSuspended() override { Note("suspended"); return suspended; }
        bool IsKitBusy() override { Note("busy"); return busy; }
        int32_t GetPendingMaterialRenderCount() override { Note("pending"); return pending; }
        bool ProcessMaterialRenders(int budget) override { Note("render " + std::to_string(budget)); return rendersEmptied; }
        void UpdateEnvironment() override { Note("environment"); }
        void UpdateLights() override { Note("lights"); }
        void PushSolverParameters() override { Note("parameters"); }
        void ApplyAlbedos() override { Note("albedo"); }
        void UpdateKit() override { Note("update"); }
        bool UploadTextures() override { Note("upload"); return uploaded; }
        bool ReadProbeOutputs() override { Note("probes"); return probesChanged; }
        void ReleaseUnusedAtlases() override { Note("release"); }
        void NotifyOptionalGIListener() override { Note("notify"); }
        void RaiseLightProbesChanged() override { Note("probesChanged"); }

    private:
        void Note(const std::string& name) { calls.push_back(name); }
    };

    std::string GIJoinCalls(const std::vector<std::string>& calls)
    {
        std::string text;
        for (const std::string& call : calls)
            text += (text.empty() ? "" : " ") + call;
        return text;
    }

    // A pending albedo list of named entries: those named "bad" fail; every apply advances the
    // clock by the given step.
    class GIListApplier : public GIAlbedoApplier
    {
    public:
        std::vector<std::string> pending;
        std::vector<std::string> applied;
        int64_t now = 0;
        int64_t stepNanoseconds = 1000;

        size_t GetPendingCount() override { return pending.size(); }
        bool Apply(size_t index) override
        {
            now += stepNanoseconds;
            if (pending[index] == "bad")
                return false;
            applied.push_back(pending[index]);
            return true;
        }
        void Erase(size_t index) override { pending.erase(pending.begin() + long(index)); }
        int64_t GetNanoseconds() override { return now; }
    };
}

TEST(GIFrameUpdateTest, EachGateEndsTheFrameWithWhatRanBeforeIt)
{
    struct Case
    {
        const char* name;
        bool enabled, hasKit, needsRebuild, suspended, busy;
        const char* calls;
    };
    const char* const kFullFrame = "enabled hasKit needsRebuild suspended busy pending render 8 environment lights parameters albedo update upload probes release";
    const Case cases[] = {
        {"realtime GI off", false, true, true, false, false, "enabled"},
        {"no kit", true, false, true, false, false, "enabled hasKit"},
        // Suspended: the rebuild still happens, the busy test does not.
        {"suspended", true, true, true, true, false, "enabled hasKit needsRebuild rebuild suspended"},
        // Busy: nothing after the busy test, no re-rendering, applies or uploads.
        {"busy", true, true, false, false, true, "enabled hasKit needsRebuild suspended busy"},
        {"busy after a rebuild", true, true, true, false, true, "enabled hasKit needsRebuild rebuild suspended busy"},
        {"a full frame", true, true, false, false, false, kFullFrame},
    };
    for (const Case& c : cases)
    {
        GIRecordingSteps steps;
        steps.enabled = c.enabled;
        steps.hasKit = c.hasKit;
        steps.needsRebuild = c.needsRebuild;
        steps.suspended = c.suspended;
        steps.busy = c.busy;
        GIFrameUpdateState state;
        RunEnlightenFrameUpdate(steps, state);
        EXPECT_EQ(c.calls, GIJoinCalls(steps.calls)) << c.name;
    }
}

TEST(GIFrameUpdateTest, ASteadyBacklogFeedsTheKitEveryFifthFrame)
{
    GIRecordingSteps steps;
    steps.rendersEmptied = false;
    steps.pending = 10;
    GIFrameUpdateState state;
    std::vector<int> updatedFrames;
    for (int frame = 1; frame <= 15; ++frame)
    {
        steps.calls.clear();
        RunEnlightenFrameUpdate(steps, state);
        if (steps.Called("update"))
            updatedFrames.push_back(frame);
        // A postponed frame stops right after the re-rendering.
        if (!steps.Called("update"))
            EXPECT_EQ("render 8", steps.calls.back()) << "frame " << frame;
    }
    EXPECT_EQ((std::vector<int>{5, 10, 15}), updatedFrames);
}

TEST(GIFrameUpdateTest, AShrinkingBacklogKeepsTheKitWaitingAndAnEmptiedOneFeedsItAtOnce)
{
    GIRecordingSteps steps;
    steps.rendersEmptied = false;
    GIFrameUpdateState state;
    // The backlog shrinks every frame: re-rendering makes progress, so the kit waits even past
    // five frames.
    for (int frame = 0; frame < 8; ++frame)
    {
        steps.pending = 100 - frame;
        steps.calls.clear();
        RunEnlightenFrameUpdate(steps, state);
        EXPECT_FALSE(steps.Called("update")) << "frame " << frame;
    }
    // It stalls: the counter is already past five, so this frame feeds the kit and restarts it.
    steps.calls.clear();
    RunEnlightenFrameUpdate(steps, state);
    EXPECT_TRUE(steps.Called("update"));
    EXPECT_EQ(0, state.postponements);
    // Emptied within the budget: fed every frame.
    steps.rendersEmptied = true;
    steps.pending = 3;
    for (int frame = 0; frame < 3; ++frame)
    {
        steps.calls.clear();
        RunEnlightenFrameUpdate(steps, state);
        EXPECT_TRUE(steps.Called("update")) << "frame " << frame;
    }
}

TEST(GIFrameUpdateTest, ChangedOutputsNotifyTheListenerAndChangedProbesRaiseTheEvent)
{
    struct Case
    {
        bool uploaded, probesChanged;
        bool notify, raise;
    };
    const Case cases[] = {{false, false, false, false}, {true, false, true, false}, {false, true, true, true}, {true, true, true, true}};
    for (const Case& c : cases)
    {
        GIRecordingSteps steps;
        steps.uploaded = c.uploaded;
        steps.probesChanged = c.probesChanged;
        GIFrameUpdateState state;
        RunEnlightenFrameUpdate(steps, state);
        EXPECT_EQ(c.notify, steps.Called("notify")) << c.uploaded << c.probesChanged;
        EXPECT_EQ(c.raise, steps.Called("probesChanged")) << c.uploaded << c.probesChanged;
        // Both come after the kit's update and the release of unused atlases.
        if (c.notify)
            EXPECT_EQ("release", steps.calls[steps.calls.size() - (c.raise ? 3 : 2)]);
    }
}

using GIAlbedoApplyTest = GIDataTest;

TEST_F(GIAlbedoApplyTest, AFailedEntryIsKeptAndTheOnesBehindItStillGo)
{
    GIListApplier applier;
    applier.pending = {"a", "bad", "b", "c"};
    EXPECT_TRUE(ApplyPendingAlbedos(applier));
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), applier.applied);
    EXPECT_EQ((std::vector<std::string>{"bad"}), applier.pending);
    EXPECT_EQ(1, LogCount("Failed to issue albedo update."));
    // The next frame tries it again, once.
    EXPECT_TRUE(ApplyPendingAlbedos(applier));
    EXPECT_EQ(2, LogCount("Failed to issue albedo update."));
    EXPECT_EQ(1u, applier.pending.size());
}

TEST_F(GIAlbedoApplyTest, TheBudgetEndsTheFrameAndTheNextGoesOn)
{
    GIListApplier applier;
    applier.pending = {"a", "b", "c", "d", "e"};
    applier.stepNanoseconds = 3000000;  // 3 ms an entry: the third reaches 8 ms
    EXPECT_FALSE(ApplyPendingAlbedos(applier));
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), applier.applied);
    // The rest within the next frame's budget; the last entry spending it still counts as done.
    EXPECT_TRUE(ApplyPendingAlbedos(applier));
    EXPECT_EQ(5u, applier.applied.size());
    EXPECT_TRUE(applier.pending.empty());
    EXPECT_EQ(0, LogCount("Failed to issue albedo update."));

    // Failures keep spending the budget too: a list of failing entries still ends in time.
    applier.pending.assign(10, "bad");
    EXPECT_FALSE(ApplyPendingAlbedos(applier));
    EXPECT_EQ(3, LogCount("Failed to issue albedo update."));
    EXPECT_EQ(10u, applier.pending.size());
}
