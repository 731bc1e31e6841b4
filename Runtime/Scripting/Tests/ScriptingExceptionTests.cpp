/*
 * Drives exception creation, exception logging and plain log messages through the scripting layer,
 * with fixture methods standing in for the managed stack-trace utility. Each test then compares
 * the captured log entries with the fixture's call counters, which show whether managed code was
 * entered at all. The logging tests build WiredExceptionReporting first, because it loads the
 * assemblies, names the core members and resets the shared counters.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "Platform/ManagedRuntime/ManagedObjects.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/Tests/ScriptingFixtures.h"
#include "Runtime/Scripting/Tests/ScriptingTestSupport.h"

using scripting_fixtures::Classes;
using scripting_fixtures::State;

namespace
{
    // The fixture's core members, with the stack-trace provider installed as after the wiring.
    struct WiredExceptionReporting
    {
        ScriptingServicesDouble services;
        ScriptingLogCapture log;
        WiredExceptionReporting()
        {
            // The load comes first: the handles in Classes() are null until the functions
            // declaring the fixture images have written them, and the next two lines copy them.
            services.LoadFixtureAssemblies();
            services.members[kCoreExtractStringFromExceptionInternal] = Classes().extractString;
            services.members[kCorePostprocessStacktrace] = Classes().postprocess;
            SetStackTraceProvider(&ExtractStackTraceForLog);
            SetStackTraceLogTypeForAll(StackTraceLogType_ScriptOnly);
            // The fixture state is one static object shared by all tests, so a throwing or empty
            // mode left by an earlier test would otherwise carry over.
            State().extractMode = scripting_fixtures::kExtractText;
            State().extractCalls = 0;
            State().postprocessCalls = 0;
        }
        // Runs before the members are destroyed, so script traces are switched off while the
        // services double and the log capture still exist.
        ~WiredExceptionReporting() { SetStackTraceLogTypeForAll(StackTraceLogType_None); }
    };
}

TEST(ScriptingExceptions, ALoggedExceptionIsOneEntryWithItsCleanedTrace)
{
    WiredExceptionReporting wired;
    ScriptingObjectPtr exception = CreateInvalidOperationExceptionFormat("bad %s %d", "value", 3);
    LogScriptingException(exception, 12, "Prefix:", true);
    ASSERT_EQ(wired.log.entries.size(), 1u);
    const ScriptingLogCapture::Entry& entry = wired.log.entries[0];
    // The prefix is joined without a separator: "Prefix:" and "bad value 3" become "Prefix:bad
    // value 3".
    EXPECT_EQ(entry.message, "Prefix:bad value 3");
    EXPECT_EQ(entry.mode, 0x420100);
    EXPECT_EQ(entry.instanceID, 12);
    // "Fire" comes from FixtureExtractString, which reads the exception; a trace of the calling
    // thread would say "Update". The stripped text has gone through FixturePostprocess, which puts
    // "clean:" in front.
    EXPECT_EQ(entry.stackTrace, "Game.Player:Fire ()");
    EXPECT_EQ(entry.stripped, "clean:Game.Player:Fire ()");
    EXPECT_EQ(entry.file, "currently not available on aotrun");
    EXPECT_EQ(entry.line, -1);
    // The entry is posted as processed: no managed trace is extracted for it.
    EXPECT_EQ(State().extractCalls, 0);
}

TEST(ScriptingExceptions, CreatedExceptionsHaveTheirClassesAndMessages)
{
    ScriptingServicesDouble services;
    services.LoadFixtureAssemblies();
    struct Case
    {
        ScriptingObjectPtr exception;
        const char* className;
        const char* message;
    } cases[] = {
        {CreateArgumentExceptionFormat("a%d", 1), "ArgumentException", "a1"},
        {CreateNullReferenceExceptionFormat("n%s", "x"), "NullReferenceException", "nx"},
        {CreateNullReferenceException(), "NullReferenceException", ""},
        {CreateVeltoException("v%c", 'z'), "VeltoException", "vz"},
    };
    for (const Case& c : cases)
    {
        ASSERT_NE(c.exception, nullptr);
        EXPECT_STREQ(ScriptingClassGetName(ScriptingObjectGetClass(c.exception)), c.className);
        EXPECT_EQ(ScriptingStringToCoreString(managed::ExceptionGetMessage(c.exception)), c.message);
    }
    // Compares the class handle, not just the name, so a class of the same name from another image
    // would fail here.
    EXPECT_EQ(ScriptingObjectGetClass(CreateVeltoException("x")), Classes().veltoException);
    // The engine's exceptions carry the engine's error code.
    EXPECT_EQ(static_cast<managed::Exception*>(CreateVeltoException("x"))->m_HResult, int32_t(0x80004003u));
    EXPECT_STREQ(ScriptingClassGetName(ScriptingObjectGetClass(CreateArgumentNullException("p"))), "ArgumentNullException");
    int value = 3;
    EXPECT_EQ(CheckNotNullOrRaise(&value), &value);
}

TEST(ScriptingExceptions, ALongFormattedMessageArrivesCutTo5119Bytes)
{
    // The managed method raises inside the invocation, which hands the exception back through the
    // pointer given to Invoke. Of the 6000 characters asked for, 5119 arrive; all are the one-byte
    // 'x', so the character count equals the byte count.
    ScriptingInvocation invocation(ScriptingFindMethod(Classes().derived, "RaiseLong", 1));
    invocation.logException = false;
    invocation.arguments.AddInt(6000);
    ScriptingObjectPtr exception = nullptr;
    invocation.Invoke(&exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_STREQ(ScriptingClassGetName(ScriptingObjectGetClass(exception)), "ArgumentException");
    EXPECT_EQ(ScriptingStringToCoreString(managed::ExceptionGetMessage(exception)).size(), 5119u);
}

TEST(ScriptingExceptions, LogEntriesTakeTheManagedTraceAsTheirFlagsSay)
{
    WiredExceptionReporting wired;
    PostLogMessage("plain", 0, "Game.cpp", 17, kLog);
    PostLogMessage("no line", 0, "Game.cpp", 18, kLog | kMayIgnoreLineNumber);
    PostLogMessage("no trace", 0, "Game.cpp", 19, kLog | kDontExtractStacktrace);
    ASSERT_EQ(wired.log.entries.size(), 3u);
    EXPECT_EQ(wired.log.entries[0].stackTrace, "Game.Player:Update ()\n[Game.cpp line 17]");
    EXPECT_EQ(wired.log.entries[0].stripped, "clean:Game.Player:Update ()\n[Game.cpp line 17]");
    EXPECT_EQ(wired.log.entries[1].stackTrace, "Game.Player:Update ()");
    EXPECT_EQ(wired.log.entries[2].stackTrace, "");
    EXPECT_EQ(State().extractCalls, 2);

    // An empty managed trace stops there.
    State().extractMode = scripting_fixtures::kExtractEmpty;
    PostLogMessage("empty", 0, "Game.cpp", 20, kLog);
    EXPECT_EQ(wired.log.entries.back().stackTrace, "");
    // FixturePostprocess would answer "clean:" even for empty text, so an empty result shows that
    // postprocessing was skipped, just as the file and line suffix was.
    EXPECT_EQ(wired.log.entries.back().stripped, "");
}

TEST(ScriptingExceptions, ThreadsTheRuntimeDoesNotKnowGetNoManagedTrace)
{
    WiredExceptionReporting wired;
    // The new thread is never attached to the runtime. Joining it before the checks makes its log
    // entry visible here without a race.
    std::thread thread([] { PostLogMessage("from a thread", 0, "Game.cpp", 1, kLog); });
    thread.join();
    ASSERT_EQ(wired.log.entries.size(), 1u);
    EXPECT_EQ(wired.log.entries[0].stackTrace, "");
    EXPECT_EQ(State().extractCalls, 0);
}

TEST(ScriptingExceptions, FailingStackTraceMethodsReportOnceWithoutReentering)
{
    {
        WiredExceptionReporting wired;
        State().extractMode = scripting_fixtures::kExtractThrows;
        PostLogMessage("first", 0, "Game.cpp", 1, kLog);
        EXPECT_EQ(wired.log.PrintCount("Failed to extract aotrun stacktrace from Log message\n"), 1);
        EXPECT_EQ(wired.log.entries.size(), 1u);
        // The failure is itself printed to the log. Had that print asked for a trace again, the
        // count would be 2 or more.
        EXPECT_EQ(State().extractCalls, 1);
    }
    {
        WiredExceptionReporting wired;
        // Extraction still works in this block; only the cleaning step raises, so the entry is
        // kept and just its stripped trace is empty.
        wired.services.members[kCorePostprocessStacktrace] = Classes().postprocessThrowing;
        PostLogMessage("second", 0, "Game.cpp", 2, kLog);
        EXPECT_EQ(wired.log.PrintCount("Failed to postprocess stacktrace\n"), 1);
        ASSERT_EQ(wired.log.entries.size(), 1u);
        EXPECT_EQ(wired.log.entries[0].stripped, "");
        EXPECT_EQ(State().postprocessCalls, 1);
    }
    {
        WiredExceptionReporting wired;
        wired.services.members[kCoreExtractStringFromExceptionInternal] = Classes().extractStringThrowing;
        LogScriptingException(CreateArgumentExceptionFormat("x"), 0, nullptr, true);
        // The quoted class is that of the second exception, raised by
        // FixtureExtractStringThrowing, not the ArgumentException being logged.
        const std::string expected =
            "Couldn't extract exception string from exception (another exception of class 'FormatException' was thrown while "
            "processing the stack trace)";
        EXPECT_EQ(wired.log.Count(expected), 1);
        // That error and the exception entry with an empty message: nothing else.
        EXPECT_EQ(wired.log.entries.size(), 2u);
    }
}
