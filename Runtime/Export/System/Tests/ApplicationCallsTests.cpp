/*
 * Checks the application calls by making them directly and reading what they leave behind: flags
 * on an input manager, log entries, recorded URLs, callback counts and a recorded exception. Where
 * a call would reach the shell or the log handlers, a test copies the installed services, swaps in
 * one recording function and installs the copy through a scope object. Much of this state is
 * global, so tests clear it before use and again where a value would otherwise carry over.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Runtime/Export/System/ApplicationCalls.h"
#include "Runtime/Export/System/ExportSystemServices.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Utilities/CoreServices.h"
#include "Runtime/Utilities/CoreString.h"
#include "Testing/Harness/ScopedServices.h"

namespace
{
    std::vector<std::string> g_AppCallLogs;
    void RecordAppCallLog(const LogEntry& entry, LogType, bool) { g_AppCallLogs.push_back(entry.message); }

    std::vector<std::string> g_OpenedByShell;
    // The text is copied into the list, so the pointer need only last for the call. It must not be
    // null, since a std::string is built from it.
    void ShellOpenURL(const char* url) { g_OpenedByShell.push_back(url); }

    int g_Traps = 0;
    // Counts and returns, so the test can go on after a trap.
    void DoubleTrap() { ++g_Traps; }

    std::string Text(ScriptingStringPtr string)
    {
        const core::string text = ScriptingStringToCoreString(string);
        return std::string(text.c_str(), text.size());
    }
}

TEST(ApplicationCalls, FactsQuitAndExternalCall)
{
    EXPECT_FALSE(ApplicationCall_GetIsEditor());
    EXPECT_EQ(8, ApplicationCall_GetPlatform());
    EXPECT_EQ("2018.1.4f1", Text(ApplicationCall_GetVeltoVersion()));

    InputManager* input = CreateObjectOfType<InputManager>();
    input->Reset();
    // Quitting works on the manager in this slot, so the slot is filled before the call. It is
    // emptied before the object is deleted, or it would hold a dangling pointer.
    SetManagerInSlot(kInputManagerSlot, input);
    ApplicationCall_Quit();
    EXPECT_TRUE(input->IsQuitRequested());
    EXPECT_TRUE(input->IsStopRequested());
    SetManagerInSlot(kInputManagerSlot, nullptr);
    DeleteEngineObject(input);

    CoreServices services = GetCoreServices();
    services.logEntryHandlersInvoker = &RecordAppCallLog;
    ScopedServices<CoreServices, GetCoreServices, InstallCoreServices> scope(services);
    g_AppCallLogs.clear();
    // The %s has to come out as typed: script text is data for the log line, not its format. A
    // null string leaves just the prefix.
    ScriptingStringPtr script = ScriptingStringNew("rm -rf %s");
    ScriptingStringPtr none = nullptr;
    ApplicationCall_InternalExternalCall(&script);
    ApplicationCall_InternalExternalCall(&none);
    EXPECT_EQ((std::vector<std::string>{ "External Call: rm -rf %s", "External Call: " }), g_AppCallLogs);
}

TEST(ApplicationCalls, OpenURLIsRecordedUnlessTheShellOpensIt)
{
    ClearRecordedOpenURLs();
    ScriptingStringPtr url = ScriptingStringNew("https://example.invalid/a b;touch x");
    ApplicationCall_OpenURL(&url);
    ASSERT_EQ(1, GetRecordedOpenURLCount());
    EXPECT_STREQ("https://example.invalid/a b;touch x", GetRecordedOpenURL(0));

    g_OpenedByShell.clear();
    ExportSystemServices services = GetExportSystemServices();
    services.openURL = &ShellOpenURL;
    ScopedServices<ExportSystemServices, GetExportSystemServices, InstallExportSystemServices> scope(services);
    ScriptingStringPtr none = nullptr;
    ApplicationCall_OpenURL(&none);
    EXPECT_EQ(std::vector<std::string>{ "" }, g_OpenedByShell);
    // Still the one URL from before the shell's function was installed: a URL handed to the shell
    // is not recorded as well.
    EXPECT_EQ(1, GetRecordedOpenURLCount());
    ClearRecordedOpenURLs();

    ApplicationCall_SetTargetFrameRate(30);
    EXPECT_EQ(30, GetTargetFrameRate());
    ApplicationCall_SetTargetFrameRate(-1);
}

TEST(ApplicationCalls, LogForwarderRegistersOnceAndStaysSilentWithoutScriptManager)
{
    CallbackArray<const LogEntry&, LogType, bool>& callbacks = GetGlobalCallbacks().onLogEntry;
    // Compared as a difference, since other callbacks may be registered already. Registering twice
    // adds one, and the single false below takes it away, so registrations are not counted up.
    const uint32_t before = callbacks.GetCount();
    ApplicationCall_SetLogCallbackDefined(true);
    ApplicationCall_SetLogCallbackDefined(true);
    EXPECT_EQ(before + 1, callbacks.GetCount());

    // No script manager exists in this executable: posting and forwarding reach no managed code.
    LogEntry entry;
    entry.message = "quiet";
    ForwardLogEntryToScripts(entry, 3, true);
    std::thread worker([&] { ForwardLogEntryToScripts(entry, 3, false); });
    worker.join();

    ApplicationCall_SetLogCallbackDefined(false);
    EXPECT_EQ(before, callbacks.GetCount());
}

TEST(ApplicationCalls, UnhandledExceptionRecordsOnTheMainThreadThenTraps)
{
    ClearRecordedUnhandledException();
    g_Traps = 0;
    ExportSystemServices services = GetExportSystemServices();
    services.trap = &DoubleTrap;
    ScopedServices<ExportSystemServices, GetExportSystemServices, InstallExportSystemServices> scope(services);
    ScriptingStringPtr type = ScriptingStringNew("System.InvalidOperationException");
    ScriptingStringPtr message = ScriptingStringNew("bad");
    ScriptingStringPtr trace = ScriptingStringNew("at Game.Update ()");

    // The worker goes first, while the record is empty: off the main thread the handler neither
    // records nor traps. Joining before the checks makes sure the call has finished.
    std::thread worker([&] { UnhandledExceptionCall_NativeUnhandledExceptionHandler(&type, &message, &trace); });
    worker.join();
    EXPECT_FALSE(HasRecordedUnhandledException());
    EXPECT_EQ(0, g_Traps);

    UnhandledExceptionCall_NativeUnhandledExceptionHandler(&type, &message, &trace);
    EXPECT_TRUE(HasRecordedUnhandledException());
    EXPECT_EQ(1, g_Traps);
    EXPECT_STREQ("System.InvalidOperationException", GetRecordedUnhandledExceptionText(0));
    EXPECT_STREQ("bad", GetRecordedUnhandledExceptionText(1));
    EXPECT_STREQ("at Game.Update ()", GetRecordedUnhandledExceptionText(2));
    ClearRecordedUnhandledException();
}
