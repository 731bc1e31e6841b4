#pragma once
// The native sides of VeltoEngine.Application, PlayerConnectionInternal (inert: there is no editor
// connection) and UnhandledExceptionHandler.
#include <cstdint>

#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/CoreStringFwd.h"

struct LogEntry;

void RegisterApplicationCalls();

// Sets both quit bytes of the input manager; the frame driver acts after the current frame.
void ApplicationCall_Quit();
bool ApplicationCall_GetIsPlaying();
bool ApplicationCall_GetIsEditor();
int32_t ApplicationCall_GetPlatform();
void ApplicationCall_SetRunInBackground(bool value);
ScriptingStringPtr ApplicationCall_GetDataPath();
ScriptingStringPtr ApplicationCall_GetStreamingAssetsPath();
ScriptingStringPtr ApplicationCall_GetPersistentDataPath();
// Logs "External Call: %s"; nothing is executed.
void ApplicationCall_InternalExternalCall(const ScriptingStringPtr* script);
ScriptingStringPtr ApplicationCall_GetVeltoVersion();
ScriptingStringPtr ApplicationCall_GetCloudProjectId();
// The shell's opener when installed, else the URL is recorded.
void ApplicationCall_OpenURL(const ScriptingStringPtr* url);
void ApplicationCall_SetTargetFrameRate(int32_t frameRate);
// True adds the log forwarder to the global log-entry callbacks unless it is there; false removes it.
void ApplicationCall_SetLogCallbackDefined(bool defined);
// The forwarder: hands a log entry to the managed Application.CallLogCallback; silent while no script
// manager exists and on threads not attached to the managed runtime.
void ForwardLogEntryToScripts(const LogEntry& entry, int logType, bool isMainThread);

// URLs the default opener recorded, oldest first.
int32_t GetRecordedOpenURLCount();
const char* GetRecordedOpenURL(int32_t index);
void ClearRecordedOpenURLs();

// Off the main thread: returns at once. On the main thread: records the texts for the crash report,
// then stops the process through the trap service (it returns only when a test double returns).
void UnhandledExceptionCall_NativeUnhandledExceptionHandler(const ScriptingStringPtr* typeName, const ScriptingStringPtr* message,
                                                            const ScriptingStringPtr* stackTrace);
// The recorded unhandled exception: whether one was recorded, and its texts.
bool HasRecordedUnhandledException();
const char* GetRecordedUnhandledExceptionText(int32_t which);  // 0 type name, 1 message, 2 stack trace
void ClearRecordedUnhandledException();
