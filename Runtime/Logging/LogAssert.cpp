// The log: classifies entries, attaches stack traces, hands them to the log-entry handlers and
// prints them through the print hook and standard output, errors and exceptions also to standard
// error.
#include "Runtime/Logging/LogAssert.h"
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <sys/stat.h>
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Utilities/CoreServices.h"
#include "Runtime/Utilities/CoreString.h"

namespace
{
    const int kStackTraceSettingCount = LogType_NumLevels + 1;  // one per log type and a spare
    // Indexed by LogType, so the order must follow that enum.
    const int kDefaultStackTraceSettings[kStackTraceSettingCount] = {
        StackTraceLogType_ScriptOnly,  // error
        StackTraceLogType_ScriptOnly,  // assert
        StackTraceLogType_ScriptOnly,  // warning
        StackTraceLogType_None,        // log
        StackTraceLogType_ScriptOnly,  // exception
        StackTraceLogType_ScriptOnly,  // spare
    };
    const char kStackTraceNotSupported[] = "Stacktrace is not supported on this platform.";
    const int kDefaultLongMessageLineLength = 1023;
    const int kMaxLogDepth = 2;

    // Spelled out one by one because atomics cannot be copied from the array above. A new log type
    // needs an entry in both lists.
    std::atomic<int> s_StackTraceSettings[kStackTraceSettingCount] = {
        {kDefaultStackTraceSettings[0]}, {kDefaultStackTraceSettings[1]}, {kDefaultStackTraceSettings[2]},
        {kDefaultStackTraceSettings[3]}, {kDefaultStackTraceSettings[4]}, {kDefaultStackTraceSettings[5]},
    };
    FILE* const s_ConsoleStream = stdout;

    // Nesting of log processing on this thread; entries beyond kMaxLogDepth are dropped.
    thread_local int t_LogDepth = 0;
    // Where this thread's console lines are held, when they are.
    thread_local HeldConsoleOutput* t_HeldOutput = nullptr;

    void WriteToConsole(int printType, const char* text);

    // Errors and exceptions also go to standard error, unless it is the file standard output goes to
    // (a terminal, or both streams into one pipe), where each would show twice.
    bool ErrorStreamIsSeparate()
    {
        // With no usable standard error there is nothing to write to, hence false. If only
        // standard output cannot be examined the answer is true, so errors still reach standard
        // error. A file is identified by device and inode together.
        struct stat error;
        if (fstat(fileno(stderr), &error) != 0)
            return false;
        struct stat output;
        return fstat(fileno(s_ConsoleStream), &output) != 0 || output.st_dev != error.st_dev || output.st_ino != error.st_ino;
    }

    // The first match wins. Error and exception flags have no test of their own and fall through
    // to the end: 0x11 gives kPrintError.
    int PrintTypeFromMode(int mode)
    {
        if (mode & (kLog | kScriptingLog))
            return kPrintLog;
        if (mode & (kAssetImportWarning | kScriptingWarning))
            return kPrintWarning;
        if (mode & (kAssert | kScriptingAssertion))
            return kPrintAssert;
        return kPrintError;
    }

    void PrintToConsoleFormat(int printType, const char* format, ...)
    {
        va_list args;
        va_start(args, format);
        PrintToConsole(printType, format, args);
        va_end(args);
    }

    // Runs the handlers first and prints afterwards, so whatever a handler logs appears before the
    // entry that caused it.
    void ProcessLogEntry(const LogEntry& entry)
    {
        // A handler or print hook may log in turn. An entry posted while handling another is still
        // processed at depth 1, but one posted from within that is dropped, which ends the
        // recursion.
        if (t_LogDepth >= kMaxLogDepth)
            return;
        ++t_LogDepth;

        LogType type = LogTypeFromMode(entry.mode);
        if (entry.forwardToHandlers)
        {
            // The invoker is null until the handler list's owner has installed it. Entries posted
            // before then are only printed.
            LogEntryHandlersInvoker invoker = GetCoreServices().logEntryHandlersInvoker;
            if (invoker != nullptr)
                invoker(entry, type, CurrentThreadIsMainThread());
        }

        const char* message = entry.message != nullptr ? entry.message : "";
        const char* file = entry.file != nullptr ? entry.file : "";
        int printType = PrintTypeFromMode(entry.mode);
        // With traces off for its type, an entry prints as its bare message. Scripting errors and
        // warnings get the file and line even then.
        if (GetStackTraceLogType(type) != StackTraceLogType_None || (entry.mode & (kScriptingError | kScriptingWarning)))
        {
            core::string text(kMemTempAlloc);
            const char* decorated = message;
            if (entry.stacktrace != nullptr)
            {
                size_t messageLength = strlen(message);
                size_t traceLength = strlen(entry.stacktrace);
                text.reserve(messageLength + 1 + traceLength);
                text.append(message, messageLength);
                text.append("\n", 1);
                text.append(entry.stacktrace, traceLength);
                // Out of memory: the bare message is still printed.
                if (text.size() == messageLength + 1 + traceLength)
                    decorated = text.c_str();
            }
            // A trace that is empty but not null still adds the newline, so such an entry counts
            // as multi-line: the location goes on a line of its own, followed by a blank line.
            bool multiLine = strchr(decorated, '\n') != nullptr;
            // Fits the longest number: "Error: -2147483648 " is 19 characters plus the terminator.
            char errorText[32] = "";
            if (entry.errorNum != 0)
                snprintf(errorText, sizeof errorText, "Error: %i ", entry.errorNum);
            PrintToConsoleFormat(printType, "%s %s(%sFilename: %s Line: %i)%s", decorated, multiLine ? "\n" : "",
                                 errorText, file, entry.line, multiLine ? "\n\n" : "\n");
        }
        else
            PrintToConsoleFormat(printType, "%s\n", message);

        // Every path past the increment has to get here, or this thread would lose a level of
        // logging for good.
        --t_LogDepth;
    }
}

// The most severe flag decides, whatever else is set: 0x3 (error and assert) is an error, and an
// exception flag outranks both. A mode with none of the tested flags is a plain log.
LogType LogTypeFromMode(int mode)
{
    if (mode & kScriptingException)
        return LogType_Exception;
    if (mode & (kError | kFatal | kAssetImportError | kScriptingError | kScriptCompileError | kStickyError))
        return LogType_Error;
    if (mode & (kAssert | kScriptingAssertion))
        return LogType_Assert;
    if (mode & (kAssetImportWarning | kScriptingWarning | kScriptCompileWarning))
        return LogType_Warning;
    return LogType_Log;
}

namespace
{
    // Other threads' entries in progress, and whether the teardown has closed the log to them.
    std::atomic<int> s_OtherThreadEntries{0};
    std::atomic<bool> s_ClosedToOtherThreads{false};

    // Completes a copy of the entry with stack traces and passes it on. The copy points into
    // strings local to this call, so a handler that wants to keep any text must copy it.
    void PostOpenLogEntry(const LogEntry& entry)
    {
        // Passed on untouched, with the caller's own traces and possibly null strings, which
        // ProcessLogEntry handles itself.
        if (entry.mode & kStacktraceIsPostprocessed)
        {
            ProcessLogEntry(entry);
            return;
        }

        LogEntry copy = entry;
        if (copy.message == nullptr)
            copy.message = "";
        if (copy.file == nullptr)
            copy.file = "";
        // Declared outside the switch because copy refers to their text until ProcessLogEntry
        // returns.
        core::string strippedStackTrace(kMemTempAlloc);
        core::string stackTrace(kMemTempAlloc);
        core::string file(kMemTempAlloc);

        if (!(copy.mode & kDontExtractStacktrace))
        {
            switch (GetStackTraceLogType(LogTypeFromMode(copy.mode)))
            {
                case StackTraceLogType_Full:
                    strippedStackTrace.assign_external(kStackTraceNotSupported);
                    stackTrace.assign_external(kStackTraceNotSupported);
                    break;
                case StackTraceLogType_ScriptOnly:
                {
                    StackTraceProvider provider = GetCoreServices().stackTraceProvider;
                    if (provider != nullptr)
                    {
                        core::string message(copy.message, kMemTempAlloc);
                        file.assign(copy.file);
                        // The provider may move the location to the script's, so it works on local
                        // values that are then written back into the copy.
                        int line = copy.line;
                        provider(message.c_str(), strippedStackTrace, stackTrace, copy.errorNum, file, line, copy.mode, copy.instanceID);
                        copy.file = file.c_str();
                        copy.line = line;
                    }
                    break;
                }
                default:
                    break;
            }
        }
        // Replaces whatever traces the caller supplied, with empty ones if none were extracted.
        // Only kStacktraceIsPostprocessed keeps the caller's.
        copy.strippedStacktrace = strippedStackTrace.c_str();
        copy.stacktrace = stackTrace.c_str();
        ProcessLogEntry(copy);
    }
}

void PostLogEntry(const LogEntry& entry)
{
    // The main thread is neither counted nor shut out, so it can go on logging normally while the
    // log is closed to others.
    if (CurrentThreadIsMainThread())
    {
        PostOpenLogEntry(entry);
        return;
    }
    // Counted before the flag is read: the closing thread stores the flag before it reads the count,
    // so either it waits for this entry or this entry sees the log closed.
    s_OtherThreadEntries.fetch_add(1);
    if (s_ClosedToOtherThreads.load())
    {
        // fetch_sub returns the old value, so 1 means the count has just reached zero. The closing
        // thread may have seen this short-lived count and be waiting on it.
        if (s_OtherThreadEntries.fetch_sub(1) == 1)
            s_OtherThreadEntries.notify_all();
        const char* message = entry.message != nullptr ? entry.message : "";
        std::string line(message);
        line += '\n';
        // Goes directly to the streams, past the print hook and any held output.
        WriteToConsole(PrintTypeFromMode(entry.mode), line.c_str());
        return;
    }
    PostOpenLogEntry(entry);
    if (s_OtherThreadEntries.fetch_sub(1) == 1)
        s_OtherThreadEntries.notify_all();
}

void CloseLogToOtherThreads()
{
    // Store first, read the count second, both in the default sequentially consistent order. With
    // a weaker order, an entry could miss the flag while this thread misses the entry. Must not be
    // called from within another thread's own entry, which would wait for itself.
    s_ClosedToOtherThreads.store(true);
    // wait returns once the count differs from the value passed, which need not mean zero, so the
    // count is read again each time.
    for (int inProgress = s_OtherThreadEntries.load(); inProgress != 0; inProgress = s_OtherThreadEntries.load())
        s_OtherThreadEntries.wait(inProgress);
}

void OpenLogToOtherThreads() { s_ClosedToOtherThreads.store(false); }
bool IsLogClosedToOtherThreads() { return s_ClosedToOtherThreads.load(); }

// Turns null texts into empty ones and starts with empty traces; PostLogEntry fills those in.
void PostLogMessage(const char* message, int errorNum, const char* file, int line, int mode, int instanceID, int identifier, void* context)
{
    LogEntry entry;
    entry.message = message != nullptr ? message : "";
    entry.strippedStacktrace = "";
    entry.stacktrace = "";
    entry.errorNum = errorNum;
    entry.file = file != nullptr ? file : "";
    entry.line = line;
    entry.mode = mode;
    entry.instanceID = instanceID;
    entry.identifier = identifier;
    entry.context = context;
    entry.forwardToHandlers = true;
    PostLogEntry(entry);
}

void PostLogMessageFormat(const char* file, int line, int mode, int instanceID, const char* format, ...)
{
    // The same limit as Format: longer messages are cut.
    char message[10240];
    va_list args;
    va_start(args, format);
    // Keeps at most 10,239 characters and the terminator. The result is later printed through
    // "%s", so percent signs in it are not expanded again.
    vsnprintf(message, sizeof message, format, args);
    va_end(args);
    PostLogMessage(message, 0, file, line, mode, instanceID);
}

// Offers the line to the hook, then either stores it for later or writes it out. A va_list can be
// walked only once, so each extra use gets its own copy.
void PrintToConsole(int printType, const char* format, va_list args)
{
    LogPrintHook hook = GetCoreServices().logPrintHook;
    if (hook != nullptr)
    {
        va_list hookArgs;
        va_copy(hookArgs, args);
        bool printAlso = hook(printType, format, hookArgs);
        va_end(hookArgs);
        // A refusal by the hook also stops the held copy and the one for standard error.
        if (!printAlso)
            return;
    }
    if (HeldConsoleOutput* held = t_HeldOutput)
    {
        va_list measure;
        va_copy(measure, args);
        // A first pass without a buffer only measures; the length it returns leaves out the
        // terminator.
        const int length = vsnprintf(nullptr, 0, format, measure);
        va_end(measure);
        if (length < 0)
            return;
        HeldConsoleOutput::Piece piece{printType, std::string(size_t(length), '\0')};
        // Writes the terminator onto the string's own closing null: "hi\n" has length 3 and 4
        // bytes are written.
        vsnprintf(piece.text.data(), size_t(length) + 1, format, args);
        held->pieces.push_back(std::move(piece));
        return;
    }
    va_list errorArgs;
    // Copied before the first vfprintf uses up args.
    va_copy(errorArgs, args);
    vfprintf(s_ConsoleStream, format, args);
    fflush(s_ConsoleStream);
    if (printType == kPrintError && ErrorStreamIsSeparate())
    {
        vfprintf(stderr, format, errorArgs);
        fflush(stderr);
    }
    va_end(errorArgs);
}

namespace
{
    // Takes finished text, not a format, so percent signs come out as they are. The hook is not
    // called: held lines already passed it when they were stored.
    void WriteToConsole(int printType, const char* text)
    {
        fputs(text, s_ConsoleStream);
        fflush(s_ConsoleStream);
        if (printType == kPrintError && ErrorStreamIsSeparate())
        {
            fputs(text, stderr);
            fflush(stderr);
        }
    }
}

HeldConsoleOutput::~HeldConsoleOutput()
{
    // t_HeldOutput belongs to the current thread, so this detaches only when the holding thread
    // destroys the object. If another thread is to destroy it, the holding thread must first call
    // HoldConsoleOutput with null or another target.
    if (t_HeldOutput == this)
        t_HeldOutput = nullptr;
    PrintHeldConsoleOutput(*this);
}

// Only stores the pointer: the caller keeps ownership, and lines in a previous target stay there
// unprinted.
void HoldConsoleOutput(HeldConsoleOutput* held) { t_HeldOutput = held; }

// There is no lock, so the holding thread must have stopped adding lines. Emptying the list keeps
// the destructor from printing them again.
void PrintHeldConsoleOutput(HeldConsoleOutput& held)
{
    for (const HeldConsoleOutput::Piece& piece : held.pieces)
        WriteToConsole(piece.printType, piece.text.c_str());
    held.pieces.clear();
}

void LogPrintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    PrintToConsole(kPrintPlain, format, args);
    va_end(args);
}

void PrintLongMessage(const char* text, int maxLineLength)
{
    if (text == nullptr)
        return;
    // A length of 0 could never make progress: treat every non-positive length as the default.
    size_t limit = maxLineLength > 0 ? static_cast<size_t>(maxLineLength) : kDefaultLongMessageLineLength;
    const char* p = text;
    while (*p == '\r' || *p == '\n')
        ++p;
    core::string piece(kMemTempAlloc);
    // Cuts at line breaks or at the limit, whichever comes first. With a limit of 4, "abcdefg\nhi"
    // prints as "abcd", "efg" and "hi".
    while (*p != '\0')
    {
        size_t n = 0;
        while (n < limit && p[n] != '\0' && p[n] != '\n' && p[n] != '\r')
            ++n;
        piece.assign(p, n);
        LogPrintf("%s\n", piece.c_str());
        p += n;
        // A run of breaks is skipped as one, so blank lines are not printed.
        if (*p == '\r' || *p == '\n')
        {
            while (*p == '\r' || *p == '\n')
                ++p;
        }
    }
}

void PrintSpaceSeparatedList(const char* text, int maxLineLength)
{
    if (text == nullptr)
        return;
    const size_t limit = maxLineLength > 0 ? static_cast<size_t>(maxLineLength) : kDefaultLongMessageLineLength;
    core::string line(kMemTempAlloc);
    const char* p = text;
    // Each pass prints one line. With a limit of 7, "ab cd efgh" gives "ab cd" (5 characters; the
    // next name would make it 10) and then "efgh".
    for (;;)
    {
        while (*p == ' ')
            ++p;
        if (*p == '\0')
            return;
        // Names while they fit; the first one even when it alone does not.
        const char* start = p;
        const char* end = p;
        for (;;)
        {
            const char* nameEnd = p;
            while (*nameEnd != '\0' && *nameEnd != ' ')
                ++nameEnd;
            // end still equals start for the first name, which is therefore taken at any length;
            // otherwise an overlong name would never be passed.
            if (end != start && static_cast<size_t>(nameEnd - start) > limit)
                break;
            end = nameEnd;
            p = nameEnd;
            while (*p == ' ')
                ++p;
            if (*p == '\0')
                break;
        }
        line.assign(start, static_cast<size_t>(end - start));
        LogPrintf("%s\n", line.c_str());
        // Back to the end of the last name printed; the next pass skips the spaces and picks up
        // the name that did not fit.
        p = end;
    }
}

// Changes one member in a copy of the whole record and installs it again, so the other services
// stay as they were. Setters of this kind must not run at the same time, or one change could be
// lost.
void SetLogPrintHook(LogPrintHook hook)
{
    CoreServices services = GetCoreServices();
    services.logPrintHook = hook;
    InstallCoreServices(services);
}

void SetStackTraceProvider(StackTraceProvider provider)
{
    CoreServices services = GetCoreServices();
    services.stackTraceProvider = provider;
    InstallCoreServices(services);
}

void SetStackTraceLogType(LogType logType, StackTraceLogType setting)
{
    int index = static_cast<int>(logType);
    // Values outside the table are ignored; the spare index 5 is accepted. Relaxed order is enough
    // because each setting stands alone and publishes no other data.
    if (index >= 0 && index < kStackTraceSettingCount)
        s_StackTraceSettings[index].store(setting, std::memory_order_relaxed);
}

void SetStackTraceLogTypeForAll(StackTraceLogType setting)
{
    for (std::atomic<int>& value : s_StackTraceSettings)
        value.store(setting, std::memory_order_relaxed);
}

StackTraceLogType GetStackTraceLogType(LogType logType)
{
    int index = static_cast<int>(logType);
    // An unknown type counts as having traces turned off.
    if (index < 0 || index >= kStackTraceSettingCount)
        return StackTraceLogType_None;
    return static_cast<StackTraceLogType>(s_StackTraceSettings[index].load(std::memory_order_relaxed));
}
