/*
 * Turns managed log calls into engine log messages. The Debug functions forward to one shared
 * logger, which applies its enabled flag and type filter, turns the message into text and hands a
 * format with arguments to its sink. When the sink is a DebugLogHandler, a direct C++ call formats
 * the text and passes it to the engine; a sink of another class is reached through the ILogSink
 * interface methods. Exceptions take a parallel path without the filter or the formatting.
 * DeclareDebugClass has to run first, since it sets up the interface methods and the shared
 * logger.
 */
#include "ManagedApi/CoreModule/DebugApi.h"

#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    namespace
    {
        // Holds no state: its class identity is what matters, because IsEngineHandler compares a
        // sink's class with it to choose the direct path.
        class DebugLogHandler : public managed::Object
        {
        };

        // The sink interface's two methods, resolved on the sink's class at each call.
        managed::Method* g_SinkLogFormat = nullptr;
        managed::Method* g_SinkLogException = nullptr;
        // Null until DeclareDebugClass creates it as its last step; a Debug log call before that
        // ends in RequireLogger's NullReferenceException.
        Logger* s_Logger = nullptr;

        void InternalLog(int32_t type, managed::String* text, managed::Object* context)
        {
            static managed::InternalCallSlot slot{"VeltoEngine.DebugLogHandler::Internal_Log(VeltoEngine.LogType,System.String,VeltoEngine.Object)"};
            managed::CallInternal<void(int32_t, managed::String* const*, managed::Object*)>(slot, type, &text, context);
        }

        // Gives the text for a message of any class: "Null" for null, a string unchanged,
        // otherwise the result of ToString, and the class name when there is no ToString or it
        // returns null. A boxed Int32 of 42 is a value type, so ToString runs on the unboxed value
        // and gives "42".
        managed::String* MessageText(managed::Object* message)
        {
            if (message == nullptr)
                return managed::StringNew("Null");
            managed::Class* stringClass = managed::GetCoreClass("System", "String");
            if (managed::ObjectGetClass(message) == stringClass)
                return static_cast<managed::String*>(message);
            managed::Class* klass = managed::ObjectGetClass(message);
            managed::Method* toString = managed::ClassGetMethodFromName(klass, "ToString", 0);
            // A value type's methods take the unboxed value as their receiver.
            void* receiver = managed::ClassIsValueType(klass) ? managed::ObjectUnbox(message) : message;
            managed::Object* text = toString != nullptr ? managed::RuntimeInvoke(toString, receiver, nullptr, nullptr) : nullptr;
            return text != nullptr ? static_cast<managed::String*>(text) : managed::StringNew(managed::ClassGetName(managed::ObjectGetClass(message)));
        }

        // The receiver goes unused, so it has no name. A null args array counts as zero arguments,
        // which suits a format without placeholders. The engine gets finished text: "{0}: {1}"
        // with "Net" and "down" arrives as "Net: down".
        void DebugLogHandlerLogFormat(DebugLogHandler*, int32_t type, managed::Object* context, managed::String* format, managed::Array* args)
        {
            managed::Object* const* values = args != nullptr ? args->Elements<managed::Object*>() : nullptr;
            const int32_t count = args != nullptr ? int32_t(args->Length()) : 0;
            InternalLog(type, managed::StringFormat(format, values, count), context);
        }

        void DebugLogHandlerLogException(DebugLogHandler*, managed::Object* exception, managed::Object* context)
        {
            static managed::InternalCallSlot slot{"VeltoEngine.DebugLogHandler::Internal_LogException(System.Exception,VeltoEngine.Object)"};
            managed::CallInternal<void(managed::Object*, managed::Object*)>(slot, exception, context);
        }

        // Shared by the managed constructor and Logger_New. A new logger is enabled and filters at
        // LogType_Log. The sink is stored even when null; the exception then comes from
        // RequireSink at the first message that is let through.
        void LoggerConstruct(Logger* self, managed::Object* sink)
        {
            if (self == nullptr)
                managed::RaiseNullReference("The logger is null.");
            self->m_LogHandler = sink;
            self->m_LogEnabled = true;
            self->m_FilterLogType = LogType_Log;
        }

        Logger* RequireLogger(Logger* self)
        {
            if (self == nullptr)
                managed::RaiseNullReference("The logger is null.");
            return self;
        }

        // Runs after the enabled and filter checks in each logging path, so a logger without a
        // sink raises only for a message it would have sent.
        managed::Object* RequireSink(Logger* self)
        {
            if (self->m_LogHandler == nullptr)
                managed::RaiseNullReference("The logger has no log handler.");
            return self->m_LogHandler;
        }

        // The engine's own handler is called directly, without a frame of its own: the stack text of
        // the message then starts at the code that logged.
        bool IsEngineHandler(managed::Object* sink) { return managed::ObjectGetClass(sink) == managed::ClassOf<DebugLogHandler>(); }

        void SinkLogFormat(Logger* self, int32_t type, managed::Object* context, managed::String* format, managed::Array* args)
        {
            managed::Object* sink = RequireSink(self);
            if (IsEngineHandler(sink))
            {
                DebugLogHandlerLogFormat(static_cast<DebugLogHandler*>(sink), type, context, format, args);
                return;
            }
            // RuntimeInvoke takes a value-type argument by address and a reference as the pointer
            // itself, hence &type alone. The order has to match the parameters declared for the
            // interface's LogFormat: type, context, format, arguments.
            void* values[] = {&type, context, format, args};
            (void)managed::RuntimeInvoke(g_SinkLogFormat, sink, values, nullptr);
        }

        managed::Array* OneArgument(managed::Object* value)
        {
            managed::Array* args = managed::ArrayNew(managed::GetCoreClass("System", "Object"), 1);
            managed::ArraySetRef(args, 0, value);
            return args;
        }

        managed::String* LoggerGetString(managed::Object* message) { return MessageText(message); }

        // The tag forms: "tag: message" as a message of the type.
        void LoggerLogTagged(Logger* self, int32_t type, managed::String* tag, managed::Object* message)
        {
            RequireLogger(self);
            // The filter comes before the array and MessageText, so a blocked message allocates
            // nothing and its ToString isn't run.
            if (!Logger_IsLogTypeAllowed(self, type))
                return;
            managed::Array* args = managed::ArrayNew(managed::GetCoreClass("System", "Object"), 2);
            managed::ArraySetRef(args, 0, tag);
            managed::ArraySetRef(args, 1, MessageText(message));
            // Tag and message go in as arguments, so braces inside either are printed as they are.
            // The null is the context: the tag forms have none.
            SinkLogFormat(self, type, nullptr, managed::StringNew("{0}: {1}"), args);
        }
        void LoggerLogTag(Logger* self, managed::String* tag, managed::Object* message) { LoggerLogTagged(self, LogType_Log, tag, message); }
        void LoggerLogWarningTag(Logger* self, managed::String* tag, managed::Object* message) { LoggerLogTagged(self, LogType_Warning, tag, message); }
        void LoggerLogErrorTag(Logger* self, managed::String* tag, managed::Object* message) { LoggerLogTagged(self, LogType_Error, tag, message); }
        void LoggerLogMessage(Logger* self, managed::Object* message) { Logger_Log(self, LogType_Log, message); }

        managed::Object* LoggerGetHandler(Logger* self) { return RequireLogger(self)->m_LogHandler; }
        void LoggerSetHandler(Logger* self, managed::Object* sink) { RequireLogger(self)->m_LogHandler = sink; }
        bool LoggerGetEnabled(Logger* self) { return RequireLogger(self)->m_LogEnabled; }
        // False stops exceptions too, which the type filter can't do.
        void LoggerSetEnabled(Logger* self, bool value) { RequireLogger(self)->m_LogEnabled = value; }
        int32_t LoggerGetFilter(Logger* self) { return RequireLogger(self)->m_FilterLogType; }
        void LoggerSetFilter(Logger* self, int32_t value) { RequireLogger(self)->m_FilterLogType = value; }

        bool DebugGetIsDebugBuild()
        {
            static managed::InternalCallSlot slot{"VeltoEngine.Debug::get_isDebugBuild()"};
            return managed::CallInternal<bool()>(slot);
        }
    }

    // Runs the constructor's C++ body directly instead of invoking .ctor through the runtime.
    // ClassOf<Logger> needs the class declared, which is why DeclareDebugClass calls this at its
    // end.
    Logger* Logger_New(managed::Object* sink)
    {
        auto* logger = static_cast<Logger*>(managed::ObjectNew(managed::ClassOf<Logger>()));
        LoggerConstruct(logger, sink);
        return logger;
    }

    // A disabled logger allows nothing, an exception passes whatever the filter is, and another
    // type passes when its value is at most the filter's. With the filter at LogType_Warning, a
    // warning passes by equality. A filter of LogType_Exception is tested apart and lets only
    // exceptions through, without relying on how its value compares with the others.
    bool Logger_IsLogTypeAllowed(Logger* self, int32_t type)
    {
        RequireLogger(self);
        if (!self->m_LogEnabled)
            return false;
        if (type == LogType_Exception)
            return true;
        return self->m_FilterLogType != LogType_Exception && type <= self->m_FilterLogType;
    }

    void Logger_LogContext(Logger* self, int32_t type, managed::Object* message, managed::Object* context)
    {
        // The text is an argument to a fixed "{0}" format, not the format itself: a message of "50
        // {1}" is printed as it stands, where using it as the format would ask for an argument
        // that isn't there. The conversion sits inside the test, so a blocked message costs no
        // ToString.
        if (Logger_IsLogTypeAllowed(self, type))
            SinkLogFormat(self, type, context, managed::StringNew("{0}"), OneArgument(LoggerGetString(message)));
    }
    void Logger_Log(Logger* self, int32_t type, managed::Object* message) { Logger_LogContext(self, type, message, nullptr); }

    void Logger_LogFormatContext(Logger* self, int32_t type, managed::Object* context, managed::String* format, managed::Array* args)
    {
        if (Logger_IsLogTypeAllowed(self, type))
            SinkLogFormat(self, type, context, format, args);
    }
    void Logger_LogFormat(Logger* self, int32_t type, managed::String* format, managed::Array* args)
    {
        Logger_LogFormatContext(self, type, nullptr, format, args);
    }

    // Tests m_LogEnabled alone, which agrees with Logger_IsLogTypeAllowed: there too an exception
    // passes whatever the filter. The exception goes on as an object, with no text made from it
    // here.
    void Logger_LogException(Logger* self, managed::Object* exception, managed::Object* context)
    {
        RequireLogger(self);
        if (!self->m_LogEnabled)
            return;
        managed::Object* sink = RequireSink(self);
        if (IsEngineHandler(sink))
        {
            DebugLogHandlerLogException(static_cast<DebugLogHandler*>(sink), exception, context);
            return;
        }
        void* values[] = {exception, context};
        (void)managed::RuntimeInvoke(g_SinkLogException, sink, values, nullptr);
    }

    // The Debug functions below that log add no checks of their own: each passes s_Logger and
    // leaves the null, enabled and filter tests to the Logger functions.
    Logger* Debug_get_veltoLogger() { return s_Logger; }
    void Debug_Log(managed::Object* message) { Logger_Log(s_Logger, LogType_Log, message); }
    void Debug_LogFormat(managed::String* format, managed::Array* args) { Logger_LogFormat(s_Logger, LogType_Log, format, args); }
    void Debug_LogError(managed::Object* message) { Logger_Log(s_Logger, LogType_Error, message); }
    void Debug_LogErrorContext(managed::Object* message, managed::Object* context) { Logger_LogContext(s_Logger, LogType_Error, message, context); }
    void Debug_LogErrorFormat(managed::String* format, managed::Array* args) { Logger_LogFormat(s_Logger, LogType_Error, format, args); }
    void Debug_LogErrorFormatContext(managed::Object* context, managed::String* format, managed::Array* args)
    {
        Logger_LogFormatContext(s_Logger, LogType_Error, context, format, args);
    }
    void Debug_LogException(managed::Object* exception) { Logger_LogException(s_Logger, exception, nullptr); }
    void Debug_LogExceptionContext(managed::Object* exception, managed::Object* context) { Logger_LogException(s_Logger, exception, context); }
    void Debug_LogWarningMessage(managed::Object* message) { Logger_Log(s_Logger, LogType_Warning, message); }
    void Debug_LogWarning(managed::Object* message, managed::Object* context) { Logger_LogContext(s_Logger, LogType_Warning, message, context); }
    void Debug_LogWarningFormat(managed::String* format, managed::Array* args) { Logger_LogFormat(s_Logger, LogType_Warning, format, args); }
    void Debug_LogWarningFormatContext(managed::Object* context, managed::String* format, managed::Array* args)
    {
        Logger_LogFormatContext(s_Logger, LogType_Warning, context, format, args);
    }
}

void DeclareDebugClass(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    Class* systemObject = GetCoreClass("System", "Object");
    // Looked up by name in the image, so VeltoEngine.Object has to be declared there before this
    // runs.
    Class* engineObject = ClassFromName(image, "VeltoEngine", "Object");
    Class* exception = GetCoreClass("System", "Exception");
    Class* string = GetCoreClass("System", "String");
    Class* int32 = GetCoreClass("System", "Int32");
    Class* boolean = GetCoreClass("System", "Boolean");
    const TypeRef objects = ArrayOf(systemObject);

    auto logType = DeclareEnum<LogType>(image, "VeltoEngine", "LogType");
    logType.Constant("Error", LogType_Error, logType.Get());
    logType.Constant("Assert", LogType_Assert, logType.Get());
    logType.Constant("Warning", LogType_Warning, logType.Get());
    logType.Constant("Log", LogType_Log, logType.Get());
    logType.Constant("Exception", LogType_Exception, logType.Get());

    auto sink = DeclareInterface(image, "VeltoEngine", "ILogSink");
    // The returned methods are kept for SinkLogFormat and Logger_LogException, which invoke them
    // on sinks other than DebugLogHandler. The log type is declared as Int32, in step with the
    // int32_t of the C++ functions.
    g_SinkLogFormat = sink.AbstractMethod("LogFormat", {TypeRef{int32}, TypeRef{engineObject}, TypeRef{string}, objects}, TypeRef{GetCoreClass("System", "Void")}).Get();
    g_SinkLogException = sink.AbstractMethod("LogException", {TypeRef{exception}, TypeRef{engineObject}}, TypeRef{GetCoreClass("System", "Void")}).Get();
    auto loggerInterface = DeclareInterface(image, "VeltoEngine", "ILogger");
    // ILogger takes in the sink interface, so a Logger can itself serve as another logger's sink.
    loggerInterface.Implements(sink.Get());

    auto handler = DeclareClass<DebugLogHandler>(image, "VeltoEngine", "DebugLogHandler", systemObject, kClassPublic | kClassSealed);
    handler.Implements(sink.Get());
    // Param counts from the first argument after the receiver: 1 is the context and 3 the argument
    // array. It supplies the managed type where the C++ one is only managed::Object* or
    // managed::Array*.
    handler.InstanceMethod<&DebugLogHandlerLogFormat>("LogFormat", kMethodPublic | kMethodVirtual).Param(1, engineObject).Param(3, objects.klass);
    handler.InstanceMethod<&DebugLogHandlerLogException>("LogException", kMethodPublic | kMethodVirtual).Param(0, exception).Param(1, engineObject);

    auto logger = DeclareClass<Logger>(image, "VeltoEngine", "Logger", systemObject, kClassPublic);
    logger.Implements(loggerInterface.Get());
    logger.FieldOf("m_LogHandler", &Logger::m_LogHandler, TypeRef{sink.Get()}, kFieldPrivate);
    logger.Field("m_LogEnabled", &Logger::m_LogEnabled, kFieldPrivate);
    logger.Field("m_FilterLogType", &Logger::m_FilterLogType, kFieldPrivate);
    logger.InstanceMethod<&LoggerConstruct>(".ctor").Param(0, sink.Get());
    logger.InstanceMethod<&LoggerGetHandler>("get_logHandler").Returns(sink.Get());
    logger.InstanceMethod<&LoggerSetHandler>("set_logHandler").Param(0, sink.Get());
    logger.InstanceMethod<&LoggerGetEnabled>("get_logEnabled");
    logger.InstanceMethod<&LoggerSetEnabled>("set_logEnabled");
    logger.InstanceMethod<&LoggerGetFilter>("get_filterLogType");
    logger.InstanceMethod<&LoggerSetFilter>("set_filterLogType");
    logger.InstanceMethod<&Logger_IsLogTypeAllowed>("IsLogTypeAllowed");
    logger.Method<&LoggerGetString>("GetString");
    // Four functions share the name Log and differ by parameter list: type and message, the same
    // with a context, message alone, and tag with message.
    logger.InstanceMethod<&Logger_Log>("Log", kMethodPublic | kMethodVirtual);
    logger.InstanceMethod<&Logger_LogContext>("Log", kMethodPublic | kMethodVirtual).Param(2, engineObject);
    logger.InstanceMethod<&LoggerLogMessage>("Log", kMethodPublic | kMethodVirtual);
    logger.InstanceMethod<&LoggerLogTag>("Log", kMethodPublic | kMethodVirtual).Param(0, string);
    logger.InstanceMethod<&LoggerLogWarningTag>("LogWarning", kMethodPublic | kMethodVirtual);
    logger.InstanceMethod<&LoggerLogErrorTag>("LogError", kMethodPublic | kMethodVirtual);
    logger.InstanceMethod<&Logger_LogFormat>("LogFormat", kMethodPublic | kMethodVirtual).Param(2, objects.klass);
    logger.InstanceMethod<&Logger_LogFormatContext>("LogFormat", kMethodPublic | kMethodVirtual).Param(1, engineObject).Param(3, objects.klass);
    logger.InstanceMethod<&Logger_LogException>("LogException", kMethodPublic | kMethodVirtual).Param(0, exception).Param(1, engineObject);
    (void)boolean;

    auto debug = DeclareDerivedClass(image, "VeltoEngine", "Debug", systemObject, kClassPublic | kClassSealed);
    // Registered with the address of s_Logger, so the managed static field and the C++ code read
    // the same logger.
    debug.StaticFieldOf("s_Logger", &s_Logger, TypeRef{logger.Get()}, kFieldPrivate | kFieldInitOnly);
    debug.Method<&Debug_get_veltoLogger>("get_veltoLogger").Returns(loggerInterface.Get());
    debug.Method<&Debug_Log>("Log");
    debug.Method<&Debug_LogFormat>("LogFormat").Param(1, objects.klass);
    debug.Method<&Debug_LogError>("LogError");
    debug.Method<&Debug_LogErrorContext>("LogError").Param(1, engineObject);
    debug.Method<&Debug_LogErrorFormat>("LogErrorFormat").Param(1, objects.klass);
    // A static method has no receiver, so index 0 is the context, the first C++ parameter, and 2
    // the array.
    debug.Method<&Debug_LogErrorFormatContext>("LogErrorFormat").Param(0, engineObject).Param(2, objects.klass);
    debug.Method<&Debug_LogException>("LogException").Param(0, exception);
    debug.Method<&Debug_LogExceptionContext>("LogException").Param(0, exception).Param(1, engineObject);
    debug.Method<&Debug_LogWarningMessage>("LogWarning");
    debug.Method<&Debug_LogWarning>("LogWarning").Param(1, engineObject);
    debug.Method<&Debug_LogWarningFormat>("LogWarningFormat").Param(1, objects.klass);
    debug.Method<&Debug_LogWarningFormatContext>("LogWarningFormat").Param(0, engineObject).Param(2, objects.klass);
    debug.Method<&DebugGetIsDebugBuild>("get_isDebugBuild");

    // The class initialiser's work: the default logger over a new debug log handler.
    s_Logger = Logger_New(ObjectNew(handler.Get()));
}
