#pragma once
// VeltoEngine.Debug of the core module and the logger it writes through: every Debug member hands
// its message to the default logger (a VeltoEngine.Logger over the VeltoEngine.DebugLogHandler,
// enabled, filter Log), which filters by log type and passes what it lets through to its sink. The
// debug log handler formats the text and writes it to the engine's log through "Internal_Log".
#include <cstdint>

#include "Platform/ManagedRuntime/ManagedObjects.h"

void DeclareDebugClass(managed::Image* image);

namespace VeltoEngine
{
    // VeltoEngine.LogType.
    enum LogType : int32_t
    {
        LogType_Error = 0,
        LogType_Assert = 1,
        LogType_Warning = 2,
        LogType_Log = 3,
        LogType_Exception = 4,
    };

    // VeltoEngine.Logger: a sink (an ILogSink), whether it logs at all, and the highest log type it
    // lets through (Exception: exceptions only).
    class Logger : public managed::Object
    {
    public:
        managed::Object* m_LogHandler;
        bool m_LogEnabled;
        int32_t m_FilterLogType;
    };
    // new Logger(sink): enabled, filter Log.
    Logger* Logger_New(managed::Object* sink);
    bool Logger_IsLogTypeAllowed(Logger* self, int32_t type);
    void Logger_Log(Logger* self, int32_t type, managed::Object* message);
    void Logger_LogContext(Logger* self, int32_t type, managed::Object* message, managed::Object* context);
    void Logger_LogFormat(Logger* self, int32_t type, managed::String* format, managed::Array* args);
    void Logger_LogFormatContext(Logger* self, int32_t type, managed::Object* context, managed::String* format, managed::Array* args);
    void Logger_LogException(Logger* self, managed::Object* exception, managed::Object* context);

    // Debug.veltoLogger: the default logger.
    Logger* Debug_get_veltoLogger();
    // Debug.Log: the message's text (ToString; "Null" for null) as a message of type Log.
    void Debug_Log(managed::Object* message);
    void Debug_LogFormat(managed::String* format, managed::Array* args);
    void Debug_LogError(managed::Object* message);
    void Debug_LogErrorContext(managed::Object* message, managed::Object* context);
    void Debug_LogErrorFormat(managed::String* format, managed::Array* args);
    void Debug_LogErrorFormatContext(managed::Object* context, managed::String* format, managed::Array* args);
    void Debug_LogException(managed::Object* exception);
    void Debug_LogExceptionContext(managed::Object* exception, managed::Object* context);
    void Debug_LogWarningMessage(managed::Object* message);
    // Debug.LogWarning(message, context): the same as a warning, with the context object.
    void Debug_LogWarning(managed::Object* message, managed::Object* context);
    void Debug_LogWarningFormat(managed::String* format, managed::Array* args);
    void Debug_LogWarningFormatContext(managed::Object* context, managed::String* format, managed::Array* args);
}
