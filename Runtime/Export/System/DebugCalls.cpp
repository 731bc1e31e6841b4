/*
 * Carries managed log messages, exceptions and console text into the engine's logging. Messages
 * and exceptions share one context lookup, and messages also have their type translated into mode
 * flags. Console text skips both steps and is printed directly.
 */
#include "Runtime/Export/System/DebugCalls.h"

#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/Settings/BuildSettings.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Utilities/CoreString.h"

int32_t ScriptLogTypeToLogMode(int32_t logType)
{
    switch (logType)
    {
        // Types 1 and unknown values share the default branch, so 1 and 9 both give 0x204000.
        case 0: return 0x4100;
        case 2: return 0x4200;
        case 3: return 0x4400;
        case 4: return 0x24000;
        default: return 0x204000;
    }
}

int32_t ScriptLogContextInstanceID(ScriptingObjectPtr context)
{
    // The managed context is not even looked at off the main thread; such a message is still
    // logged, with id 0.
    if (!CurrentThreadIsMainThread())
        return 0;
    Object* object = ScriptingObjectGetCachedPtr(context);
    return object != nullptr ? object->GetInstanceID() : 0;
}

void DebugLogHandlerCall_InternalLog(int32_t logType, const ScriptingStringPtr* message, ScriptingObjectPtr context)
{
    const core::string text = ScriptingStringRefToCoreString(message);
    // The source position is the same for every script message, so it doesn't identify the calling
    // script.
    PostLogMessage(text.c_str(), 0, "Runtime/Export/Debug.bindings", 43, ScriptLogTypeToLogMode(logType),
                   ScriptLogContextInstanceID(context));
}

void DebugLogHandlerCall_InternalLogException(ScriptingObjectPtr exception, ScriptingObjectPtr context)
{
    LogScriptingException(exception, ScriptLogContextInstanceID(context), nullptr, true);
}

bool DebugCall_GetIsDebugBuild()
{
    const BuildSettings* settings = GetBuildSettingsPtr();
    // Missing build settings count as a release build.
    return settings != nullptr && settings->IsDebugBuild();
}

void LogWriterCall_WriteStringToVeltoLogImpl(const ScriptingStringPtr* text)
{
    const core::string utf8 = ScriptingStringRefToCoreString(text);
    LogPrintf("%s", utf8.c_str());
}

void RegisterDebugCalls()
{
    RegisterInternalCallFunction("VeltoEngine.DebugLogHandler::Internal_Log", &DebugLogHandlerCall_InternalLog);
    RegisterInternalCallFunction("VeltoEngine.DebugLogHandler::Internal_LogException", &DebugLogHandlerCall_InternalLogException);
    RegisterInternalCallFunction("VeltoEngine.Debug::get_isDebugBuild", &DebugCall_GetIsDebugBuild);
    RegisterInternalCallFunction("VeltoEngine.VeltoLogWriter::WriteStringToVeltoLogImpl", &LogWriterCall_WriteStringToVeltoLogImpl);
}
