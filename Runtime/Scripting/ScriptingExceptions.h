#pragma once
// Managed exceptions from engine code: creating and raising them with printf-style messages (cut
// at 5119 bytes), and reporting one that came back from a managed call as one log entry with its
// message and cleaned stack trace. ExtractStackTraceForLog gives log entries the managed stack
// trace of the code that posted them.
#include <cstdarg>
#include <cstdint>

#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/CoreString.h"

constexpr int kScriptingExceptionMessageBufferSize = 5120;

struct ScriptingExceptionInfo
{
    core::string message;
    core::string processedStackTrace;
    core::string stackTrace;
    int32_t errorNum = 0;
    core::string file;
    int32_t line = 0;
};

#define VELTO_PRINTF_LIKE(f, a) __attribute__((format(printf, f, a)))

ScriptingObjectPtr CreateArgumentExceptionFormat(const char* format, ...) VELTO_PRINTF_LIKE(1, 2);
ScriptingObjectPtr CreateNullReferenceExceptionFormat(const char* format, ...) VELTO_PRINTF_LIKE(1, 2);
ScriptingObjectPtr CreateInvalidOperationExceptionFormat(const char* format, ...) VELTO_PRINTF_LIKE(1, 2);
ScriptingObjectPtr CreateNullReferenceException();
ScriptingObjectPtr CreateArgumentNullException(const char* parameterName);
ScriptingObjectPtr CreateVeltoException(const char* format, ...) VELTO_PRINTF_LIKE(1, 2);
ScriptingObjectPtr CreateVeltoExceptionV(const char* format, va_list arguments);
ScriptingObjectPtr CreateExceptionByName(const char* nameSpace, const char* name, const char* format, va_list arguments);

[[noreturn]] void RaiseArgumentException(const char* format, ...) VELTO_PRINTF_LIKE(1, 2);
[[noreturn]] void RaiseNullReferenceException(const char* format, ...) VELTO_PRINTF_LIKE(1, 2);
[[noreturn]] void RaiseInvalidOperationException(const char* format, ...) VELTO_PRINTF_LIKE(1, 2);
[[noreturn]] void RaiseIndexOutOfRangeException(const char* format, ...) VELTO_PRINTF_LIKE(1, 2);
[[noreturn]] void RaiseVeltoException(const char* format, ...) VELTO_PRINTF_LIKE(1, 2);
[[noreturn]] void RaiseArgumentNullException(const char* parameterName);
[[noreturn]] void RaiseNullReferenceExceptionObject();
[[noreturn]] void RaiseSystemException(const char* name, const char* format, va_list arguments);
[[noreturn]] void RaiseExceptionByName(const char* nameSpace, const char* name, const char* format, va_list arguments);

// The pointer when not null; else raises System.NullReferenceException "(null)".
template<class T>
T* CheckNotNullOrRaise(T* pointer)
{
    if (pointer == nullptr)
        RaiseNullReferenceException("(null)");
    return pointer;
}

// One log entry (mode 0x420100) for the exception; a prefix goes directly before its message.
void LogScriptingException(ScriptingObjectPtr exception, int32_t instanceID, const char* prefix, bool forwardToHandlers);
void GetExceptionMessageAndStackTrace(ScriptingObjectPtr exception, ScriptingExceptionInfo& info);
void PostprocessStackTrace(const char* stackTrace, core::string& output);
// The log's stack-trace provider.
void ExtractStackTraceForLog(const char* message, core::string& strippedStackTrace, core::string& stackTrace, int errorNum,
                             core::string& file, int& line, int mode, int instanceID);
