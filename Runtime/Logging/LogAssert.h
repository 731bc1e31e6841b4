#pragma once
// One entry point for every error, warning, assertion and message: PostLogEntry.
#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

// Mode flags of a log entry.
enum LogMessageFlags : int32_t
{
    kError = 1 << 0,                 // 0x1
    kAssert = 1 << 1,                // 0x2
    kLog = 1 << 2,                   // 0x4
    kFatal = 1 << 4,                 // 0x10
    kAssetImportError = 1 << 6,      // 0x40
    kAssetImportWarning = 1 << 7,    // 0x80
    kScriptingError = 1 << 8,        // 0x100
    kScriptingWarning = 1 << 9,      // 0x200
    kScriptingLog = 1 << 10,         // 0x400
    kScriptCompileError = 1 << 11,   // 0x800
    kScriptCompileWarning = 1 << 12, // 0x1000
    kStickyError = 1 << 13,          // 0x2000
    kMayIgnoreLineNumber = 1 << 14,  // 0x4000
    kReportBug = 1 << 15,            // 0x8000: passed on to handlers
    kScriptingException = 1 << 17,   // 0x20000
    kDontExtractStacktrace = 1 << 18,// 0x40000
    kScriptingAssertion = 1 << 21,   // 0x200000
    kStacktraceIsPostprocessed = 1 << 22, // 0x400000: post the entry unchanged
};

// The modes engine code posts with.
enum
{
    kLogModeError = 0x11,
    kLogModePlainError = 0x1,
    kLogModeWarning = 0x200,
    kLogModeLog = 0x4,
    kLogModeOutOfMemory = 0x8011,
};

// Log types.
enum LogType
{
    LogType_Error = 0,
    LogType_Assert = 1,
    LogType_Warning = 2,
    LogType_Log = 3,
    LogType_Exception = 4,
    LogType_NumLevels
};

// Console print types (the first argument of the print hook).
enum ConsolePrintType
{
    kPrintError = 0,
    kPrintAssert = 1,
    kPrintWarning = 2,
    kPrintLog = 3,
    kPrintPlain = 5,
};

// Stack-trace settings per log type.
enum StackTraceLogType
{
    StackTraceLogType_None = 0,
    StackTraceLogType_ScriptOnly = 1,
    StackTraceLogType_Full = 2,
};

struct LogEntry
{
    const char* message = "";
    const char* strippedStacktrace = nullptr;
    const char* stacktrace = nullptr;
    int32_t errorNum = 0;
    const char* file = "";
    int32_t line = 0;
    int32_t mode = 0;
    int32_t instanceID = 0;
    int32_t identifier = 0;
    void* context = nullptr;
    bool forwardToHandlers = true;
};

#include "Runtime/Utilities/CoreStringFwd.h"

// The print hook: (print type, format, argument list); answering false stops the standard-output copy.
typedef bool (*LogPrintHook)(int printType, const char* format, va_list args);

// The stack-trace provider fills the stripped and the full trace and may replace file and line by
// the script location.
typedef void (*StackTraceProvider)(const char* message, core::string& strippedStackTrace, core::string& stackTrace,
                                   int errorNum, core::string& file, int& line, int mode, int instanceID);

void PostLogEntry(const LogEntry& entry);

// The engine's teardown keeps other threads out of the log: from CloseLogToOtherThreads on, an
// entry posted on any thread but the main one is only printed to standard output (and errors to
// standard error), with no stack trace and no log-entry handler, since what those read (the
// scripting tables, the handlers' objects) is being destroyed. The call returns once the entries
// other threads were already processing are done. A thread the teardown cannot end (a script's
// own thread) may go on logging until the process ends. OpenLogToOtherThreads, at the next core
// start, lets them in again.
void CloseLogToOtherThreads();
void OpenLogToOtherThreads();
bool IsLogClosedToOtherThreads();
void PostLogMessage(const char* message, int errorNum, const char* file, int line, int mode,
                    int instanceID = 0, int identifier = 0, void* context = nullptr);
void LogPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PrintToConsole(int printType, const char* format, va_list args);

// What one thread prints to the console, held back for another thread to print later: the loading
// thread's lines, which the main thread prints where it takes that thread's work up, so that a run
// at a fixed frame time prints its lines in the same order every time, however the threads' timing
// fell. The print hook still sees each line as it comes.
struct HeldConsoleOutput
{
    struct Piece
    {
        int printType;
        std::string text;
    };
    std::vector<Piece> pieces;

    HeldConsoleOutput() = default;
    HeldConsoleOutput(const HeldConsoleOutput&) = delete;
    HeldConsoleOutput& operator=(const HeldConsoleOutput&) = delete;
    // Prints what is still held.
    ~HeldConsoleOutput();
};
// From now on the calling thread's console lines go to `held` (null: to the console again).
void HoldConsoleOutput(HeldConsoleOutput* held);
// Prints the held lines on the calling thread, in their order, and empties `held`.
void PrintHeldConsoleOutput(HeldConsoleOutput& held);
void PrintLongMessage(const char* text, int maxLineLength = -1);
// Prints a list of space-separated names (a driver's extension list) in lines of at most
// maxLineLength characters (-1: 1,023), each line broken at a space and without the spaces at its
// ends; a name longer than the limit is printed whole on a line of its own. A blank text prints nothing.
void PrintSpaceSeparatedList(const char* text, int maxLineLength = -1);

// Set the members of the core service record (Runtime/Utilities/CoreServices.h) of the same names.
void SetLogPrintHook(LogPrintHook hook);
void SetStackTraceProvider(StackTraceProvider provider);
void SetStackTraceLogType(LogType logType, StackTraceLogType setting);
void SetStackTraceLogTypeForAll(StackTraceLogType setting);
StackTraceLogType GetStackTraceLogType(LogType logType);

// The log type an entry's mode flags give.
LogType LogTypeFromMode(int mode);

// Log-entry handlers (entry, log type, posted on the main thread). The global callbacks record owns
// the handler list; it installs its invoker in the core service record when it comes up.
typedef void (*LogEntryHandlersInvoker)(const LogEntry& entry, LogType type, bool isMainThread);

// Convenience macros with the caller's file and line.
#define ErrorString(msg) PostLogMessage((msg), 0, __FILE__, __LINE__, kLogModeError)
#define ErrorStringObject(msg, instanceID) PostLogMessage((msg), 0, __FILE__, __LINE__, kLogModeError, (instanceID))
#define WarningString(msg) PostLogMessage((msg), 0, __FILE__, __LINE__, kLogModeWarning)
#define WarningStringObject(msg, instanceID) PostLogMessage((msg), 0, __FILE__, __LINE__, kLogModeWarning, (instanceID))
#define LogString(msg) PostLogMessage((msg), 0, __FILE__, __LINE__, kLogModeLog)
#define AssertString(msg) PostLogMessage((msg), 0, __FILE__, __LINE__, kAssert)

// printf-style variants: the message is formatted first.
void PostLogMessageFormat(const char* file, int line, int mode, int instanceID, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
#define ErrorStringFormat(...) PostLogMessageFormat(__FILE__, __LINE__, kLogModeError, 0, __VA_ARGS__)
#define WarningStringFormat(...) PostLogMessageFormat(__FILE__, __LINE__, kLogModeWarning, 0, __VA_ARGS__)
#define LogStringFormat(...) PostLogMessageFormat(__FILE__, __LINE__, kLogModeLog, 0, __VA_ARGS__)

#define AssertMsg(cond, msg) do { if (!(cond)) AssertString(msg); } while (0)
#define Assert(cond) AssertMsg(cond, "Assertion failed on expression: '" #cond "'")
