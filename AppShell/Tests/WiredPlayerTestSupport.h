#pragma once
// The player started in the test's own process as main starts it: the shell's set-up, the runtime's
// start with the boot configuration, the game's scripts, the controller's launch and deferred start
// on a bundle, then one frame. No test doubles are installed. The engine starts once per process, so
// a process holds one such player: the files of several players share a test executable, and ctest
// runs each one's tests in a process of their own (--gtest_filter), where only that player starts.
// A player serves its tests in one of two ways that both hold when the run repeats them: one player
// for all the tests of its files and every repetition (WiredPlayerEnvironment below), or one player
// made inside a test's body, which runs that body in a fresh process (RunInFreshProcess).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "AppShell/VeltoAppController.h"
#include "AppShell/VeltoShellInit.h"
#include "GameScripts/Sample/SampleScript.h"
#include "PlatformDependent/rAziduZarezo/VeltoEngineEntry.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Objects/GameObject.h"

class WiredPlayer
{
public:
    // With window options asking for a window, the player opens one at launch as main does.
    explicit WiredPlayer(const std::string& bundle, const ShellWindowOptions& window = ShellWindowOptions())
        : m_Bundle(PrepareProcess(bundle)), m_Controller(m_Bundle, 0), m_Application(m_Controller, window), m_Window(window)
    {
        m_Controller.SetApplication(&m_Application);
    }

    // Launches and activates the player, then fires its display link once.
    [[nodiscard]] ::testing::AssertionResult LaunchAndRunOneFrame()
    {
        if (m_Window.openWindow && !m_Application.OpenWindow())
            return ::testing::AssertionFailure() << "no window could be opened";
        m_Controller.DidFinishLaunching();
        m_Application.PostEvent(kShellEventBecomeActive);
        if (!m_Application.ProcessPending())
            return ::testing::AssertionFailure() << "the shell's pending events were not processed";
        if (!m_Controller.Flags().appReady)
            return ::testing::AssertionFailure() << "the player did not become ready";
        if (m_Controller.DisplayLink() == nullptr)
            return ::testing::AssertionFailure() << "the player has no display link";
        m_Controller.DisplayLink()->Fire();
        return ::testing::AssertionSuccess();
    }

    // Takes the terminate path, as closing the window does; true once the shell stopped.
    [[nodiscard]] bool Terminate()
    {
        m_Application.PostEvent(kShellEventTerminate);
        const bool stopped = !m_Application.ProcessPending();
        m_Application.CloseWindow();
        return stopped;
    }

    VeltoAppController& Controller() { return m_Controller; }
    ShellApplication& Application() { return m_Application; }

private:
    static std::string PrepareProcess(const std::string& bundle)
    {
        // The engine keeps the command line for the life of the process.
        static const char* const arguments[] = {"velto-player"};
        VeltoInitShell("velto-player");
        VeltoInitRuntime(bundle.c_str(), 1, arguments);
        RegisterSampleScripts();
        return bundle;
    }

    std::string m_Bundle;
    VeltoAppController m_Controller;
    ShellApplication m_Application;
    ShellWindowOptions m_Window;
};

// The name of a source file without its folders.
inline std::string TestFileName(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

// Whether this run selected a test of one of the files (named without their folders): a player
// serving those files starts only then.
inline bool RunSelectsTestsOf(const std::vector<std::string>& files)
{
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    for (int i = 0; i < unit.total_test_suite_count(); ++i)
    {
        const ::testing::TestSuite& suite = *unit.GetTestSuite(i);
        for (int j = 0; j < suite.total_test_count(); ++j)
        {
            const ::testing::TestInfo& test = *suite.GetTestInfo(j);
            if (test.should_run() && std::find(files.begin(), files.end(), TestFileName(test.file())) != files.end())
                return true;
        }
    }
    return false;
}

// What a file's tests need around its player's start: the step before the engine starts (scripts
// to register) and the one after the player's first frame (objects for the tests in its scene).
struct WiredPlayerSteps
{
    std::function<void()> beforeStart;
    std::function<void()> afterLaunch;
};

// One player on the bundle for the tests of the files it serves (by default the file that adds it),
// launched before the first test and terminated after the last when the run selected any of them;
// `player` points at it meanwhile. A repeated run (--gtest_repeat) sets it up once for all its
// repetitions, so the tests find the same player each time.
class WiredPlayerEnvironment : public ::testing::Environment
{
public:
    WiredPlayerEnvironment(std::string bundle, WiredPlayer*& player, std::vector<std::string> files = {TestFileName(__builtin_FILE())})
        : WiredPlayerEnvironment(std::move(bundle), player, WiredPlayerSteps(), std::move(files))
    {
    }
    WiredPlayerEnvironment(std::string bundle, WiredPlayer*& player, WiredPlayerSteps steps,
                           std::vector<std::string> files = {TestFileName(__builtin_FILE())})
        : m_Bundle(std::move(bundle)), m_Player(player), m_Steps(std::move(steps)), m_Files(std::move(files))
    {
    }
    void SetUp() override
    {
        if (!RunSelectsTestsOf(m_Files))
            return;
        if (m_Steps.beforeStart)
            m_Steps.beforeStart();
        m_Player = new WiredPlayer(m_Bundle);
        ASSERT_TRUE(m_Player->LaunchAndRunOneFrame());
        if (m_Steps.afterLaunch)
            m_Steps.afterLaunch();
    }
    void TearDown() override
    {
        if (m_Player == nullptr)
            return;
        EXPECT_TRUE(m_Player->Terminate());
        delete m_Player;
        m_Player = nullptr;
    }

private:
    std::string m_Bundle;
    WiredPlayer*& m_Player;
    WiredPlayerSteps m_Steps;
    std::vector<std::string> m_Files;
};

// The loaded object of that type and name, or null.
inline Object* FindLoadedObjectByName(const TypeRecord* type, const char* name)
{
    std::vector<Object*> objects;
    Object::CollectObjectsOfType(type, objects, false);
    for (Object* object : objects)
        if (std::strcmp(object->GetName(), name) == 0)
            return object;
    return nullptr;
}

// The loaded game object of that name, or null.
inline GameObject* FindGameObjectByName(const char* name)
{
    return static_cast<GameObject*>(FindLoadedObjectByName(TYPEOF(GameObject), name));
}

// The sample's texture, loaded with its scene, or null.
inline Texture2D* FindSampleTexture()
{
    return static_cast<Texture2D*>(FindLoadedObjectByName(TYPEOF(Texture2D), "SampleTexture"));
}
