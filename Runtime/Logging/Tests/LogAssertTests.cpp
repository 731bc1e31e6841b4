/*
 * Runs the logging functions against a recording print hook and recording handlers, then checks
 * the format, print type, log type, trace and location that came out. The fixture installs both
 * recorders as core services before a test and puts the earlier services back afterwards, so tests
 * read results from the shared g_Printed and g_Handled lists. These lists have no lock: a test
 * that logs from another thread joins it before reading them. Tests about real standard output
 * capture it and either remove the hook or change its answer.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Utilities/CoreServices.h"
#include "Runtime/Utilities/CoreString.h"

namespace
{
    // Has to match the logger's format character for character, because the hook decides by this
    // comparison which arguments it may pull from the argument list.
    const char kDecoratedFormat[] = "%s %s(%sFilename: %s Line: %i)%s";

    // One line that reached the print hook, with its arguments taken apart.
    struct PrintedLine
    {
        int printType;
        std::string format;
        std::vector<std::string> strings;  // the %s arguments in order
        int line = 0;                      // the %i argument of the decorated format
        std::string text;                  // the formatted line
    };

    // Holds copies of the entry's text, so a test can still read it after the posting call has
    // returned.
    struct HandledEntry
    {
        std::string message;
        std::string file;
        int line;
        std::string stackTrace;
        std::string strippedStackTrace;
        LogType type;
        bool isMainThread;
        int mode;
    };

    // SetUp empties both lists before each test; loops over case tables clear g_Printed again so
    // that index 0 is the current case's line.
    std::vector<PrintedLine> g_Printed;
    std::vector<HandledEntry> g_Handled;
    // What the hook returns to the logger: true lets the text go on to standard output as well,
    // false keeps it with the hook.
    bool g_HookAnswer = false;
    // Runs inside the handler call, so a test can log again while the outer entry is still being
    // handled.
    void (*g_HandlerAction)(const LogEntry&) = nullptr;

    bool RecordingPrintHook(int printType, const char* format, va_list args)
    {
        PrintedLine p;
        p.printType = printType;
        p.format = format;
        // Formatting uses up an argument list, so it works on a copy and leaves args untouched for
        // the va_arg reads below.
        va_list copy;
        va_copy(copy, args);
        // Text longer than 8191 characters is cut here, but the separate strings keep their full
        // length.
        char buffer[8192];
        vsnprintf(buffer, sizeof buffer, format, copy);
        va_end(copy);
        p.text = buffer;
        // Only formats with known argument types are taken apart, since reading a va_arg with the
        // wrong type is undefined. For other formats strings stays empty and only text can be
        // checked.
        if (p.format == kDecoratedFormat)
        {
            // The reads follow the format's order: four strings, the line number, then the closing
            // string. That makes strings[4] the text after the bracket.
            for (int i = 0; i < 4; ++i)
                p.strings.push_back(va_arg(args, const char*));
            p.line = va_arg(args, int);
            p.strings.push_back(va_arg(args, const char*));
        }
        else if (p.format == "%s\n")
            p.strings.push_back(va_arg(args, const char*));
        g_Printed.push_back(p);
        return g_HookAnswer;
    }

    void RecordingHandlers(const LogEntry& entry, LogType type, bool isMainThread)
    {
        // A null trace is recorded as "<null>", so tests can tell it from a trace that was filled
        // in but empty.
        g_Handled.push_back({ entry.message, entry.file, entry.line, entry.stacktrace ? entry.stacktrace : "<null>",
                              entry.strippedStacktrace ? entry.strippedStacktrace : "<null>", type, isMainThread, entry.mode });
        // Runs after the entry is recorded, so an outer entry stands before the ones its action
        // posts.
        if (g_HandlerAction != nullptr)
            g_HandlerAction(entry);
    }

    // Builds results that show what the provider was given: the message appears in the full trace,
    // a nonzero error number adds a suffix, and the line is the incoming one plus 100.
    void ScriptLocationProvider(const char* message, core::string& stripped, core::string& full, int errorNum,
                                core::string& file, int& line, int, int)
    {
        stripped = "stripped";
        full = core::string("at ") + message;
        if (errorNum != 0)
            full += " (numbered)";
        file = "Assets/Scripts/Player.cs";
        line = line + 100;
    }

    class LogTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            g_Printed.clear();
            g_Handled.clear();
            g_HookAnswer = false;
            g_HandlerAction = nullptr;
            // Has to be read before the recorders are installed, or TearDown would put the
            // recorders back instead of the earlier services.
            m_Previous = GetCoreServices();
            // Names only the two recorders and leaves the rest of the record at its defaults; a
            // test that wants a stack trace provider sets one itself.
            CoreServices services;
            services.logPrintHook = RecordingPrintHook;
            services.logEntryHandlersInvoker = RecordingHandlers;
            InstallCoreServices(services);
            RestoreDefaultSettings();
        }
        void TearDown() override
        {
            InstallCoreServices(m_Previous);
            RestoreDefaultSettings();
        }
        CoreServices m_Previous;
        static void RestoreDefaultSettings()
        {
            // The order matters: the call for all types would overwrite the separate setting for
            // LogType_Log if it came second.
            SetStackTraceLogTypeForAll(StackTraceLogType_ScriptOnly);
            SetStackTraceLogType(LogType_Log, StackTraceLogType_None);
        }
        static void Post(const char* message, int mode, int errorNum = 0, const char* file = "", int line = 12)
        {
            PostLogMessage(message, errorNum, file, line, mode);
        }
    };
}

// Log type and print type are chosen separately from the mode bits. kScriptingException alone
// prints as an error; with kScriptingLog added it prints as a log, while its log type stays
// LogType_Exception. Mode 0 is a log that prints as an error.
TEST_F(LogTest, ModesGiveLogAndPrintTypes)
{
    struct Case { int mode; LogType type; int printType; };
    const Case cases[] = {
        { kLogModeError, LogType_Error, kPrintError },
        { kLogModePlainError, LogType_Error, kPrintError },
        { kLogModeOutOfMemory, LogType_Error, kPrintError },
        { kAssetImportError, LogType_Error, kPrintError },
        { kStickyError, LogType_Error, kPrintError },
        { kAssert, LogType_Assert, kPrintAssert },
        { kScriptingAssertion, LogType_Assert, kPrintAssert },
        { kLogModeWarning, LogType_Warning, kPrintWarning },
        { kAssetImportWarning, LogType_Warning, kPrintWarning },
        { kScriptCompileWarning, LogType_Warning, kPrintError },   // prints as an error
        { kScriptingException, LogType_Exception, kPrintError },   // prints as an error
        { kScriptingException | kScriptingLog, LogType_Exception, kPrintLog },
        { kLogModeLog, LogType_Log, kPrintLog },
        { kScriptingLog, LogType_Log, kPrintLog },
        { 0, LogType_Log, kPrintError },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode 0x" << std::hex << c.mode);
        EXPECT_EQ(c.type, LogTypeFromMode(c.mode));
        g_Printed.clear();
        SetStackTraceLogTypeForAll(StackTraceLogType_None);
        Post("m", c.mode);
        ASSERT_EQ(1u, g_Printed.size());
        EXPECT_EQ(c.printType, g_Printed[0].printType);
    }
}

TEST_F(LogTest, StackTraceSettingsStartWithTheDefaults)
{
    TearDown();  // the fixture's restore equals the start-up values
    // Indexed by the numeric LogType value; the single None stands at the place of LogType_Log.
    const StackTraceLogType expected[] = { StackTraceLogType_ScriptOnly, StackTraceLogType_ScriptOnly, StackTraceLogType_ScriptOnly,
                                           StackTraceLogType_None, StackTraceLogType_ScriptOnly, StackTraceLogType_ScriptOnly };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(expected[i], GetStackTraceLogType(static_cast<LogType>(i))) << i;
    SetStackTraceLogType(LogType_Warning, StackTraceLogType_Full);
    EXPECT_EQ(StackTraceLogType_Full, GetStackTraceLogType(LogType_Warning));
    // Pairs with the early TearDown: the recorders are installed again and m_Previous is saved
    // again, so the framework's own TearDown has a matching state to undo. It also resets the
    // warning setting changed above.
    SetUp();
}

// Checks how the stack trace setting, the mode and the error number together choose between the
// bare "%s\n" line and the decorated one, and what each argument then holds.
TEST_F(LogTest, ConsoleFormatsFollowTheSettings)
{
    struct Case
    {
        const char* name;
        int mode;
        int errorNum;
        // The log type whose setting the case changes; the other types keep their defaults.
        LogType settingType;
        StackTraceLogType setting;
        const char* format;
        // For the decorated format: message with trace, separator, error text, file, closing
        // newlines.
        std::vector<std::string> strings;
        int printType;
    };
    // The second and fourth rows differ only in kDontExtractStacktrace, which wins over the full
    // setting. With setting None, kLogModeLog and kLogModeError print bare, while kLogModeWarning
    // and kScriptingError keep the decorated form with an empty trace.
    const Case cases[] = {
        { "script-only setting without provider", kLogModeError, 0, LogType_Error, StackTraceLogType_ScriptOnly,
          kDecoratedFormat, { "abc\n", "\n", "", "", "\n\n" }, kPrintError },
        { "full setting", kLogModeError, 0, LogType_Error, StackTraceLogType_Full,
          kDecoratedFormat, { "abc\nStacktrace is not supported on this platform.", "\n", "", "", "\n\n" }, kPrintError },
        { "error number", kLogModeError, 5, LogType_Error, StackTraceLogType_ScriptOnly,
          kDecoratedFormat, { "abc\n", "\n", "Error: 5 ", "", "\n\n" }, kPrintError },
        { "no stack trace flag", int(kLogModeError) | int(kDontExtractStacktrace), 0, LogType_Error, StackTraceLogType_Full,
          kDecoratedFormat, { "abc\n", "\n", "", "", "\n\n" }, kPrintError },
        { "log with setting 0", kLogModeLog, 0, LogType_Log, StackTraceLogType_None,
          "%s\n", { "abc" }, kPrintLog },
        { "error with setting 0", kLogModeError, 0, LogType_Error, StackTraceLogType_None,
          "%s\n", { "abc" }, kPrintError },
        { "warning 0x200 with setting 0", kLogModeWarning, 0, LogType_Warning, StackTraceLogType_None,
          kDecoratedFormat, { "abc\n", "\n", "", "", "\n\n" }, kPrintWarning },
        { "scripting error with setting 0", kScriptingError, 0, LogType_Error, StackTraceLogType_None,
          kDecoratedFormat, { "abc\n", "\n", "", "", "\n\n" }, kPrintError },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Undoes the setting of the case before, which may have been for another log type.
        RestoreDefaultSettings();
        SetStackTraceLogType(c.settingType, c.setting);
        g_Printed.clear();
        Post("abc", c.mode, c.errorNum);
        ASSERT_EQ(1u, g_Printed.size());
        EXPECT_EQ(c.format, g_Printed[0].format);
        EXPECT_EQ(c.strings, g_Printed[0].strings);
        EXPECT_EQ(c.printType, g_Printed[0].printType);
        // The bare format carries no line number, so the recorded line would be 0 there.
        if (c.format == std::string(kDecoratedFormat))
        {
            EXPECT_EQ(12, g_Printed[0].line);
        }
    }
}

// With kStacktraceIsPostprocessed set, the entry is taken as given: even the full setting adds no
// trace, a null trace reaches the handlers as null, and the line ends in one newline instead of
// two.
TEST_F(LogTest, PostprocessedEntriesArePostedUnchanged)
{
    LogEntry entry;
    entry.message = "abc";
    entry.file = "";
    entry.line = 12;
    entry.mode = int(kLogModeError) | int(kStacktraceIsPostprocessed);
    entry.strippedStacktrace = nullptr;
    entry.stacktrace = nullptr;
    SetStackTraceLogType(LogType_Error, StackTraceLogType_Full);
    PostLogEntry(entry);
    ASSERT_EQ(1u, g_Printed.size());
    EXPECT_EQ((std::vector<std::string>{ "abc", "", "", "", "\n" }), g_Printed[0].strings);
    // The two spaces after "Filename:" are the format's own, standing on either side of the empty
    // file name.
    EXPECT_EQ("abc (Filename:  Line: 12)\n", g_Printed[0].text);
    ASSERT_EQ(1u, g_Handled.size());
    EXPECT_EQ("<null>", g_Handled[0].stackTrace);

    // A trace that is supplied gets joined to the message with a newline; without one the message
    // stays as it was.
    entry.stacktrace = "given trace";
    PostLogEntry(entry);
    EXPECT_EQ("abc\ngiven trace", g_Printed[1].strings[0]);
}

TEST_F(LogTest, ErrorsReachHandlersAndConsoleWithFileAndLine)
{
    // Keep the ErrorString call on the very next line: the expected number is this line's plus 1,
    // so anything put between them makes the check fail.
    int expectedLine = __LINE__ + 1;
    ErrorString("something broke");
    ASSERT_EQ(1u, g_Handled.size());
    EXPECT_EQ("something broke", g_Handled[0].message);
    EXPECT_EQ(__FILE__, g_Handled[0].file);
    EXPECT_EQ(expectedLine, g_Handled[0].line);
    EXPECT_EQ(LogType_Error, g_Handled[0].type);
    EXPECT_TRUE(g_Handled[0].isMainThread);
    EXPECT_EQ(kLogModeError, g_Handled[0].mode);
    EXPECT_EQ("", g_Handled[0].stackTrace);  // filled in, empty without a provider

    ASSERT_EQ(1u, g_Printed.size());
    // Pieced together from the format: "something broke\n", its space, the "\n" separator, the
    // bracket with an empty error text, then two newlines.
    EXPECT_EQ(std::string("something broke\n \n(Filename: ") + __FILE__ + " Line: " + std::to_string(expectedLine) + ")\n\n",
              g_Printed[0].text);

    // The handlers get the message already formatted, together with the file of the calling line.
    ErrorStringFormat("value %d out of range %s", 7, "[0, 5]");
    ASSERT_EQ(2u, g_Handled.size());
    EXPECT_EQ("value 7 out of range [0, 5]", g_Handled[1].message);
    EXPECT_EQ(__FILE__, g_Handled[1].file);

    // Joined before the list is read, since the worker's entry is recorded on the worker thread.
    std::thread worker([] { WarningString("from a worker"); });
    worker.join();
    ASSERT_EQ(3u, g_Handled.size());
    EXPECT_FALSE(g_Handled[2].isMainThread);
    EXPECT_EQ(LogType_Warning, g_Handled[2].type);

    // forwardToHandlers only keeps the entry from the handlers: the handled count stays at 3 while
    // the console still gets the line, bare because LogType_Log has no trace by default.
    LogEntry quiet;
    quiet.message = "not forwarded";
    quiet.mode = kLogModeLog;
    quiet.forwardToHandlers = false;
    PostLogEntry(quiet);
    EXPECT_EQ(3u, g_Handled.size());
    EXPECT_EQ("not forwarded\n", g_Printed.back().text);
}

TEST_F(LogTest, ProviderSuppliesTracesAndTheScriptLocation)
{
    SetStackTraceProvider(ScriptLocationProvider);
    Post("boom", kLogModeError, 3, "Runtime/Engine.cpp", 7);
    ASSERT_EQ(1u, g_Handled.size());
    EXPECT_EQ("at boom (numbered)", g_Handled[0].stackTrace);
    EXPECT_EQ("stripped", g_Handled[0].strippedStackTrace);
    EXPECT_EQ("Assets/Scripts/Player.cs", g_Handled[0].file);
    EXPECT_EQ(107, g_Handled[0].line);
    ASSERT_EQ(1u, g_Printed.size());
    // The console shows the full trace; the stripped one goes to the handlers only.
    EXPECT_EQ("boom\nat boom (numbered) \n(Error: 3 Filename: Assets/Scripts/Player.cs Line: 107)\n\n", g_Printed[0].text);

    // Only the script-only setting asks the provider.
    SetStackTraceLogType(LogType_Error, StackTraceLogType_Full);
    Post("boom", kLogModeError);
    // Posted without a file, so an empty name here shows that the provider was not asked and the
    // location stayed as given.
    EXPECT_EQ("", g_Handled[1].file);
    EXPECT_EQ("Stacktrace is not supported on this platform.", g_Handled[1].stackTrace);
}

// An entry is printed after its handlers have run, so "inner", posted from the handler of "outer",
// reaches the console first.
TEST_F(LogTest, NestedEntriesArePrintedOneLevelDeep)
{
    g_HandlerAction = [](const LogEntry& entry) {
        if (std::string(entry.message) == "outer")
            PostLogMessage("inner", 0, "", 1, kLogModeLog);
        else if (std::string(entry.message) == "inner")
            PostLogMessage("innermost", 0, "", 2, kLogModeLog);
    };
    Post("outer", kLogModeLog);
    // "innermost" is posted two levels deep and is dropped: it shows up neither here nor among the
    // printed lines.
    ASSERT_EQ(2u, g_Handled.size());
    EXPECT_EQ("outer", g_Handled[0].message);
    EXPECT_EQ("inner", g_Handled[1].message);
    ASSERT_EQ(2u, g_Printed.size());
    EXPECT_EQ("inner\n", g_Printed[0].text);
    EXPECT_EQ("outer\n", g_Printed[1].text);

    // The depth is back to 0 afterwards.
    g_HandlerAction = nullptr;
    Post("again", kLogModeLog);
    EXPECT_EQ("again\n", g_Printed.back().text);
}

// Goes through the three outcomes: hook and standard output, hook alone, and standard output alone
// when no hook is set.
TEST_F(LogTest, PrintHookDecidesAboutStandardOutput)
{
    testing::internal::CaptureStdout();
    g_HookAnswer = true;
    LogPrintf("both %d\n", 1);
    g_HookAnswer = false;
    LogPrintf("hook only %d\n", 2);
    SetLogPrintHook(nullptr);
    LogPrintf("stdout only %d\n", 3);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ("both 1\nstdout only 3\n", out);
    // The third line was printed after the hook had been removed, so only two were recorded.
    ASSERT_EQ(2u, g_Printed.size());
    EXPECT_EQ(kPrintPlain, g_Printed[0].printType);
    EXPECT_EQ("hook only 2\n", g_Printed[1].text);
}

// A thread's held lines reach the console only when another thread prints them, in their order and
// after what that thread printed meanwhile; the print hook saw each as it came; what is still held
// when the holder goes is printed then, and the thread prints straight to the console again.
TEST_F(LogTest, HeldLinesArePrintedWhereAnotherThreadPrintsThem)
{
    // Without a hook the lines take their way to standard output, which is the order this test is
    // about.
    SetLogPrintHook(nullptr);
    testing::internal::CaptureStdout();
    {
        // Lives in an inner scope because its end prints what is still held; that has to happen
        // before the captured text is read.
        HeldConsoleOutput held;
        std::thread loader([&held] {
            HoldConsoleOutput(&held);
            LogPrintf("loaded %d\n", 1);
            Post("loaded two", kLogModeLog);
            // Ends the holding for this thread but leaves the two lines in held. That is why
            // "loader again" comes out first of all, ahead of lines logged earlier.
            HoldConsoleOutput(nullptr);
            LogPrintf("loader again\n");
        });
        loader.join();
        LogPrintf("main before\n");
        PrintHeldConsoleOutput(held);
        LogPrintf("main after\n");
        PrintHeldConsoleOutput(held);  // printed once
        std::thread late([&held] {
            HoldConsoleOutput(&held);
            LogPrintf("held to the end\n");
            HoldConsoleOutput(nullptr);
        });
        late.join();
    }
    EXPECT_EQ("loader again\nmain before\nloaded 1\nloaded two\nmain after\nheld to the end\n", testing::internal::GetCapturedStdout());
}

namespace
{
    // These are atomic because the provider runs on the posting thread while the test's thread
    // watches them.
    std::atomic<int> g_ProviderCalls{0};
    std::atomic<bool> g_InProvider{false};
    std::atomic<bool> g_ProviderLeft{false};

    // Holds the first entry until the log is closed to other threads, and a while after, as a
    // script's stack trace would be read while the teardown starts.
    void SlowProvider(const char*, core::string&, core::string& full, int, core::string&, int&, int, int)
    {
        full = "at the thread";
        // fetch_add returns the count from before, so only the first caller goes on to wait; later
        // ones just supply their trace.
        if (g_ProviderCalls.fetch_add(1) != 0)
            return;
        g_InProvider = true;
        while (!IsLogClosedToOtherThreads())
            std::this_thread::yield();
        // Gives a close that did not wait for the entry time to return too early, with
        // g_ProviderLeft still false when the test checks it.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        g_ProviderLeft = true;
    }
}

// The teardown closes the log to other threads: it waits for the entry a thread is in, and later
// entries of other threads are printed bare, reaching neither the provider nor the handlers; the
// main thread's entries still do, and opening the log lets the threads in again.
TEST_F(LogTest, ClosingTheLogToOtherThreadsWaitsForTheirEntriesAndThenOnlyPrintsTheirs)
{
    // The log tells the main thread from the others by this id, so the test's own thread takes the
    // role and the earlier id is put back at the end.
    const ThreadId savedMain = GetMainThreadID();
    SetMainThreadID(CurrentThreadID());
    SetLogPrintHook(nullptr);
    SetStackTraceProvider(SlowProvider);
    g_ProviderCalls = 0;
    g_InProvider = false;
    g_ProviderLeft = false;

    std::thread inFlight([] { Post("in flight", kLogModeWarning); });
    // The close has to find an entry under way, so wait until the worker is inside the provider.
    while (!g_InProvider)
        std::this_thread::yield();
    // Started before the close, as the in-flight entry is printed only once the provider has seen
    // the log closed.
    testing::internal::CaptureStdout();
    CloseLogToOtherThreads();
    EXPECT_TRUE(g_ProviderLeft) << "the close waits for the entry the thread is in";
    inFlight.join();
    // The entry that was under way when the log closed is completed in full, with its trace and
    // handlers.
    ASSERT_EQ(1u, g_Handled.size());
    EXPECT_EQ("in flight", g_Handled[0].message);
    EXPECT_EQ("at the thread", g_Handled[0].stackTrace);

    std::thread late([] { Post("late warning", kLogModeWarning); Post("late line", kLogModeLog); });
    late.join();
    Post("main after", kLogModeWarning);
    const std::string printed = testing::internal::GetCapturedStdout();
    // The two calls belong to "in flight" and "main after"; the late thread's entries add none.
    EXPECT_EQ(2, g_ProviderCalls.load()) << "only the first entry and the main thread's ask the provider";
    ASSERT_EQ(2u, g_Handled.size());
    EXPECT_EQ("main after", g_Handled[1].message);
    // Searched for rather than compared whole, because the captured text also holds the in-flight
    // and main thread entries. The warning stands bare, without the Filename part it would
    // otherwise get.
    EXPECT_NE(printed.find("late warning\nlate line\n"), std::string::npos) << printed;

    OpenLogToOtherThreads();
    std::thread reopened([] { Post("reopened", kLogModeWarning); });
    reopened.join();
    ASSERT_EQ(3u, g_Handled.size());
    EXPECT_EQ("reopened", g_Handled[2].message);
    EXPECT_FALSE(g_Handled[2].isMainThread);
    SetMainThreadID(savedMain);
}

// A name list is broken only at spaces: no name is ever cut, and no line exceeds the limit unless a
// single name does.
TEST_F(LogTest, NameListsArePrintedInLinesBrokenAtSpaces)
{
    struct Case { std::string text; int maxLineLength; std::vector<std::string> lines; };
    // "GL_A GL_BB" has 10 characters, so it stays together at limit 10 and is split at 9. Spaces
    // between names are kept inside a line but dropped at a break and at both ends, and a list of
    // nothing but spaces prints nothing.
    const Case cases[] = {
        { "GL_A GL_BB GL_C", 9, { "GL_A", "GL_BB", "GL_C" } },
        { "GL_A GL_BB GL_C", 10, { "GL_A GL_BB", "GL_C" } },
        { " GL_A GL_B", 9, { "GL_A GL_B" } },  // the indexed form starts with a space
        { "GL_A  GL_B   GL_C ", 11, { "GL_A  GL_B", "GL_C" } },
        { "GL_VERY_LONG_NAME GL_X GL_Y", 9, { "GL_VERY_LONG_NAME", "GL_X GL_Y" } },
        { "GL_X GL_VERY_LONG_NAME", 9, { "GL_X", "GL_VERY_LONG_NAME" } },
        { "", 9, {} },
        { "   ", 9, {} },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        g_Printed.clear();
        PrintSpaceSeparatedList(c.text.c_str(), c.maxLineLength);
        std::vector<std::string> lines;
        for (const PrintedLine& p : g_Printed)
        {
            EXPECT_EQ("%s\n", p.format);
            lines.push_back(p.strings[0]);
        }
        EXPECT_EQ(c.lines, lines);
    }

    // A driver-sized list: 400 names of 12 to 40 characters in lines of at most 512.
    std::string list;
    std::vector<std::string> names;
    for (int i = 0; i < 400; ++i)
    {
        // The run of x is 5 to 33 characters long: i = 5 gives 5 + 35 % 29 = 11. Varying lengths
        // move the break to a different place in each line.
        names.push_back("GL_EXT_" + std::to_string(i) + std::string(size_t(5 + i * 7 % 29), 'x'));
        list += " " + names.back();
    }
    g_Printed.clear();
    PrintSpaceSeparatedList(list.c_str(), 512);
    std::vector<std::string> printedNames;
    for (size_t i = 0; i < g_Printed.size(); ++i)
    {
        const std::string& line = g_Printed[i].strings[0];
        EXPECT_LE(line.size(), 512u);
        // A line ends only when the next name no longer fits. The longest name has 43 characters,
        // so a full line has more than 512 - 1 - 43 = 468, above the bound of 464. The last line
        // may be shorter.
        if (i + 1 < g_Printed.size())
            EXPECT_GT(line.size(), 512u - 48u);  // filled up to the name that no longer fits
        for (size_t at = 0; at <= line.size();)
        {
            // For the last name find returns npos, which min turns into the line's length; the
            // next start then lies past the end and stops the loop.
            const size_t space = std::min(line.find(' ', at), line.size());
            printedNames.push_back(line.substr(at, space - at));
            at = space + 1;
        }
    }
    // Comparing the whole sequence shows that no name was lost, cut, repeated or moved.
    EXPECT_EQ(names, printedNames);
}

TEST_F(LogTest, LongMessagesArePrintedInPieces)
{
    struct Case { std::string text; int maxLineLength; std::vector<size_t> lengths; std::vector<std::string> pieces; };
    // A limit of -1 selects the default, which cuts 3000 characters into 1023 + 1023 + 954. Both
    // \r and \n end a piece and empty pieces are skipped. In the third row the newline starts a
    // new piece although "ij" leaves room for "kl".
    const Case cases[] = {
        { std::string(3000, 'x'), -1, { 1023, 1023, 954 }, {} },
        { "\r\n\r\nfirst line\r\n\r\nsecond\nthird\r", -1, {}, { "first line", "second", "third" } },
        { "abcdefghij\nkl", 4, {}, { "abcd", "efgh", "ij", "kl" } },
        { "\n\n", -1, {}, {} },
        { "", -1, {}, {} },
    };
    for (const Case& c : cases)
    {
        // Shortened so that a failure does not print all 3000 characters.
        SCOPED_TRACE(c.text.substr(0, 20));
        g_Printed.clear();
        PrintLongMessage(c.text.c_str(), c.maxLineLength);
        std::vector<std::string> pieces;
        std::vector<size_t> lengths;
        for (const PrintedLine& p : g_Printed)
        {
            EXPECT_EQ(kPrintPlain, p.printType);
            EXPECT_EQ("%s\n", p.format);
            pieces.push_back(p.strings[0]);
            lengths.push_back(p.strings[0].size());
        }
        // Rows with lengths compare sizes only. The others compare the text, so a row with both
        // lists empty checks that nothing was printed.
        if (!c.lengths.empty())
        {
            EXPECT_EQ(c.lengths, lengths);
        }
        else
        {
            EXPECT_EQ(c.pieces, pieces);
        }
    }
}

TEST_F(LogTest, TheLogSettersChangeOnlyTheirOwnMemberOfTheCoreRecord)
{
    // The fixture has already installed both recorders, so a setter that replaced the whole record
    // would lose them and fail the checks below.
    SetStackTraceProvider(ScriptLocationProvider);
    EXPECT_EQ(GetCoreServices().stackTraceProvider, &ScriptLocationProvider);
    EXPECT_EQ(GetCoreServices().logPrintHook, &RecordingPrintHook);
    EXPECT_EQ(GetCoreServices().logEntryHandlersInvoker, &RecordingHandlers);

    // Setting null has to clear just this member too and leave the provider in place.
    SetLogPrintHook(nullptr);
    EXPECT_EQ(GetCoreServices().logPrintHook, nullptr);
    EXPECT_EQ(GetCoreServices().stackTraceProvider, &ScriptLocationProvider);
    EXPECT_EQ(GetCoreServices().logEntryHandlersInvoker, &RecordingHandlers);
}
