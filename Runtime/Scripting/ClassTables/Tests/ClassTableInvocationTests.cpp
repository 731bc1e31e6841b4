/*
 * Drives the invocation functions, the player loop and the loading callbacks, and checks what
 * reached the managed side. Most checks read State(), where the fixture's methods record their
 * arguments and from which they take their answers. Failures are followed along two routes: into
 * the exception slot when the caller passes one, otherwise into the captured log. Some tests set
 * the domain up first, while others rely on a module's table being built at its first use.
 */
#include <string>

#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/SceneLoading/LoadingServices.h"
#include "Runtime/Scripting/ClassTables/CoreScriptingClasses.h"
#include "Runtime/Scripting/ClassTables/ModuleScriptingClasses.h"
#include "Runtime/Scripting/ClassTables/Tests/ClassTableTestSupport.h"
#include "Runtime/Scripting/Tests/ScriptingTestSupport.h"

using class_table_fixtures::State;

namespace
{
    // True if at least one captured entry contains the text anywhere in its message; an empty log
    // gives false.
    bool LogMentions(const ScriptingLogCapture& log, const char* text)
    {
        for (const ScriptingLogCapture::Entry& entry : log.entries)
            if (entry.message.find(text) != std::string::npos)
                return true;
        return false;
    }
}

TEST_F(ClassTableTest, ApplicationWantsToQuitAnswersTheManagedBoolAndFalseWhenItRaises)
{
    SetUpDomain();
    {
        ScriptingLogCapture log;
        State().wantsToQuit = true;
        EXPECT_TRUE(InvokeApplicationWantsToQuit());
        State().wantsToQuit = false;
        EXPECT_FALSE(InvokeApplicationWantsToQuit());
        // A plain false answer is not a failure and must leave no log entry, unlike the false that
        // follows an exception below.
        EXPECT_TRUE(log.entries.empty());
    }
    // The method would answer true if it did not raise, so the false expected next can come only
    // from the exception.
    State().wantsToQuit = true;
    State().quitRaises = true;
    {
        ScriptingLogCapture log;
        EXPECT_FALSE(InvokeApplicationWantsToQuit());
        // Asserted rather than expected, because the next line reads the first entry.
        ASSERT_EQ(1u, log.entries.size());
        EXPECT_TRUE(LogMentions(log, "quit refused")) << log.entries[0].message;
    }
    {
        // Given a slot, the exception lands there and nothing is logged.
        ScriptingLogCapture log;
        ScriptingObjectPtr exception = nullptr;
        EXPECT_FALSE(InvokeApplicationWantsToQuit(&exception));
        EXPECT_NE(nullptr, exception);
        EXPECT_TRUE(log.entries.empty());
        State().quitRaises = false;
        // The slot still holds the exception of the previous call, so this also shows that a
        // successful call resets it to null.
        EXPECT_TRUE(InvokeApplicationWantsToQuit(&exception));
        EXPECT_EQ(nullptr, exception);
    }
    // Two calls without a raise, one raising into the log, one raising into the slot and one after
    // the raise is switched off: 2 + 1 + 1 + 1 = 5.
    EXPECT_EQ(5, State().wantsToQuitCalls);
    (void)InvokeApplicationQuit();
    EXPECT_EQ(1, State().quitCalls);
}

TEST_F(ClassTableTest, ModuleInvocationsPassTheirArgumentsInOrder)
{
    ScriptingClassPtr systemObject = managed::GetCoreClass("System", "Object");
    const IMGUIScriptingClasses& gui = *GetIMGUIScriptingClasses();
    // Callback, skin and style are of three different classes and the numbers all differ, so
    // swapped arguments would change the recorded text.
    ScriptingObjectPtr callback = managed::ObjectNew(systemObject);
    ScriptingObjectPtr skin = managed::ObjectNew(gui.guiSkin);
    ScriptingObjectPtr style = managed::ObjectNew(gui.guiStyle);

    (void)InvokeGUICallWindowDelegate(callback, 7, -3, skin, 1, 2.5f, 3.5f, style);
    ASSERT_EQ(1u, State().events.size());
    EXPECT_EQ("window Object 7 -3 GUISkin 1 2.5 3.5 GUIStyle", State().events[0]);

    State().endGUIAnswer = true;
    // The skin merely serves as a recognisable object in the exception's place; the method records
    // its class name and returns the preset answer.
    EXPECT_TRUE(InvokeGUIUtilityEndGUIFromException(skin));
    State().endGUIAnswer = false;
    EXPECT_FALSE(InvokeGUIUtilityEndGUIFromException(nullptr));
    EXPECT_EQ("endgui GUISkin", State().events[1]);
    EXPECT_EQ("endgui null", State().events[2]);

    (void)InvokeAnalyticsSessionStateChanged(3, 1234567890123ll, -5, true);
    // The id does not fit in 32 bits and the elapsed value is negative, so a narrowed or unsigned
    // argument would show in the text.
    EXPECT_EQ("session 3 1234567890123 -5 true", State().events[3]);

    // 7 is neither of the possible answers, so the 1 below proves that the method wrote through
    // the pointer.
    uint8_t answer = 7;
    (void)InvokeIsLightmapBakeTypeSupportedByRef(2, &answer);
    EXPECT_EQ(1, answer);
    (void)InvokeIsLightmapBakeTypeSupportedByRef(4, &answer);
    EXPECT_EQ(0, answer);
}

TEST_F(ClassTableTest, AnExceptionSlotTakesTheExceptionInsteadOfTheLog)
{
    // The fixture's GUIUtility.TakeCapture raises.
    {
        ScriptingLogCapture log;
        ScriptingObjectPtr exception = nullptr;
        EXPECT_EQ(nullptr, InvokeGUIUtilityTakeCapture(&exception));
        EXPECT_NE(nullptr, exception);
        EXPECT_TRUE(log.entries.empty());
    }
    {
        ScriptingLogCapture log;
        EXPECT_EQ(nullptr, InvokeGUIUtilityTakeCapture());
        EXPECT_TRUE(LogMentions(log, "module method raised"));
    }
    // The slot starts out filled, so the null expected afterwards shows that a call without an
    // exception clears it.
    ScriptingObjectPtr exception = managed::ObjectNew(managed::GetCoreClass("System", "Object"));
    (void)InvokeGUIUtilityRemoveCapture(&exception);
    EXPECT_EQ(nullptr, exception);
}

TEST_F(ClassTableTest, TheFirstInvocationOfAModuleBuildsAndRegistersItsTable)
{
    // Starts from a torn-down domain, and the assertion confirms that the XR table is absent, so
    // the invocation must be what builds it.
    TearDownDomain();
    ASSERT_EQ(nullptr, PeekScriptingClassTable(kScriptingTableXR));
    ScriptingObjectPtr exception = nullptr;
    (void)InvokeClearManagedSubsystemInstances(&exception);
    EXPECT_EQ(nullptr, exception);
    EXPECT_NE(nullptr, PeekScriptingClassTable(kScriptingTableXR));
    TearDownDomain();
    // No XR method is invoked after this second set-up, so the table can be present only because
    // its first use registered it for rebuilding.
    SetUpDomain();
    EXPECT_NE(nullptr, PeekScriptingClassTable(kScriptingTableXR));
}

TEST_F(ClassTableTest, ThePlayerLoopTakesItsPhaseAndStepTypesFromTheCoreTable)
{
    SetUpDomain();
    BuildDefaultPlayerLoop();
    const char* const kNamespace = "VeltoEngine.Experimental.PlayerLoop";
    for (int step = 0; step < kPlayerLoopStepCount; ++step)
    {
        // Step types are nested in their phase's type, so the lookup uses the "Phase/Step" path,
        // the same form the fixture splits when it declares them.
        const std::string nested = std::string(GetPlayerLoopPhaseName(GetPlayerLoopStepPhase(step))) + "/" + GetPlayerLoopStepName(step);
        ScriptingClassPtr expected = FindScriptingClass("VeltoEngine.CoreModule.dll", kNamespace, nested.c_str());
        // Without this check a failed lookup could equal an unset callback type, and the
        // comparison would pass with null on both sides.
        ASSERT_NE(nullptr, expected) << nested;
        EXPECT_EQ(expected, GetPlayerLoopCallbacks().types[step]) << "entry " << step << " " << nested;
    }
    const std::vector<PlayerLoopNode>& loop = GetDefaultPlayerLoop();
    // The loop is a flat list with each node followed by its descendants. Entry 0 is the root, so
    // the first phase is at 1; if it had 4 descendants, the next phase would be at 1 + 1 + 4 = 6.
    size_t at = 1;
    for (int phase = 0; phase < kPlayerLoopPhaseCount; ++phase)
    {
        ASSERT_LT(at, loop.size());
        EXPECT_EQ(FindScriptingClass("VeltoEngine.CoreModule.dll", kNamespace, GetPlayerLoopPhaseName(phase)), loop[at].type)
            << GetPlayerLoopPhaseName(phase);
        EXPECT_NE(nullptr, loop[at].type);
        at += 1 + loop[at].descendantCount;
    }
    ReleasePlayerLoopBuffers();
}

TEST_F(ClassTableTest, SceneEventsReachTheSceneManagerMethods)
{
    SetUpDomain();
    const LoadingServices& loading = GetLoadingServices();
    loading.sceneLoaded(5, 1);
    loading.activeSceneChanged(0, 5);
    loading.sceneUnloaded(5);
    const std::vector<std::string> expected = {"loaded 5 1", "active 0 5", "unloaded 5"};
    // Comparing the whole list checks the order and number of the events as well as their
    // arguments.
    EXPECT_EQ(expected, State().events);
}

TEST_F(ClassTableTest, AnInvocationWhoseMethodTheAssemblyLacksCallsNothing)
{
    ScriptingAssemblyTable& table = class_table_fixtures::FixtureTable();
    // Must precede the first use of the IMGUI classes, since that use builds their table. The name
    // stays mapped and only its image is gone; the next scope fills a new table.
    table.images[table.nameMap.at("VeltoEngine.IMGUIModule.dll")] = nullptr;
    ScriptingLogCapture log;
    (void)GetIMGUIScriptingClasses();
    // Building the table logs what is lacking. The count is kept so that the last check can show
    // that the invocations themselves add no message.
    const size_t buildMessages = log.entries.size();
    EXPECT_EQ(12u, buildMessages);  // the two required classes and ten required methods

    // A filled slot again: it must be cleared even though no managed method runs.
    ScriptingObjectPtr exception = managed::ObjectNew(managed::GetCoreClass("System", "Object"));
    EXPECT_EQ(nullptr, InvokeGUICallWindowDelegate(nullptr, 1, 2, nullptr, 0, 1.0f, 1.0f, nullptr, &exception));
    EXPECT_EQ(nullptr, exception);
    EXPECT_FALSE(InvokeGUIUtilityEndGUIFromException(nullptr));
    EXPECT_EQ(nullptr, InvokeGUIUtilityTakeCapture());
    EXPECT_TRUE(State().events.empty());
    EXPECT_EQ(buildMessages, log.entries.size());
}
