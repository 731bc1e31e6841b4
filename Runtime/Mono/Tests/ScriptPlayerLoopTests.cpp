// A scene object with a test script under the real player loop and time manager: its messages arrive
// in the order of the loop's phases, and a coroutine resumes in a later frame.
#include <algorithm>

#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/PlayerLoopServices.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/SceneLoading/LoadingServices.h"

namespace
{
    // The loop reads its time through this variable, so how far each frame advances is set by the
    // test and not by the speed of the machine.
    double g_ScriptLoopClock = 0.0;
    double ScriptLoopClock() { return g_ScriptLoopClock; }
    // What the player's layer wires into the loop's steps: the behaviour managers and delayed calls.
    void RunFixedBehaviours() { GetFixedBehaviourManager().Update(); }
    void RunBehaviours() { GetBehaviourManager().Update(); }
    void RunLateBehaviours() { GetLateBehaviourManager().Update(); }
    void RunDelayedCalls(int modeMask) { GetDelayedCallManager().Update(modeMask); }

    // Puts the real loop on top of the base fixture. The base is set up first, so the saved state
    // is what it left behind, and TearDown undoes this layer before handing over to the base.
    class ScriptPlayerLoopTest : public ScriptComponentTest
    {
    protected:
        void SetUp() override
        {
            ScriptComponentTest::SetUp();
            // These four are copied by value before the install calls below, so TearDown can put
            // back the earlier state whatever those calls replace.
            m_SavedCallbacks = GetPlayerLoopCallbacks();
            m_SavedServices = GetPlayerLoopServices();
            m_SavedObjectServices = GetObjectServices();
            m_SavedLoadingServices = GetLoadingServices();
            // The variable outlives a test, so each one starts again at 10.0 instead of where the
            // frames of the last one ended.
            g_ScriptLoopClock = 10.0;
            // Starts from a default object and not from the saved services: what is not assigned
            // here keeps the defaults of the struct, so nothing carries over from the earlier
            // installation.
            PlayerLoopServices services;
            services.getTimeSinceStartup = &ScriptLoopClock;
            services.steps[int(PlayerLoopService::RunFixedBehaviourUpdate)] = {"test double", &RunFixedBehaviours};
            services.steps[int(PlayerLoopService::RunBehaviourUpdate)] = {"test double", &RunBehaviours};
            services.steps[int(PlayerLoopService::RunLateBehaviourUpdate)] = {"test double", &RunLateBehaviours};
            services.runDelayedCalls = &RunDelayedCalls;
            InstallPlayerLoopServices(services);
            InstallPlayerLoopLayer();
            time = CreateObjectOfType<TimeManager>();
            time->Reset();
            time->AwakeAfterLoad(AwakeFromLoadMode(0));
            time->ResetTime(true);
            SetManagerInSlot(kTimeManagerSlot, time);
        }
        void TearDown() override
        {
            // The slot is emptied before the object is deleted, so that no lookup through it can
            // return a dead time manager.
            SetManagerInSlot(kTimeManagerSlot, nullptr);
            DeleteEngineObject(time);
            GetPlayerLoopCallbacks() = m_SavedCallbacks;
            InstallPlayerLoopServices(m_SavedServices);
            InstallObjectServices(m_SavedObjectServices);
            InstallLoadingServices(m_SavedLoadingServices);
            ReleasePlayerLoopBuffers();
            // Last, because the base removes the managers that the installed steps call into.
            ScriptComponentTest::TearDown();
        }
        void Frame()
        {
            // The clock has to move before the loop runs, or the frame would see no time pass: the
            // first frame of a test is at 10.05, the second at 10.10.
            g_ScriptLoopClock += 0.05;
            PlayerLoop();
        }

        TimeManager* time = nullptr;

    private:
        PlayerLoopCallbacks m_SavedCallbacks;
        PlayerLoopServices m_SavedServices;
        ObjectServices m_SavedObjectServices;
        LoadingServices m_SavedLoadingServices;
    };
}

TEST_F(ScriptPlayerLoopTest, TheLoopDeliversAScriptsMessagesInPhaseOrder)
{
    GameObject* go = NewGameObject("SceneObject");
    MonoBehaviour* behaviour = AddScript(go, classes.lifecycle);
    // Both entries come from adding the script, before a single frame has run; Start has to wait
    // for the loop.
    EXPECT_EQ(Log(), (std::vector<std::string>{"Lifecycle.Awake", "Lifecycle.OnEnable"}));
    Log().clear();
    Frame();
    ASSERT_FALSE(Log().empty());
    EXPECT_EQ(Log().front(), "Lifecycle.Start");
    Log().clear();
    for (int i = 0; i < 3; ++i)
        Frame();
    // Every frame: the fixed steps that were due, then Update, then LateUpdate.
    std::vector<std::string> kinds;
    // Folds runs of equal entries into one, so that two fixed steps in a row followed by Update
    // and LateUpdate give three kinds, however many fixed steps were due.
    for (const std::string& entry : Log())
        if (kinds.empty() || kinds.back() != entry)
            kinds.push_back(entry);
    ASSERT_GE(kinds.size(), 3u);
    // Update and LateUpdate come once a frame, so three frames give exactly three of each. Fixed
    // steps depend on the time that has built up and are not counted.
    EXPECT_EQ(std::count(Log().begin(), Log().end(), "Lifecycle.Update"), 3);
    EXPECT_EQ(std::count(Log().begin(), Log().end(), "Lifecycle.LateUpdate"), 3);
    // Writing the bound as i + 1 keeps the unsigned arithmetic from wrapping on an empty log. It
    // also leaves out the last entry, which the check after the loop covers: the log may not end
    // in an Update without its LateUpdate.
    for (size_t i = 0; i + 1 < Log().size(); ++i)
        if (Log()[i] == "Lifecycle.Update")
        {
            EXPECT_EQ(Log()[i + 1], "Lifecycle.LateUpdate");
        }
    EXPECT_EQ(Log().back(), "Lifecycle.LateUpdate");

    Log().clear();
    behaviour->SetEnabled(false);
    Frame();
    // OnDisable is the whole log, so the frame that followed brought no further message to the
    // disabled script.
    EXPECT_EQ(Log(), (std::vector<std::string>{"Lifecycle.OnDisable"}));
}

TEST_F(ScriptPlayerLoopTest, ACoroutineYieldingNullResumesInTheNextFrame)
{
    MonoBehaviour* behaviour = AddScript(NewGameObject("SceneObject"), classes.coroutines);
    Frame();
    behaviour->StartCoroutineManaged("YieldNull", nullptr);
    // The coroutine runs up to its first yield inside the starting call, before another frame. As
    // this is the only entry, neither adding the script nor the first frame logged anything.
    EXPECT_EQ(Log(), (std::vector<std::string>{"Coroutines.YieldNull:1"}));
    Frame();
    EXPECT_EQ(Log().back(), "Coroutines.YieldNull:2");
    Frame();
    EXPECT_EQ(Log().back(), "Coroutines.YieldNull:3");
    // The base fixture expects the coroutine records to be gone after the test, and a record can
    // wait for the finaliser of its handle, so a collection is run here.
    CollectManagedGarbage();
}
