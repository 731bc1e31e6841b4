/*
 * Answers managed calls about the application, unhandled exceptions and the player connection,
 * mostly by forwarding to engine managers or returning fixed values. Opening a URL and stopping
 * the process go through the installed ExportSystemServices; without an opener, URLs are kept in a
 * list that native code can read and clear. An unhandled exception is copied into a record before
 * the process is stopped. Log entries reach scripts in two steps: a small adapter sits in the
 * global callback list while scripts want entries, and it hands each one to
 * ForwardLogEntryToScripts, which invokes the managed callback.
 */
#include "Runtime/Export/System/ApplicationCalls.h"

#include <string>
#include <vector>

#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Export/System/ExportSystemServices.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/Settings/PlayerSettings.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/Scripting/ClassTables/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/ServiceRecord.h"

VELTO_DEFINE_SERVICE_RECORD(ExportSystemServices)

namespace
{
    // The list is a function-local static, so it is built on first use and doesn't depend on the
    // order of static initialization.
    std::vector<std::string>& RecordedOpenURLs()
    {
        static std::vector<std::string> urls;
        return urls;
    }

    // The last unhandled exception. The texts are held by index: 0 type name, 1 message, 2 stack
    // trace, the same numbers GetRecordedUnhandledExceptionText takes.
    struct RecordedUnhandledException
    {
        bool recorded = false;
        std::string texts[3];
    };
    RecordedUnhandledException& UnhandledExceptionRecord()
    {
        static RecordedUnhandledException record;
        return record;
    }

    // Passes the length along, so the managed string's size doesn't depend on finding a
    // terminating zero.
    ScriptingStringPtr NewScriptingString(const core::string& text) { return ScriptingStringNewLen(text.c_str(), text.size()); }

    // Gives ForwardLogEntryToScripts the signature the callback list wants, turning the log type
    // into the plain int of the public declaration. Its address is also the key for finding and
    // removing the registration.
    void LogEntryForwarder(const LogEntry& entry, LogType type, bool isMainThread)
    {
        ForwardLogEntryToScripts(entry, (int)type, isMainThread);
    }
}

void ApplicationCall_Quit() { GetInputManager().RequestQuitAndStop(); }
bool ApplicationCall_GetIsPlaying() { return IsWorldPlaying(); }
bool ApplicationCall_GetIsEditor() { return false; }
int32_t ApplicationCall_GetPlatform() { return 8; }
// The value is accepted and dropped, so setting it from a script changes nothing here.
void ApplicationCall_SetRunInBackground(bool) {}
ScriptingStringPtr ApplicationCall_GetDataPath() { return NewScriptingString(GetDataPath()); }
ScriptingStringPtr ApplicationCall_GetStreamingAssetsPath() { return NewScriptingString(GetStreamingAssetsPath()); }
ScriptingStringPtr ApplicationCall_GetPersistentDataPath() { return NewScriptingString(GetPersistentDataPath()); }

void ApplicationCall_InternalExternalCall(const ScriptingStringPtr* script)
{
    const core::string text = ScriptingStringRefToCoreString(script);
    // The script's text is an argument and not the format, so percent signs in it are printed as
    // they are.
    PostLogMessageFormat(__FILE__, __LINE__, kLogModeLog, 0, "External Call: %s", text.c_str());
}

ScriptingStringPtr ApplicationCall_GetVeltoVersion() { return ScriptingStringNew("2018.1.4f1"); }

ScriptingStringPtr ApplicationCall_GetCloudProjectId()
{
    PlayerSettings* settings = GetPlayerSettingsPtr();
    // Scripts get a string object in both cases, never null, even while no player settings exist.
    return settings != nullptr ? NewScriptingString(settings->GetCloudProjectId()) : ScriptingStringNew("");
}

void ApplicationCall_OpenURL(const ScriptingStringPtr* url)
{
    // The opener gets a pointer into this local copy, so it is valid only during the call; an
    // opener that works later has to copy the text.
    const core::string text = ScriptingStringRefToCoreString(url);
    if (GetExportSystemServices().openURL != nullptr)
        GetExportSystemServices().openURL(text.c_str());
    else
        RecordedOpenURLs().push_back(std::string(text.c_str(), text.size()));
}

int32_t GetRecordedOpenURLCount() { return (int32_t)RecordedOpenURLs().size(); }
const char* GetRecordedOpenURL(int32_t index)
{
    // With two recorded URLs, indexes 0 and 1 give text while -1 and 2 give null. The pointer
    // belongs to the list, so recording another URL or clearing the list can invalidate it.
    return index >= 0 && index < GetRecordedOpenURLCount() ? RecordedOpenURLs()[index].c_str() : nullptr;
}
void ClearRecordedOpenURLs() { RecordedOpenURLs().clear(); }

void ApplicationCall_SetTargetFrameRate(int32_t frameRate) { SetTargetFrameRate(frameRate); }

void ApplicationCall_SetLogCallbackDefined(bool defined)
{
    CallbackArray<const LogEntry&, LogType, bool>& callbacks = GetGlobalCallbacks().onLogEntry;
    // Both directions can be repeated. The check before registering keeps a second "true" from
    // adding the forwarder again, which could deliver each entry to scripts twice.
    if (!defined)
        callbacks.Unregister(&LogEntryForwarder);
    else if (!callbacks.IsRegistered(&LogEntryForwarder))
        (void)callbacks.Register(&LogEntryForwarder);  // a full list has logged its own error
}

void ForwardLogEntryToScripts(const LogEntry& entry, int logType, bool isMainThread)
{
    // Tested before anything managed is touched, since the string arguments below are created in
    // the managed runtime and need an attached thread.
    if (GetMonoManagerPtr() == nullptr || !ScriptingIsThreadAttached())
        return;
    CoreScriptingClasses* classes = GetCoreScriptingClasses();
    // The class table or the callback method can be absent; the entry is then dropped without a
    // message.
    if (classes == nullptr || classes->application_CallLogCallback == nullptr)
        return;
    ScriptingInvocation invocation(classes->application_CallLogCallback);
    // The invocation's own exception logging is off because the exception is fetched and logged
    // below; leaving it on would report the same failure twice.
    invocation.logException = false;
    // The arguments are positional: message, stack trace, type, main-thread flag. Their order has
    // to match the managed method's parameters. Null texts are replaced, so no null pointer is
    // handed to AddString.
    invocation.arguments.AddString(entry.message != nullptr ? entry.message : "");
    invocation.arguments.AddString(entry.strippedStacktrace != nullptr ? entry.strippedStacktrace : "");
    invocation.arguments.AddInt(logType);
    invocation.arguments.AddBoolean(isMainThread);
    ScriptingObjectPtr exception = nullptr;
    invocation.Invoke(&exception);
    if (exception != nullptr)
        LogScriptingException(exception, 0, nullptr, true);
}

void UnhandledExceptionCall_NativeUnhandledExceptionHandler(const ScriptingStringPtr* typeName, const ScriptingStringPtr* message,
                                                            const ScriptingStringPtr* stackTrace)
{
    // Worker threads leave here, so only the main thread writes the record or reaches the trap.
    if (!CurrentThreadIsMainThread())
        return;
    RecordedUnhandledException& record = UnhandledExceptionRecord();
    // This order fixes the meaning of the indexes by which the texts are read back.
    const ScriptingStringPtr* texts[3] = { typeName, message, stackTrace };
    for (int i = 0; i < 3; ++i)
    {
        // The texts are copied into native strings because the record has to be complete before
        // the trap, after which nothing here is expected to run.
        const core::string text = ScriptingStringRefToCoreString(texts[i]);
        record.texts[i].assign(text.c_str(), text.size());
    }
    // Set after the loop, so a record marked as present has all three texts filled in.
    record.recorded = true;
    // Only an installed trap can return to the caller; the built-in one ends execution.
    if (GetExportSystemServices().trap != nullptr)
        GetExportSystemServices().trap();
    else
        __builtin_trap();
}

bool HasRecordedUnhandledException() { return UnhandledExceptionRecord().recorded; }
const char* GetRecordedUnhandledExceptionText(int32_t which)
{
    return which >= 0 && which < 3 ? UnhandledExceptionRecord().texts[which].c_str() : nullptr;
}
// Assigning a fresh record resets the flag and the texts together. Text pointers obtained earlier
// must not be used afterwards.
void ClearRecordedUnhandledException() { UnhandledExceptionRecord() = RecordedUnhandledException(); }

namespace
{
    // These stand-alone answers keep the managed class callable without a connection: the state is
    // always "not connected", and messages, registrations and polls are ignored.
    bool PlayerConnectionIsConnected() { return false; }
    void PlayerConnectionInitialize() {}
    void PlayerConnectionRegisterInternal(const ScriptingStringPtr*) {}
    void PlayerConnectionUnregisterInternal(const ScriptingStringPtr*) {}
    void PlayerConnectionSendMessage(const ScriptingStringPtr*, ScriptingArrayPtr, int32_t) {}
    void PlayerConnectionPollInternal() {}
    void PlayerConnectionDisconnectAll() {}
}

// Runs through the registration list that InstallExportSystemLayer fills. Each function's
// parameters must match the managed declaration, including strings taken by reference and those
// returned directly.
void RegisterApplicationCalls()
{
    RegisterInternalCallFunction("VeltoEngine.Application::Quit", &ApplicationCall_Quit);
    RegisterInternalCallFunction("VeltoEngine.Application::get_isPlaying", &ApplicationCall_GetIsPlaying);
    RegisterInternalCallFunction("VeltoEngine.Application::get_isEditor", &ApplicationCall_GetIsEditor);
    RegisterInternalCallFunction("VeltoEngine.Application::get_platform", &ApplicationCall_GetPlatform);
    RegisterInternalCallFunction("VeltoEngine.Application::set_runInBackground", &ApplicationCall_SetRunInBackground);
    RegisterInternalCallFunction("VeltoEngine.Application::get_dataPath", &ApplicationCall_GetDataPath);
    RegisterInternalCallFunction("VeltoEngine.Application::get_streamingAssetsPath", &ApplicationCall_GetStreamingAssetsPath);
    RegisterInternalCallFunction("VeltoEngine.Application::get_persistentDataPath", &ApplicationCall_GetPersistentDataPath);
    RegisterInternalCallFunction("VeltoEngine.Application::Internal_ExternalCall", &ApplicationCall_InternalExternalCall);
    RegisterInternalCallFunction("VeltoEngine.Application::get_veltoVersion", &ApplicationCall_GetVeltoVersion);
    RegisterInternalCallFunction("VeltoEngine.Application::get_cloudProjectId", &ApplicationCall_GetCloudProjectId);
    RegisterInternalCallFunction("VeltoEngine.Application::OpenURL", &ApplicationCall_OpenURL);
    RegisterInternalCallFunction("VeltoEngine.Application::set_targetFrameRate", &ApplicationCall_SetTargetFrameRate);
    RegisterInternalCallFunction("VeltoEngine.Application::SetLogCallbackDefined", &ApplicationCall_SetLogCallbackDefined);
    // The inert connection calls are bound as well, so that the managed side finds a native
    // function for each of them.
    RegisterInternalCallFunction("VeltoEngine.PlayerConnectionInternal::IsConnected", &PlayerConnectionIsConnected);
    RegisterInternalCallFunction("VeltoEngine.PlayerConnectionInternal::Initialize", &PlayerConnectionInitialize);
    RegisterInternalCallFunction("VeltoEngine.PlayerConnectionInternal::RegisterInternal", &PlayerConnectionRegisterInternal);
    RegisterInternalCallFunction("VeltoEngine.PlayerConnectionInternal::UnregisterInternal", &PlayerConnectionUnregisterInternal);
    RegisterInternalCallFunction("VeltoEngine.PlayerConnectionInternal::SendMessage", &PlayerConnectionSendMessage);
    RegisterInternalCallFunction("VeltoEngine.PlayerConnectionInternal::PollInternal", &PlayerConnectionPollInternal);
    RegisterInternalCallFunction("VeltoEngine.PlayerConnectionInternal::DisconnectAll", &PlayerConnectionDisconnectAll);
    RegisterInternalCallFunction("VeltoEngine.UnhandledExceptionHandler::NativeUnhandledExceptionHandler",
                                 &UnhandledExceptionCall_NativeUnhandledExceptionHandler);
}
