/*
 * Checks how log calls from scripts become engine log entries or printed text. The fixture
 * replaces two core services for the length of a test: one function copies posted entries, the
 * other keeps the print format beside its expanded text. A test then makes a call and reads the
 * two lists, which tells a posted entry from text that was just printed. Objects of the
 * environment's native-owner class serve as log contexts, so that class must be declared before
 * the tests run.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Export/System/DebugCalls.h"
#include "Runtime/Export/System/Tests/ExportSystemTestSupport.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Utilities/CoreServices.h"
#include "Testing/Harness/ScopedServices.h"

namespace
{
    struct PostedScriptLog
    {
        // Copies of the entry's fields, because the entry is passed by reference and need not
        // outlive the handler call.
        std::string message;
        std::string file;
        int line;
        int mode;
        int instanceID;
        LogType type;
    };
    std::vector<PostedScriptLog> g_PostedScriptLogs;
    std::vector<std::string> g_PrintedScriptText;

    void RecordScriptLog(const LogEntry& entry, LogType type, bool)
    {
        g_PostedScriptLogs.push_back({ entry.message, entry.file, entry.line, entry.mode, entry.instanceID, type });
    }

    bool RecordScriptPrint(int, const char* format, va_list args)
    {
        char buffer[512];
        va_list copy;
        // Formatting uses up an argument list, so a copy is read and the caller's list stays
        // usable.
        va_copy(copy, args);
        vsnprintf(buffer, sizeof buffer, format, copy);
        va_end(copy);
        // Format and result are kept together to show which was which: text passed as an argument
        // gives "%s|text", while text used as the format would appear before the bar.
        g_PrintedScriptText.push_back(std::string(format) + "|" + buffer);
        return false;
    }

    class DebugCallsTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            g_PostedScriptLogs.clear();
            g_PrintedScriptText.clear();
            CoreServices services = GetCoreServices();
            services.logEntryHandlersInvoker = &RecordScriptLog;
            services.logPrintHook = &RecordScriptPrint;
            scope = std::make_unique<Scope>(services);
        }
        void TearDown() override { scope.reset(); }

        typedef ScopedServices<CoreServices, GetCoreServices, InstallCoreServices> Scope;
        std::unique_ptr<Scope> scope;
    };
}

TEST_F(DebugCallsTest, LogTypesBecomeModeFlags)
{
    struct Case
    {
        int32_t logType;
        int32_t mode;
        LogType type;
    };
    // Types 0 to 4 have their own flags; 7 and -1 lie outside that range, get the flags of type 1,
    // 0x204000, and are posted as asserts.
    const Case cases[] = {
        { 0, 0x4100, LogType_Error },   { 1, 0x204000, LogType_Assert }, { 2, 0x4200, LogType_Warning },
        { 3, 0x4400, LogType_Log },     { 4, 0x24000, LogType_Exception }, { 7, 0x204000, LogType_Assert },
        { -1, 0x204000, LogType_Assert },
    };
    ScriptingStringPtr message = ScriptingStringNew("hello");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.logType);
        g_PostedScriptLogs.clear();
        DebugLogHandlerCall_InternalLog(c.logType, &message, nullptr);
        ASSERT_EQ(1u, g_PostedScriptLogs.size());
        EXPECT_EQ(c.mode, g_PostedScriptLogs[0].mode);
        EXPECT_EQ(c.type, g_PostedScriptLogs[0].type);
        EXPECT_EQ("hello", g_PostedScriptLogs[0].message);
        EXPECT_EQ("Runtime/Export/Debug.bindings", g_PostedScriptLogs[0].file);
        EXPECT_EQ(43, g_PostedScriptLogs[0].line);
    }

    g_PostedScriptLogs.clear();
    ScriptingStringPtr none = nullptr;
    DebugLogHandlerCall_InternalLog(3, &none, nullptr);
    ASSERT_EQ(1u, g_PostedScriptLogs.size());
    EXPECT_EQ("", g_PostedScriptLogs[0].message);
}

TEST_F(DebugCallsTest, ContextIdOnlyOnTheMainThreadForLiveObjects)
{
    TimeManager* object = CreateObjectOfType<TimeManager>();
    managed::Object* context = managed::ObjectNew(exportsystemtests::g_NativeOwnerClass);
    ScriptingObjectSetNativeRecord(context, object);
    // Never given a native record, it plays a wrapper whose engine object is gone and has to log
    // with ID 0.
    managed::Object* destroyed = managed::ObjectNew(exportsystemtests::g_NativeOwnerClass);
    ScriptingStringPtr message = ScriptingStringNew("ctx");

    DebugLogHandlerCall_InternalLog(3, &message, context);
    DebugLogHandlerCall_InternalLog(3, &message, destroyed);
    // The same live context as in the first call, but from another thread: the ID stays 0. The
    // join makes this entry the third and finishes the write before the list is read.
    std::thread worker([&] { DebugLogHandlerCall_InternalLog(3, &message, context); });
    worker.join();
    ASSERT_EQ(3u, g_PostedScriptLogs.size());
    EXPECT_EQ(object->GetInstanceID(), g_PostedScriptLogs[0].instanceID);
    EXPECT_NE(0, g_PostedScriptLogs[0].instanceID);
    EXPECT_EQ(0, g_PostedScriptLogs[1].instanceID);
    EXPECT_EQ(0, g_PostedScriptLogs[2].instanceID);

    // An exception is logged as an exception entry with the same context rule (its text comes from the
    // core module's extraction helper, which this executable does not load).
    g_PostedScriptLogs.clear();
    managed::Object* exception = managed::ExceptionNewByName(nullptr, "System", "InvalidOperationException", "boom");
    DebugLogHandlerCall_InternalLogException(exception, context);
    ASSERT_EQ(1u, g_PostedScriptLogs.size());
    EXPECT_EQ(LogType_Exception, g_PostedScriptLogs[0].type);
    EXPECT_EQ(object->GetInstanceID(), g_PostedScriptLogs[0].instanceID);

    // The wrapper drops its pointer before the object is deleted, so it does not go on referring
    // to freed memory.
    ScriptingObjectSetNativeRecord(context, nullptr);
    DeleteEngineObject(object);
}

TEST_F(DebugCallsTest, LogWriterPrintsTheTextLiterallyWithoutARecord)
{
    ScriptingStringPtr text = ScriptingStringNew("100%s done %d");
    LogWriterCall_WriteStringToVeltoLogImpl(&text);
    // The one printed item has "%s" as its format, so the %s and %d inside the text stay as they
    // are.
    EXPECT_EQ(std::vector<std::string>{ "%s|100%s done %d" }, g_PrintedScriptText);
    EXPECT_TRUE(g_PostedScriptLogs.empty());
    EXPECT_FALSE(DebugCall_GetIsDebugBuild());
}
