/*
 * Runs a script's OnGUI for one display and answers the engine's other requests to the
 * immediate-mode GUI. A static object registers the initialise and clean-up hooks, and between
 * those two passes one module object is published through SetIIMGUI. A run opens the display's
 * clip state and GUI state, calls the managed begin, invokes the script and then closes everything
 * again, by one path for a normal return and another for an exception. Script registration goes on
 * to the GUI manager, and style data is copied between the native style and its serialized form.
 */
#include "Modules/IMGUI/IMGUIModule.h"

#include "Modules/IMGUI/GUIManager.h"
#include "Modules/IMGUI/IMGUIBindings.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/GUIStyle.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Scripting/ClassTables/ModuleScriptingClasses.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Utilities/ModuleRegistry.h"

namespace
{
    // Doubles as the running flag: it is set only between initialise and clean-up.
    IMGUIModule* s_IMGUIModule = nullptr;

    void IMGUIModuleSecondPhase() {}

    void RegisterIMGUIModule()
    {
        ModuleRegistry& registry = ModuleRegistry::Get();
        (void)registry.initialize.Register(&IMGUIModuleInitialize);
        (void)registry.secondPhase.Register(&IMGUIModuleSecondPhase);
        (void)registry.cleanup.Register(&IMGUIModuleCleanup);
    }

    struct IMGUIModuleRegistration
    {
        // Runs during static initialisation, so the module needs no explicit call to be
        // registered.
        IMGUIModuleRegistration() { AddStaticModuleRegistration(&RegisterIMGUIModule); }
    } s_IMGUIModuleRegistration;

    // The managed object of the script behaviour with the id; null when it or its object is gone.
    ScriptingObjectPtr IMGUIModuleScriptInstance(int32_t instanceID)
    {
        Object* object = FindRegisteredObject(instanceID);
        // An id can belong to another kind of object, so the type is checked before the cast.
        if (object == nullptr || !MonoBehaviour::IsObjectMonoBehaviour(object))
            return nullptr;
        return static_cast<MonoBehaviour*>(object)->GetInstance();
    }
}

// Returns true only when the display's current event ends up used, for example a mouse press that
// a control consumed. The early exits come before any state is opened, so they owe no closing
// call.
bool IMGUIModule::DoOnGUI(int displayIndex, ControlIDList& ids, int layoutType, int skinMode, managed::Method* onGUI, int32_t instanceID)
{
    if (GetSharedGUIState().guiBlocked)
        return false;
    ScriptingObjectPtr instance = IMGUIModuleScriptInstance(instanceID);
    if (instance == nullptr || onGUI == nullptr)
        return false;

    GUIState& state = GetGUIState(displayIndex);
    state.clipState.BeginOnGUI(state.GetCurrentEvent());
    state.BeginOnGUI(ids);
    (void)InvokeGUIUtilityBeginGUI(skinMode, instanceID, layoutType);

    ScriptingInvocation invocation(instance, onGUI);
    invocation.instanceID = instanceID;
    // Logging is off so that the exception comes back here first; an early exit through ExitGUI
    // must not appear as an error.
    invocation.logException = false;
    ScriptingObjectPtr exception = nullptr;
    invocation.Invoke(&exception);

    if (exception != nullptr)
    {
        // GUIUtility takes back what it raised to leave OnGUI early (ExitGUI); the rest is the
        // script's fault and is logged on its behalf.
        const bool handled = InvokeGUIUtilityEndGUIFromException(exception);
        // A script that threw may have left groups pushed, so the clip stack is emptied without
        // the balance check of a normal end.
        state.clipState.EndThroughException();
        state.EndOnGUI();
        if (!handled)
        {
            LogScriptingException(exception, instanceID, nullptr, true);
            return false;
        }
    }
    else
    {
        (void)InvokeGUIUtilityEndGUI(layoutType);
        // The normal path closes in the reverse of the opening order, the clip state last.
        state.EndOnGUI();
        state.clipState.EndOnGUI(state.GetCurrentEvent());
    }
    return state.GetCurrentEvent().type == kGUIUsed;
}

void IMGUIModule::AddGUIScript(ListNode<Behaviour>& node)
{
    // Without a GUI manager the node is simply not listed.
    if (GUIManager* manager = GetGUIManagerPtr())
        manager->AddGUIScript(node);
}

int32_t IMGUIModule::GetGUITargetDisplayMask(managed::Class* scriptClass)
{
    ScriptingMethodPtr method = GetIMGUIScriptingClasses()->guiTargetAttribute_GetGUITargetAttrValue;
    if (scriptClass == nullptr || method == nullptr)
        return 1;
    ScriptingInvocation invocation(method);
    invocation.arguments.AddObject(ScriptingClassGetSystemType(scriptClass));
    invocation.arguments.AddString("OnGUI");
    invocation.logException = false;
    ScriptingObjectPtr exception = nullptr;
    const int32_t mask = invocation.InvokeInt(&exception);
    // An exception is dropped unlogged, and it gives the same default mask of 1 as a result of -1,
    // a null class or a missing managed method.
    if (exception != nullptr || mask == -1)
        return 1;
    return mask;
}

managed::Class* IMGUIModule::GetGUIStyleClass() { return GetIMGUIScriptingClasses()->guiStyle; }

void IMGUIModule::GetGUIStyleData(const void* nativeStyle, GUIStyleData& data)
{
    GUIStyleToData(*static_cast<const GUIStyle*>(nativeStyle), data);
}

void IMGUIModule::SetGUIStyleData(void* nativeStyle, const GUIStyleData& data)
{
    GUIStyleFromData(*static_cast<GUIStyle*>(nativeStyle), data);
}

void IMGUIModuleInitialize()
{
    // A repeated call keeps the object already published.
    if (s_IMGUIModule != nullptr)
        return;
    s_IMGUIModule = VELTO_NEW(IMGUIModule, kMemEditorGui);
    SetIIMGUI(s_IMGUIModule);
    GUIManager::Initialize();
}

void IMGUIModuleCleanup()
{
    if (s_IMGUIModule == nullptr)
        return;
    GUIManager::Cleanup();
    ReleaseGUIMasterEventRecord();
    VELTO_DELETE(s_IMGUIModule, kMemEditorGui);
    // Cleared so that a later initialise builds a new object.
    s_IMGUIModule = nullptr;
    SetIIMGUI(nullptr);
}

bool IsIMGUIModuleRunning() { return s_IMGUIModule != nullptr; }
