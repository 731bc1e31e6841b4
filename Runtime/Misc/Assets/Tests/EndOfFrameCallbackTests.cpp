#include <string>
#include <vector>

#include "Runtime/Misc/Assets/AssetsLayer.h"
#include "Runtime/Misc/Assets/EndOfFrameCallbacks.h"
#include "Runtime/Misc/Assets/Tests/AssetsTestSupport.h"

namespace
{
    std::vector<std::string>& EndOfFrameLog()
    {
        static std::vector<std::string> log;
        return log;
    }

    // Notes its name when it runs, then frees itself as the queue expects.
    class NotingCallback final : public EndOfFrameCallback
    {
    public:
        explicit NotingCallback(const char* name) : m_Name(name) {}
        void Run() override
        {
            EndOfFrameLog().push_back(m_Name);
            VELTO_DELETE(this, kMemDefault);
        }

    private:
        std::string m_Name;
    };

    void QueueNoting(const char* name, bool nextFrame)
    {
        QueueEndOfFrameCallback(VELTO_NEW(NotingCallback, kMemDefault, name), nextFrame);
    }

    struct CountedResource
    {
        ~CountedResource() { ++destroyed; }
        static int destroyed;
    };
    int CountedResource::destroyed = 0;

    int s_InputEndFrameRuns = 0;
    void InputEndFrameDouble() { ++s_InputEndFrameRuns; }

    class EndOfFrameTest : public AssetsTest
    {
    protected:
        void SetUp() override
        {
            AssetsTest::SetUp();
            RunEndOfFrameCallbacks();  // both queues empty, whatever frame parity came before
            RunEndOfFrameCallbacks();
            EndOfFrameLog().clear();
        }
    };
}

TEST_F(EndOfFrameTest, CallbacksRunAtTheEndOfTheFrameTheirFlagNamesInQueueOrder)
{
    // Frame N: two for the next frame's end, one for this frame's end.
    QueueNoting("next-1", true);
    QueueNoting("now", false);
    QueueNoting("next-2", true);
    RunEndOfFrameCallbacks();
    EXPECT_EQ(EndOfFrameLog(), (std::vector<std::string>{"now"}));

    // Frame N + 1: the two queued for it, in queue order; one queued during it for its own end too.
    QueueNoting("late", false);
    RunEndOfFrameCallbacks();
    EXPECT_EQ(EndOfFrameLog(), (std::vector<std::string>{"now", "next-1", "next-2", "late"}));

    // A frame with nothing queued only swaps the queues: the next one runs nothing either.
    RunEndOfFrameCallbacks();
    QueueNoting("after-empty", true);
    RunEndOfFrameCallbacks();
    EXPECT_EQ(EndOfFrameLog().size(), 4u);
    RunEndOfFrameCallbacks();
    EXPECT_EQ(EndOfFrameLog().back(), "after-empty");
}

TEST_F(EndOfFrameTest, CleanupRunsWhatIsPendingInBothQueues)
{
    QueueNoting("this-frame", false);
    QueueNoting("next-frame", true);
    CleanupEndOfFrameCallbacks();
    EXPECT_EQ(EndOfFrameLog(), (std::vector<std::string>{"this-frame", "next-frame"}));
    CleanupEndOfFrameCallbacks();  // nothing left: a second clean-up does nothing
    InitializeEndOfFrameCallbacks();
    QueueNoting("again", false);
    RunEndOfFrameCallbacks();
    EXPECT_EQ(EndOfFrameLog().back(), "again");
}

TEST_F(EndOfFrameTest, DelayedDeletorFreesItsObjectAtTheEndOfTheNextFrame)
{
    CountedResource::destroyed = 0;
    QueueEndOfFrameCallback(VELTO_NEW(DelayedDeletor<CountedResource>, kMemGfxDevice, VELTO_NEW(CountedResource, kMemGfxDevice), kMemGfxDevice),
                            true);
    RunEndOfFrameCallbacks();
    EXPECT_EQ(CountedResource::destroyed, 0);
    RunEndOfFrameCallbacks();
    EXPECT_EQ(CountedResource::destroyed, 1);
}

TEST_F(EndOfFrameTest, ThePlayerLoopStepRunsTheQueueAndLeavesOtherServices)
{
    PlayerLoopServices loop = GetPlayerLoopServices();
    loop.steps[int(PlayerLoopService::InputEndFrame)] = {"test double", &InputEndFrameDouble};
    InstallPlayerLoopServices(loop);
    s_InputEndFrameRuns = 0;
    InstallAssetsLayer();
    InstallAssetsLayer();  // wiring twice keeps the one owner

    QueueNoting("step", false);
    const PlayerLoopServices& services = GetPlayerLoopServices();
    EXPECT_STREQ(services.steps[int(PlayerLoopService::EndOfFrameCallbacks)].owner, "VeltoAssets");
    services.steps[int(PlayerLoopService::EndOfFrameCallbacks)].run();
    services.steps[int(PlayerLoopService::InputEndFrame)].run();
    EXPECT_EQ(EndOfFrameLog(), (std::vector<std::string>{"step"}));
    EXPECT_EQ(s_InputEndFrameRuns, 1);
}
