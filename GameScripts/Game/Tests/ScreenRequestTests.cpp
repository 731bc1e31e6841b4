// The screen open request against a recording screen stack in the game's service record: the stack
// is a script component whose switch routine sets the switching flag for two frames; the first
// request of a frame opens, a request during the switch is dropped with a warning naming the
// screen (or, for a screen that must not be lost, held until the switch ends), and without a stack
// the caller gets a null-reference error.
#include <string>
#include <vector>

#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Game/Core/ScreenRequest.h"
#include "GameScripts/Game/Core/TimeScaler.h"
#include "GameScripts/Game/Tests/GameCoreTestSupport.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;

    // The recording stack: its object, its flag and the screens its routine opened.
    struct RecordingStack
    {
        ve::MonoBehaviour* behaviour = nullptr;
        bool switching = false;
        std::vector<std::string> opened;
    };
    RecordingStack g_RecordingStack;

    std::string ScreenRequestText(managed::String* text)
    {
        char* utf8 = managed::StringToUtf8(text);
        std::string copy(utf8);
        managed::FreeText(utf8);
        return copy;
    }
    ve::MonoBehaviour* RecordingGetStack() { return g_RecordingStack.behaviour; }
    bool RecordingGetSwitching(ve::MonoBehaviour*) { return g_RecordingStack.switching; }
    void RecordingSetSwitching(ve::MonoBehaviour*, bool switching) { g_RecordingStack.switching = switching; }
    managed::Iterator RecordingSwitch(std::string name)
    {
        g_RecordingStack.switching = true;
        g_RecordingStack.opened.push_back(name);
        co_yield nullptr;
        co_yield nullptr;
        g_RecordingStack.switching = false;
    }
    managed::Object* RecordingOpenScreenRoutine(ve::MonoBehaviour*, managed::String* name)
    {
        return RecordingSwitch(ScreenRequestText(name)).Get();
    }

    class ScreenRequestTest : public GameCoreTest
    {
    protected:
        void SetUp() override
        {
            GameCoreTest::SetUp();
            g_RecordingStack = RecordingStack{};
        }
        void TearDown() override
        {
            g_RecordingStack = RecordingStack{};
            GameCoreTest::TearDown();
        }
        void InstallRecordingStack()
        {
            // Any script component can host the coroutine; the stack's own class is the game UI's.
            g_RecordingStack.behaviour = AddGame<TimeScaler>("TimeScaler");
            GameServices services = GetGameServices();
            services.getUIScreenStack = &RecordingGetStack;
            services.getUIScreenStackSwitching = &RecordingGetSwitching;
            services.setUIScreenStackSwitching = &RecordingSetSwitching;
            services.uiScreenStackOpenScreenRoutine = &RecordingOpenScreenRoutine;
            InstallGameServices(services);
        }
    };

    TEST_F(ScreenRequestTest, FirstRequestOfAFrameOpensTheRestAreDroppedWithAWarning)
    {
        InstallRecordingStack();
        GameLogCapture log;
        UIScreenStack_OpenScreen(Text("Pause"));
        UIScreenStack_OpenScreen(Text("Shop"));
        EXPECT_EQ(std::vector<std::string>{"Pause"}, g_RecordingStack.opened);
        ASSERT_EQ(1u, log.messages.size());
        EXPECT_EQ(std::string(GameScreens::kDroppedDuringSwitchText) + "Shop", log.messages[0]);
        EXPECT_EQ(2, log.types[0]);  // a warning
        Step(0.1f);
        UIScreenStack_OpenScreen(Text("Options"));  // still switching
        Step(0.1f);
        Step(0.1f);
        EXPECT_FALSE(g_RecordingStack.switching);
        UIScreenStack_OpenScreen(Text("Hud"));  // the switch is over
        EXPECT_EQ((std::vector<std::string>{"Pause", "Hud"}), g_RecordingStack.opened);
        EXPECT_TRUE(log.Contains(std::string(GameScreens::kDroppedDuringSwitchText) + "Options"));
        EXPECT_FALSE(log.Contains("Pause"));
        EXPECT_FALSE(log.Contains("Hud"));
    }

    // A screen that must not be lost: asked for while a switch runs it is held (a note, no
    // warning) and opens at the first end of frame after the switch, once; asked for on a free stack
    // it opens at once. A held request dies with its stack.
    TEST_F(ScreenRequestTest, ARequestThatMustNotBeLostIsHeldUntilTheSwitchEnds)
    {
        InstallRecordingStack();
        GameLogCapture log;
        EXPECT_TRUE(UIScreenStack_OpenScreenWhenFree(Text("Hud")));
        EXPECT_FALSE(UIScreenStack_OpenScreenWhenFree(Text("Continue")));
        EXPECT_EQ(std::vector<std::string>{"Hud"}, g_RecordingStack.opened);
        ASSERT_EQ(1u, log.messages.size());
        EXPECT_EQ(std::string(GameScreens::kHeldDuringSwitchText) + "Continue", log.messages[0]);
        EXPECT_EQ(3, log.types[0]);  // a note, not a warning
        Step(0.1f);
        EXPECT_EQ(std::vector<std::string>{"Hud"}, g_RecordingStack.opened);  // still switching
        for (int frame = 0; frame < 4; ++frame)
            Step(0.1f);
        EXPECT_EQ((std::vector<std::string>{"Hud", "Continue"}), g_RecordingStack.opened);
        for (int frame = 0; frame < 4; ++frame)
            Step(0.1f);
        EXPECT_EQ((std::vector<std::string>{"Hud", "Continue"}), g_RecordingStack.opened);
        EXPECT_FALSE(log.Contains(GameScreens::kDroppedDuringSwitchText));

        // Held, then the stack goes with its scene: nothing opens and nothing fails.
        g_RecordingStack.switching = true;
        EXPECT_FALSE(UIScreenStack_OpenScreenWhenFree(Text("Defeat")));
        ve::Object_Destroy(g_RecordingStack.behaviour);
        for (int frame = 0; frame < 4; ++frame)
            Step(0.1f);
        EXPECT_EQ((std::vector<std::string>{"Hud", "Continue"}), g_RecordingStack.opened);
    }

    TEST_F(ScreenRequestTest, WithoutAStackTheCallerGetsANullReference)
    {
        EXPECT_EQ(0u, ManagedRaisedText([] { UIScreenStack_OpenScreen(Text("Pause")); }).rfind("System.NullReferenceException", 0));
        // A stack destroyed with its scene is no stack either.
        InstallRecordingStack();
        ve::Object_Destroy(g_RecordingStack.behaviour);
        Step(0.1f);
        EXPECT_EQ(0u, ManagedRaisedText([] { UIScreenStack_OpenScreen(Text("Pause")); }).rfind("System.NullReferenceException", 0));
        EXPECT_TRUE(g_RecordingStack.opened.empty());
    }
}
