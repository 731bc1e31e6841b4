#pragma once
// The native sides of the managed default log handler, Debug.isDebugBuild and the log writer that
// takes the managed console's output. Script messages go through the engine's one logging path with
// mode flags that carry the script's log type.
#include <cstdint>

#include "Runtime/Scripting/ScriptingTypes.h"

void RegisterDebugCalls();

// Mode flags of a managed log type: 0 error, 1 assert, 2 warning, 3 log, 4 exception; any other value
// counts as an assert.
int32_t ScriptLogTypeToLogMode(int32_t logType);
// The context's instance id: only on the main thread and for a live engine object, else 0.
int32_t ScriptLogContextInstanceID(ScriptingObjectPtr context);

void DebugLogHandlerCall_InternalLog(int32_t logType, const ScriptingStringPtr* message, ScriptingObjectPtr context);
void DebugLogHandlerCall_InternalLogException(ScriptingObjectPtr exception, ScriptingObjectPtr context);
// The build settings' development flag; false before the build settings exist.
bool DebugCall_GetIsDebugBuild();
// Prints the text as it is (format "%s", no newline) to the console; no log record.
void LogWriterCall_WriteStringToVeltoLogImpl(const ScriptingStringPtr* text);
