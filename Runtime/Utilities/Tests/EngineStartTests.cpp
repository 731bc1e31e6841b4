#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Utilities/EngineStart.h"
#include "Runtime/Utilities/Tests/LogMessageCapture.h"

namespace
{
    // Steps standing in for the player's: each start and stop is recorded; the graphics device's step
    // is left out, as in a process that does not link it.
    std::vector<std::string> g_Record;
    bool g_PlayerDataFails = false;

    std::string Folder(const EngineStartOptions& options) { return options.bundleFolder != nullptr ? options.bundleFolder : "-"; }
    bool StartRuntime(const EngineStartOptions&)
    {
        g_Record.push_back("start runtime");
        return true;
    }
    bool StartEngineClasses(const EngineStartOptions&)
    {
        g_Record.push_back("start engine");
        return true;
    }
    bool StartScripting(const EngineStartOptions& options)
    {
        g_Record.push_back("start scripting " + Folder(options));
        return true;
    }
    bool StartPlayerData(const EngineStartOptions& options)
    {
        g_Record.push_back("start player data " + Folder(options));
        return !g_PlayerDataFails;
    }
    bool StartPlayerGraphics(const EngineStartOptions&)
    {
        g_Record.push_back("start player graphics");
        return true;
    }
    void StopRuntime() { g_Record.push_back("stop runtime"); }
    // The engine's stop, shared by the steps that start the engine (the engine and the player data).
    void StopEngineShared() { g_Record.push_back("stop engine"); }

    EngineStartStepRegistration s_Runtime({EngineStartStep::kRuntime, &StartRuntime, &StopRuntime});
    EngineStartStepRegistration s_Engine({EngineStartStep::kEngine, &StartEngineClasses, &StopEngineShared});
    EngineStartStepRegistration s_Scripting({EngineStartStep::kScriptingRuntime, &StartScripting, nullptr});
    EngineStartStepRegistration s_PlayerData({EngineStartStep::kPlayerData, &StartPlayerData, &StopEngineShared});
    EngineStartStepRegistration s_PlayerGraphics({EngineStartStep::kPlayerGraphics, &StartPlayerGraphics, nullptr});

    EngineStartOptions Bundle(const char* folder)
    {
        EngineStartOptions options;
        options.bundleFolder = folder;
        return options;
    }

    // Each test begins with the core started, as the harness main leaves it, and leaves it so.
    class EngineStartTest : public ::testing::Test
    {
    protected:
        void SetUp() override { g_Record.clear(); }
        void TearDown() override
        {
            StopEngine();
            g_PlayerDataFails = false;
            ASSERT_TRUE(StartEngine(EngineStartProfile::kCore));
        }
    };
}

// A larger profile goes on from the steps already started; the player's profiles take the managed
// runtime and the player data in place of the engine step; the stop runs the started steps' stops
// last started first, a stop shared by two steps once.
TEST_F(EngineStartTest, ProfilesRunTheirMissingStepsInOrderAndTheStopUndoesThemLastFirst)
{
    EXPECT_TRUE(IsEngineStartStepStarted(EngineStartStep::kCore));
    ASSERT_TRUE(StartEngine(EngineStartProfile::kEngine));
    EXPECT_EQ((std::vector<std::string>{"start runtime", "start engine"}), g_Record);
    ASSERT_TRUE(StartEngine(EngineStartProfile::kRuntime));
    ASSERT_TRUE(StartEngine(EngineStartProfile::kPlayerNoGraphics, Bundle("/bundle")));
    EXPECT_EQ((std::vector<std::string>{"start runtime", "start engine", "start scripting /bundle", "start player data /bundle"}), g_Record);
    EXPECT_TRUE(IsEngineStartStepStarted(EngineStartStep::kPlayerData));

    g_Record.clear();
    StopEngine();
    EXPECT_EQ((std::vector<std::string>{"stop engine", "stop runtime"}), g_Record);
    for (int step = 0; step < int(EngineStartStep::kCount); ++step)
        EXPECT_FALSE(IsEngineStartStepStarted(EngineStartStep(step))) << GetEngineStartStepName(EngineStartStep(step));
    StopEngine();  // nothing left to stop
    EXPECT_EQ(2u, g_Record.size());

    // After the stop the sequence starts from the beginning again.
    g_Record.clear();
    ASSERT_TRUE(StartEngine(EngineStartProfile::kPlayerNoGraphics, Bundle("/again")));
    EXPECT_EQ((std::vector<std::string>{"start runtime", "start scripting /again", "start player data /again"}), g_Record);
}

// A step that fails, or that this process does not link, ends the start there and is named; the
// steps before it stay started, and the next start goes on from the failed step.
TEST_F(EngineStartTest, AFailedOrMissingStepEndsTheStartNamingIt)
{
    g_PlayerDataFails = true;
    EngineStartStep failed = EngineStartStep::kCount;
    EXPECT_FALSE(StartEngine(EngineStartProfile::kPlayer, Bundle("/bundle"), &failed));
    EXPECT_EQ(EngineStartStep::kPlayerData, failed);
    EXPECT_TRUE(IsEngineStartStepStarted(EngineStartStep::kScriptingRuntime));
    EXPECT_FALSE(IsEngineStartStepStarted(EngineStartStep::kPlayerData));

    g_PlayerDataFails = false;
    g_Record.clear();
    LogMessageCapture log;
    EXPECT_FALSE(StartEngine(EngineStartProfile::kPlayer, Bundle("/bundle"), &failed));
    EXPECT_EQ(EngineStartStep::kGraphicsDevice, failed);
    EXPECT_EQ((std::vector<std::string>{"start player data /bundle"}), g_Record);
    ASSERT_EQ(1u, log.messages.size());
    EXPECT_EQ("The engine cannot start: its step \"graphics device\" is not linked into this process", log.messages[0]);
    EXPECT_FALSE(IsEngineStartStepStarted(EngineStartStep::kPlayerGraphics));

    // The profiles without the missing step still start, and a stop undoes what did start.
    EXPECT_TRUE(StartEngine(EngineStartProfile::kPlayerNoGraphics, Bundle("/bundle")));
    g_Record.clear();
    StopEngine();
    EXPECT_EQ((std::vector<std::string>{"stop engine", "stop runtime"}), g_Record);
}

// A step has one registration in a process; the core step is the sequence's own.
TEST_F(EngineStartTest, ASecondRegistrationOfAStepAndOneOfTheCoreAreRefused)
{
    LogMessageCapture log;
    EngineStartStepRegistration second({EngineStartStep::kRuntime, &StartEngineClasses, nullptr});
    EngineStartStepRegistration core({EngineStartStep::kCore, &StartRuntime, nullptr});
    ASSERT_EQ(2u, log.messages.size());
    EXPECT_NE(std::string::npos, log.messages[0].find("\"runtime\" is registered twice")) << log.messages[0];
    EXPECT_NE(std::string::npos, log.messages[1].find("cannot be registered")) << log.messages[1];
    ASSERT_TRUE(StartEngine(EngineStartProfile::kRuntime));
    EXPECT_EQ((std::vector<std::string>{"start runtime"}), g_Record);
}
