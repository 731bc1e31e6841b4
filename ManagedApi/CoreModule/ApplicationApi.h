#pragma once
// VeltoEngine.Application (paths, platform, quitting, the log-message events, the quit-request,
// low-memory and before-render hooks, the legacy browser-script calls), VeltoEngine.BeforeRenderHelper
// and the attribute queries of VeltoEngine.AttributeHelperEngine with the attribute classes they read.
#include <cstdint>
#include <mutex>

#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace VeltoEngine
{
    // Application/LogCallback (message, stack trace, LogType) and Application/LowMemoryCallback.
    managed::Class* Application_LogCallbackClass();
    managed::Class* Application_LowMemoryCallbackClass();
    // The event types of wantsToQuit (Func<bool>) and quitting (Action).
    managed::Class* Application_WantsToQuitClass();
    managed::Class* Application_QuittingClass();

    // Whether the game is running (true in the player).
    bool Application_get_isPlaying();

    // The log events: adding combines the handler after the others and asks the engine to forward
    // its log messages; removing never stops the forwarding.
    void Application_add_logMessageReceived(managed::Delegate* handler);
    void Application_remove_logMessageReceived(managed::Delegate* handler);
    void Application_add_logMessageReceivedThreaded(managed::Delegate* handler);
    void Application_remove_logMessageReceivedThreaded(managed::Delegate* handler);
    // The deprecated single-handler registration: replaces the handler it registered before.
    void Application_RegisterLogCallback(managed::Delegate* handler);
    // Called by the engine for each forwarded message: the main-thread handler only when
    // invokedOnMainThread, the threaded one always.
    void Application_CallLogCallback(managed::String* condition, managed::String* stackTrace, int32_t type, bool invokedOnMainThread);

    void Application_add_wantsToQuit(managed::Delegate* handler);
    void Application_remove_wantsToQuit(managed::Delegate* handler);
    void Application_add_quitting(managed::Delegate* handler);
    void Application_remove_quitting(managed::Delegate* handler);
    void Application_add_lowMemory(managed::Delegate* handler);
    void Application_remove_lowMemory(managed::Delegate* handler);
    // The engine's entries: the quit question (each wantsToQuit handler in order until one answers
    // false; one that raises is logged and counts as consent), the quit and the memory warning.
    bool Application_Internal_ApplicationWantsToQuit();
    void Application_Internal_ApplicationQuit();
    void Application_CallLowMemory();
    void Application_InvokeOnBeforeRender();

    // Application.Quit: the player quits after the current frame.
    void Application_Quit();
    int32_t Application_get_platform();
    bool Application_get_isMobilePlatform();
    managed::String* Application_get_persistentDataPath();
    // The read-only content folder, and the frame rate the player loop aims at.
    managed::String* Application_get_streamingAssetsPath();
    void Application_set_targetFrameRate(int32_t rate);
    // ExternalEval: the script with ";" appended unless it is empty or ends in one.
    void Application_ExternalEval(managed::String* script);
    void Application_ExternalCall(managed::String* functionName, managed::Array* arguments);

    // BeforeRenderHelper's records, invoked in list order under the list's lock.
    struct OrderBlock
    {
        int32_t order;
        managed::Delegate* callback;  // a VeltoAction, or null
    };
    managed::ListObject* BeforeRenderHelper_OrderBlocks();
    std::recursive_mutex& BeforeRenderHelper_Lock();
    void BeforeRenderHelper_Invoke();

    // The attribute classes the helper reads.
    class RequireComponent : public managed::Object
    {
    public:
        managed::Object* m_Type0;
        managed::Object* m_Type1;
        managed::Object* m_Type2;
    };
    managed::Class* RequireComponentClass();
    managed::Class* DisallowMultipleComponentClass();
    managed::Class* ExecuteInEditModeClass();
    managed::Object* AttributeHelperEngine_GetParentTypeDisallowingMultipleInclusion(managed::Object* type);
    managed::Array* AttributeHelperEngine_GetRequiredComponents(managed::Object* type);
    bool AttributeHelperEngine_CheckIsEditorScript(managed::Object* type);
}

// Adds these classes and members to "VeltoEngine.CoreModule.dll".
void DeclareApplicationClasses(managed::Image* image);
