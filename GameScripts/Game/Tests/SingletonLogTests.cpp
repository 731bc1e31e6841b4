// The managers' singleton base on real script components (registration in Awake, the duplicate's
// component destroyed at the end of the frame, a destroyed copy replaced by the next scene's) and
// the logging utility's markup and switch, read from the engine's log.
#include <cstdlib>
#include <string>
#include <vector>

#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Core/PersistAcrossScenes.h"
#include "GameScripts/Game/Core/TimeScaler.h"
#include "GameScripts/Game/Tests/GameCoreTestSupport.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;

    // What the engine was asked to keep across scene loads.
    std::vector<managed::Object*> g_KeptAcrossScenes;
    // Has the shape of the engine call it replaces, one object in and nothing out, because it is
    // installed as a raw function pointer. It records the target and does nothing else to it.
    void SingletonKeepAcrossScenes(managed::Object* target) { g_KeptAcrossScenes.push_back(target); }

    // Adds one thing to the base fixture: the logging switch is an environment variable, which
    // belongs to the process and not to a test, so it has to be undone by hand.
    class SingletonLogTest : public GameCoreTest
    {
    protected:
        void TearDown() override
        {
            // Without this, a "1" or "0" set by one test would still be read by the Awake of a
            // LogTool in a later one.
            unsetenv(GameLog::kSwitchVariable);
            GameCoreTest::TearDown();
        }
    };

    // GetInstance only reads the slot: asking for a manager does not create one, so callers get
    // null until a copy has awoken.
    TEST_F(SingletonLogTest, NoCopyAwokeYet)
    {
        EXPECT_EQ(nullptr, TimeScaler::GetInstance());
        EXPECT_EQ(nullptr, LogTool::GetInstance());
    }

    TEST_F(SingletonLogTest, SecondCopyLosesItsComponentAndKeepsItsObject)
    {
        auto* first = AddGame<TimeScaler>("TimeScaler");
        auto* second = AddGame<TimeScaler>("TimeScaler");
        // Fetched while the second component is still alive; after the Step below it is destroyed
        // and only its object is left to check.
        ve::GameObject* secondObject = ve::Component_get_gameObject(second);
        // Both Awakes have run by now, and the later one has not taken the slot from the first.
        EXPECT_EQ(first, TimeScaler::GetInstance());
        // Destruction is carried out at the end of the frame, so the duplicate's fate can be
        // judged only after a Step.
        Step(0.1f);
        EXPECT_EQ(first, TimeScaler::GetInstance());
        // The implicit conversion is the engine's own null test: it turns false for a destroyed
        // object even though the reference to it is not null.
        EXPECT_TRUE(ve::Object_op_Implicit(first));
        EXPECT_FALSE(ve::Object_op_Implicit(second));
        EXPECT_TRUE(ve::Object_op_Implicit(secondObject));
        EXPECT_TRUE(ve::Object_op_Implicit(ve::Component_get_gameObject(first)));
        // Another manager type has a slot of its own.
        auto* tool = AddGame<LogTool>("LogTool", static_cast<GameObject*>(nullptr));
        EXPECT_EQ(tool, LogTool::GetInstance());
    }

    TEST_F(SingletonLogTest, NextSceneCopyRegistersOverTheDestroyedOne)
    {
        auto* old = AddGame<TimeScaler>("TimeScaler");
        ve::Object_Destroy(old);  // its scene goes away, and its managers with it
        Step(0.1f);
        // The slot keeps the stale reference: null for the engine, not for a plain pointer test.
        EXPECT_EQ(old, TimeScaler::GetInstance());
        // Shows why a null comparison is not enough for users of GetInstance: the pointer is set,
        // yet the object behind it is gone.
        EXPECT_NE(nullptr, TimeScaler::GetInstance());
        EXPECT_FALSE(ve::Object_op_Implicit(TimeScaler::GetInstance()));
        // Awake has to judge the occupant by the engine's null test. With a pointer test this copy
        // would count as a duplicate of the dead one and remove itself.
        auto* next = AddGame<TimeScaler>("TimeScaler");
        EXPECT_EQ(next, TimeScaler::GetInstance());
        // A destroy wrongly requested in Awake would take effect only in this frame, so the new
        // copy is checked after it.
        Step(0.1f);
        EXPECT_TRUE(ve::Object_op_Implicit(next));
    }

    TEST_F(SingletonLogTest, LogColoursAndSize)
    {
        struct Case
        {
            int32_t colourIndex;
            const char* colour;
        };
        // Indices 1 to 6 pick kColours[index - 1], so 1 gives kColours[0] and 6 gives kColours[5].
        // The values just outside, 0 and 7, and the negative -1 fall back to the default colour.
        const Case cases[] = {{-1, GameLog::kDefaultColour}, {0, GameLog::kDefaultColour}, {7, GameLog::kDefaultColour},
                              {1, GameLog::kColours[0]},    {2, GameLog::kColours[1]},    {3, GameLog::kColours[2]},
                              {4, GameLog::kColours[3]},    {5, GameLog::kColours[4]},    {6, GameLog::kColours[5]}};
        LogTool::enabled = true;
        for (const Case& c : cases)
        {
            // A fresh capture per case, so that messages[0] is this case's line and not the first
            // one of the loop.
            GameLogCapture log;
            LogTool_Log(Text("run started"), c.colourIndex, 18);
            // An assertion and not an expectation, because the next check reads messages[0], which
            // must exist.
            ASSERT_EQ(1u, log.messages.size()) << c.colourIndex;
            EXPECT_EQ(std::string("<color=") + c.colour + "><size=18>run started</size></color>", log.messages[0]) << c.colourIndex;
        }
        // The six colours are six different "#rrggbb" values, none the default.
        for (int i = 0; i < 6; ++i)
        {
            // One '#' and six digits make 7 characters.
            EXPECT_EQ(7u, std::string(GameLog::kColours[i]).size());
            EXPECT_EQ('#', GameLog::kColours[i][0]);
            EXPECT_STRNE(GameLog::kDefaultColour, GameLog::kColours[i]);
            // Comparing with the earlier colours only covers each pair once, 15 pairs for six
            // colours.
            for (int j = 0; j < i; ++j)
                EXPECT_STRNE(GameLog::kColours[j], GameLog::kColours[i]);
        }
        GameLogCapture log;
        // In the form with two arguments the number is the size, not the colour index: 12 ends up
        // in the size tag and the colour is the default.
        LogTool_Log(Text("coins"), 12);
        LogTool_LogPlain(Text("plain <b>as given</b>"));
        ASSERT_EQ(2u, log.messages.size());
        EXPECT_EQ(std::string("<color=") + GameLog::kDefaultColour + "><size=12>coins</size></color>", log.messages[0]);
        EXPECT_EQ("plain <b>as given</b>", log.messages[1]);
    }

    TEST_F(SingletonLogTest, SwitchedOffNothingIsWritten)
    {
        LogTool::enabled = false;
        GameLogCapture log;
        LogTool_Log(Text("a"), 3, 18);
        LogTool_Log(Text("b"), 12);
        LogTool_LogPlain(Text("c"));
        // The overloads taking a C++ string must obey the switch as well as those taking a managed
        // one.
        LogTool_Log(std::string("d"), 5, 12);
        LogTool_LogPlain(std::string("e"));
        // The managed members take the same path.
        managed::Class* tool = GameClass("LogTool");
        managed::Method* plain = managed::ClassGetMethodFromName(tool, "LogPlain", 1);
        ASSERT_NE(nullptr, plain);
        // A reference argument is passed as the object itself, where a number would be passed by
        // its address.
        void* arguments[] = {Text("f")};
        managed::Object* exception = nullptr;
        (void)managed::RuntimeInvoke(plain, nullptr, arguments, &exception);
        // RuntimeInvoke reports a throw through this pointer. Without the check, a member that
        // failed before logging would also leave the log empty and pass.
        EXPECT_EQ(nullptr, exception);
        EXPECT_TRUE(log.messages.empty());
    }

    TEST_F(SingletonLogTest, AwakeSwitchesOffUnlessTheEnvironmentAsks)
    {
        {
            unsetenv(GameLog::kSwitchVariable);
            // Starts from true so that the false below proves that Awake wrote the switch and did
            // not merely leave it alone.
            LogTool::enabled = true;  // as if something had switched it on
            GameLogCapture log;
            auto* tool = AddGame<LogTool>("LogTool");
            EXPECT_FALSE(LogTool::enabled);
            EXPECT_TRUE(log.messages.empty());
            EXPECT_EQ(tool, LogTool::GetInstance());
        }
        {
            // The last argument lets setenv replace a value that is already there.
            setenv(GameLog::kSwitchVariable, "1", 1);
            GameLogCapture log;
            (void)AddGame<LogTool>("LogTool");  // a duplicate: it logs, then removes its component
            // The first LogTool still holds the slot, so this shows that a duplicate's Awake reads
            // the environment too.
            EXPECT_TRUE(LogTool::enabled);
            EXPECT_EQ(1, log.Count(std::string("<color=") + GameLog::kDefaultColour + "><size=30>" + GameLog::kAwakeOnText + "</size></color>"));
            EXPECT_EQ(1u, log.messages.size());
        }
        {
            // The variable is present but "0", so its value decides and not its mere existence.
            setenv(GameLog::kSwitchVariable, "0", 1);
            LogTool::enabled = true;
            GameLogCapture log;
            (void)AddGame<LogTool>("LogTool");
            EXPECT_FALSE(LogTool::enabled);
            EXPECT_TRUE(log.messages.empty());
        }
    }

    TEST_F(SingletonLogTest, PersistAcrossScenesKeepsItsObjectAndManagersDoNot)
    {
        // Internal calls are registered for the whole runtime, so the previous entry is remembered
        // and put back at the end.
        const void* saved = managed::LookupInternalCall("VeltoEngine.Object::DontDestroyOnLoad");
        managed::AddInternalCall("VeltoEngine.Object::DontDestroyOnLoad", reinterpret_cast<const void*>(&SingletonKeepAcrossScenes));
        g_KeptAcrossScenes.clear();
        (void)AddGame<TimeScaler>("TimeScaler");
        (void)AddGame<LogTool>("LogTool");
        EXPECT_TRUE(g_KeptAcrossScenes.empty());  // registration never keeps a manager alive
        auto* marker = AddGame<PersistAcrossScenes>("PersistAcrossScenes");
        ASSERT_EQ(1u, g_KeptAcrossScenes.size());
        // The component hands over its game object, not itself; the cast only brings both sides to
        // the same pointer type.
        EXPECT_EQ(static_cast<managed::Object*>(ve::Component_get_gameObject(marker)), g_KeptAcrossScenes[0]);
        if (saved != nullptr)
            managed::AddInternalCall("VeltoEngine.Object::DontDestroyOnLoad", saved);
        g_KeptAcrossScenes.clear();
    }
}
