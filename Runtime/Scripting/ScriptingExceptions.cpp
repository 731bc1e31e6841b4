/*
 * Turns engine errors into managed exceptions, and managed exceptions back into log entries. On
 * the way in, a printf-style message is formatted into a stack buffer and an exception object is
 * made from it; the raising functions first create the object and then hand it to the runtime. On
 * the way out, LogScriptingException fetches message and stack trace through managed helper
 * methods, has the trace postprocessed and posts one entry. Those helper calls run with exception
 * logging off, so an exception thrown inside them gets a plain message and does not enter the same
 * path again.
 */
#include "Runtime/Scripting/ScriptingExceptions.h"

#include <cstdio>
#include <string>

#include "Platform/ManagedRuntime/ManagedObjects.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingAssemblyTable.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingServices.h"

namespace
{
    // Formats in its constructor, so the text lives exactly as long as the object on the caller's
    // stack. vsnprintf terminates the text within the buffer, and a longer message is cut without
    // an error.
    struct ExceptionMessageBuffer
    {
        char text[kScriptingExceptionMessageBufferSize];
        ExceptionMessageBuffer(const char* format, va_list arguments) { std::vsnprintf(text, sizeof text, format, arguments); }
    };

    // The message is passed on as it is, not as a format, so a percent sign in an already
    // formatted text survives.
    ScriptingObjectPtr CreateCoreException(const char* name, const char* message)
    {
        return managed::ExceptionNewByName(managed::GetCoreImage(), "System", name, message);
    }
}

// Looks the class up in the core image only, so an exception type from another assembly cannot be
// made here. Formatting consumes the argument list: the caller must not read from it again
// afterwards, only end it.
ScriptingObjectPtr CreateExceptionByName(const char* nameSpace, const char* name, const char* format, va_list arguments)
{
    ExceptionMessageBuffer buffer(format, arguments);
    return managed::ExceptionNewByName(managed::GetCoreImage(), nameSpace, name, buffer.text);
}

#define VELTO_CREATE_FORMATTED(Name, ClassName)                               \
    ScriptingObjectPtr Name(const char* format, ...)                         \
    {                                                                        \
        va_list arguments;                                                   \
        va_start(arguments, format);                                         \
        ScriptingObjectPtr exception = CreateExceptionByName("System", ClassName, format, arguments); \
        va_end(arguments);                                                   \
        return exception;                                                    \
    }

VELTO_CREATE_FORMATTED(CreateArgumentExceptionFormat, "ArgumentException")
VELTO_CREATE_FORMATTED(CreateNullReferenceExceptionFormat, "NullReferenceException")
VELTO_CREATE_FORMATTED(CreateInvalidOperationExceptionFormat, "InvalidOperationException")

ScriptingObjectPtr CreateNullReferenceException() { return CreateCoreException("NullReferenceException", ""); }
ScriptingObjectPtr CreateArgumentNullException(const char* parameterName) { return managed::ExceptionNewArgumentNull(parameterName); }

// Uses VeltoException when the core module is open and has the class. In every other case (no
// table getter, no table, module not opened, class not found) the message still reaches managed
// code in a System.Exception.
ScriptingObjectPtr CreateVeltoExceptionV(const char* format, va_list arguments)
{
    ExceptionMessageBuffer buffer(format, arguments);
    // The core module's image as the script manager opened it; without it a plain System.Exception.
    ScriptingAssemblyTable* (*getTable)() = GetScriptingServices().getAssemblyTable;
    ScriptingAssemblyTable* table = getTable != nullptr ? getTable() : nullptr;
    ScriptingClassPtr klass = nullptr;
    if (table != nullptr)
    {
        // The name must match the table entry exactly, so an entry with a folder in front is not
        // found. A non-negative index also means the image opened, so it can be used below without
        // a null check.
        const int index = table->GetAssemblyIndex("VeltoEngine.CoreModule.dll");
        if (index >= 0)
            klass = managed::ClassFromName(table->images[size_t(index)], "VeltoEngine", "VeltoException");
    }
    if (klass == nullptr)
        return CreateCoreException("Exception", buffer.text);
    ScriptingObjectPtr exception = managed::ExceptionNew(klass, buffer.text);
    // Only a real VeltoException gets this HResult; the fallback above returns before it.
    static_cast<managed::Exception*>(exception)->m_HResult = managed::kVeltoExceptionHResult;
    return exception;
}

ScriptingObjectPtr CreateVeltoException(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    ScriptingObjectPtr exception = CreateVeltoExceptionV(format, arguments);
    va_end(arguments);
    return exception;
}

void RaiseExceptionByName(const char* nameSpace, const char* name, const char* format, va_list arguments)
{
    managed::RaiseException(CreateExceptionByName(nameSpace, name, format, arguments));
}

void RaiseSystemException(const char* name, const char* format, va_list arguments)
{
    RaiseExceptionByName("System", name, format, arguments);
}

// The exception is created and the argument list ended before the raise, because RaiseException
// does not come back and a va_end after it would not run.
#define VELTO_RAISE_FORMATTED(Name, ClassName)                   \
    void Name(const char* format, ...)                          \
    {                                                           \
        va_list arguments;                                      \
        va_start(arguments, format);                            \
        ScriptingObjectPtr exception = CreateExceptionByName("System", ClassName, format, arguments); \
        va_end(arguments);                                      \
        managed::RaiseException(exception);                     \
    }

VELTO_RAISE_FORMATTED(RaiseArgumentException, "ArgumentException")
VELTO_RAISE_FORMATTED(RaiseNullReferenceException, "NullReferenceException")
VELTO_RAISE_FORMATTED(RaiseInvalidOperationException, "InvalidOperationException")
VELTO_RAISE_FORMATTED(RaiseIndexOutOfRangeException, "IndexOutOfRangeException")

void RaiseVeltoException(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    ScriptingObjectPtr exception = CreateVeltoExceptionV(format, arguments);
    va_end(arguments);
    managed::RaiseException(exception);
}

void RaiseArgumentNullException(const char* parameterName) { managed::RaiseException(CreateArgumentNullException(parameterName)); }
void RaiseNullReferenceExceptionObject() { managed::RaiseException(CreateNullReferenceException()); }

// Leaves output as the caller passed it when the managed helper is missing or throws, so callers
// should start with a value they can accept as the result.
void PostprocessStackTrace(const char* stackTrace, core::string& output)
{
    ScriptingMethodPtr method = GetCoreScriptingMethod(kCorePostprocessStacktrace);
    if (method == nullptr)
        return;
    ScriptingInvocation invocation(method);
    // With logging on, ReportException would call LogScriptingException, which comes back to this
    // function to clean the new trace.
    invocation.logException = false;
    invocation.arguments.AddString(stackTrace);
    invocation.arguments.AddBoolean(true);
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr result = invocation.Invoke(&exception);
    if (exception != nullptr)
    {
        LogPrintf("Failed to postprocess stacktrace\n");
        return;
    }
    output = ScriptingStringToCoreString(reinterpret_cast<ScriptingStringPtr>(result));
}

// If the helper itself throws, info keeps what the caller put in it. LogScriptingException then
// still posts its entry, with empty traces and only the prefix, if there is one, as message.
void GetExceptionMessageAndStackTrace(ScriptingObjectPtr exception, ScriptingExceptionInfo& info)
{
    // Both stay null when the helper method is not found. The message conversion below turns null
    // into an empty string, so the report still goes ahead.
    ScriptingStringPtr message = nullptr;
    ScriptingStringPtr stackTrace = nullptr;
    if (ScriptingMethodPtr extract = GetCoreScriptingMethod(kCoreExtractStringFromExceptionInternal))
    {
        ScriptingInvocation invocation(extract);
        invocation.logException = false;
        invocation.arguments.AddObject(exception);
        invocation.arguments.AddOutArgument(&message);
        invocation.arguments.AddOutArgument(&stackTrace);
        ScriptingObjectPtr thrown = nullptr;
        invocation.Invoke(&thrown);
        if (thrown != nullptr)
        {
            std::string text = "Couldn't extract exception string from exception (another exception of class '" +
                               std::string(managed::ClassGetName(managed::ObjectGetClass(thrown))) +
                               "' was thrown while processing the stack trace)";
            // The entry holds a bare pointer into text, so text must stay alive and unchanged
            // until PostLogEntry returns.
            LogEntry entry;
            entry.message = text.c_str();
            entry.file = __FILE__;
            entry.line = __LINE__;
            entry.mode = kError;
            PostLogEntry(entry);
            return;
        }
    }
    info.message = ScriptingStringToCoreString(message);
    if (stackTrace != nullptr)
        info.stackTrace = ScriptingStringToCoreString(stackTrace);
    PostprocessStackTrace(info.stackTrace.c_str(), info.processedStackTrace);
    info.errorNum = 0;
    info.file = "currently not available on aotrun";
    info.line = -1;
}

void LogScriptingException(ScriptingObjectPtr exception, int32_t instanceID, const char* prefix, bool forwardToHandlers)
{
    ScriptingExceptionInfo info;
    GetExceptionMessageAndStackTrace(exception, info);
    core::string message(kMemString);
    if (prefix != nullptr)
        message = prefix;
    message += info.message;
    // The entry only points into message and info. Both must be complete before the pointers are
    // taken and must outlive the PostLogEntry call. With prefix "A: " and exception message
    // "boom", the posted message is "A: boom".
    LogEntry entry;
    entry.message = message.c_str();
    entry.strippedStacktrace = info.processedStackTrace.c_str();
    entry.stacktrace = info.stackTrace.c_str();
    entry.errorNum = info.errorNum;
    entry.file = info.file.c_str();
    entry.line = info.line;
    entry.mode = kScriptingError | kScriptingException | kStacktraceIsPostprocessed;
    entry.instanceID = instanceID;
    entry.identifier = 0;
    entry.context = nullptr;
    entry.forwardToHandlers = forwardToHandlers;
    PostLogEntry(entry);
}

// Every early return before the result is stored leaves both trace strings untouched. An empty
// managed trace clears stackTrace but leaves strippedStackTrace alone. The file and line are only
// read, to name the posting place in the trace.
void ExtractStackTraceForLog(const char*, core::string& strippedStackTrace, core::string& stackTrace, int, core::string& file, int& line,
                             int mode, int)
{
    // These two checks come before any managed call: the mode can forbid extraction, and a thread
    // without a current managed thread cannot run the helper.
    if (mode & kDontExtractStacktrace)
        return;
    if (managed::ThreadCurrent() == nullptr)
        return;
    ScriptingClassPtr utility = GetScriptingClassByAssemblyAndName("VeltoEngine.dll", "VeltoEngine", "StackTraceUtility");
    ScriptingMethodPtr extract = utility != nullptr ? ScriptingFindMethodFiltered(utility, "ExtractStackTrace", 0, 0) : nullptr;
    if (extract == nullptr)
        return;
    ScriptingArguments none;
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr result = ScriptingInvokeRuntime(extract, nullptr, none, &exception, false);
    if (exception != nullptr)
    {
        LogPrintf("Failed to extract aotrun stacktrace from Log message\n");
        return;
    }
    stackTrace = ScriptingStringToCoreString(reinterpret_cast<ScriptingStringPtr>(result));
    if (stackTrace.empty())
        return;
    if (!(mode & kMayIgnoreLineNumber))
    {
        char lineText[32];
        std::snprintf(lineText, sizeof lineText, " line %d]", line);
        core::string full(kMemTempAlloc);
        full = stackTrace;
        full += "\n[";
        full += file;
        full += lineText;
        stackTrace = full;
    }
    // Runs last, so the cleaned trace is made from the text that includes the added file and line.
    PostprocessStackTrace(stackTrace.c_str(), strippedStackTrace);
}
