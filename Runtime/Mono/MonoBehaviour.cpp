/*
 * Binds a native component to an instance of a managed script class and turns engine events into
 * calls on that instance. The SetScript family picks a script, RebuildMonoInstance takes a
 * reference on a MonoScriptCache and points m_Methods at its table, and callbacks are then found
 * by slot number. AddToManager and RemoveFromManager bracket the enabled period: they join and
 * leave the per-frame lists and deliver OnEnable and OnDisable. Start is deferred to whichever
 * comes first, the delayed call or a frame, GUI or render callback, and m_DidStart keeps it to one
 * run. Script code can destroy the behaviour during a call, so the instance ID is taken beforehand
 * and checked before members are used again.
 */
#include "Runtime/Mono/MonoBehaviour.h"

#include <cstring>
#include <type_traits>
#include <string>
#include <unordered_map>

#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/MonoServices.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Misc/AnimationModuleInterface.h"
#include "Runtime/Misc/AudioModuleInterface.h"
#include "Runtime/Misc/GenericPropertyBinding.h"
#include "Runtime/Misc/IMGUIModuleInterface.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Misc/PhysicsModuleInterface.h"
#include "Runtime/Objects/Core/MessageHandler.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Scripting/ClassTables/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Serialize/ObjectTransfer.h"

// A new behaviour is unbound: with a null script cache the queries below answer with no class, no
// methods and execution order 0 until one of the script setters has run. The list nodes get this
// pointer so that a list entry leads back to its behaviour.
MonoBehaviour::MonoBehaviour(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_Name(kMemString), m_ScriptCache(nullptr), m_Methods(nullptr), m_UpdateNode(this), m_FixedUpdateNode(this),
      m_LateUpdateNode(this), m_GUINode(this), m_OnRenderObjectNode(this), m_DidAwake(false), m_DidStart(false),
      m_UseGUILayout(true), m_DestroyGuard(false)
{
}

MonoBehaviour::~MonoBehaviour()
{
    // The coroutine records are not touched here: forget the list head only.
    while (ListNode<Coroutine>* node = m_Coroutines.first())
        node->RemoveFromList();
    // Allocated on demand by GetOrCreateGUIState under the same memory label. The script cache and
    // the audio filter were already given up in CleanupBeforeDelete.
    VELTO_DELETE(m_GUIState, kMemScriptManager);
}

// Gives up what ties the behaviour to other systems while the object is still whole: coroutines,
// update lists, the script cache reference and the audio filter. The base class cleanup comes
// last, after the script parts are gone.
void MonoBehaviour::CleanupBeforeDelete()
{
    // No coroutine outlives its behaviour, also when the behaviour goes without a deactivation.
    StopAllCoroutines();
    RemoveFromUpdateLists();
    // m_Methods points into the cache's own array, so both members are cleared before the
    // reference is dropped. Should this be the last reference, no pointer into a freed table
    // remains.
    MonoScriptCache* cache = m_ScriptCache;
    m_ScriptCache = nullptr;
    m_Methods = nullptr;
    if (cache != nullptr)
        cache->Release();
    if (m_AudioCustomFilter != nullptr)
    {
        // The filter was created by the audio module and goes back to it. The member is cleared
        // even if the module is no longer there, so a later call cannot reach the old filter.
        if (IAudio* audio = GetIAudio())
            audio->DestroyAudioCustomFilter(m_AudioCustomFilter);
        m_AudioCustomFilter = nullptr;
    }
    Behaviour::CleanupBeforeDelete();
}

// --- Audio filter ----------------------------------------------------------------------------------

ScriptingMethodPtr MonoBehaviour::GetAudioFilterReadMethod() const { return GetMethod(kSlotOnAudioFilterRead); }

// Creates the filter lazily, and only for an active game object whose script has
// OnAudioFilterRead. An existing filter is returned without testing those conditions again, so a
// non-null result does not mean that the object is active now.
AudioCustomFilter* MonoBehaviour::GetOrCreateAudioCustomFilter()
{
    IAudio* audio = GetIAudio();
    if (m_AudioCustomFilter == nullptr && audio != nullptr && IsGameObjectActive() && GetMethod(kSlotOnAudioFilterRead) != nullptr)
    {
        m_AudioCustomFilter = audio->CreateAudioCustomFilter(this);
        // A filter made after the behaviour was enabled filters at once.
        SetAudioFilterBypass(!IsAddedToManager());
    }
    return m_AudioCustomFilter;
}

// Goes through the creating call on both levels, so asking for the DSP may make the filter and its
// DSP. The result is null without an audio module, or when the script or object does not qualify
// for a filter.
FMOD::DSP* MonoBehaviour::GetAudioCustomFilterDSP()
{
    AudioCustomFilter* filter = GetOrCreateAudioCustomFilter();
    IAudio* audio = GetIAudio();
    return filter != nullptr && audio != nullptr ? audio->GetOrCreateCustomFilterDSP(filter) : nullptr;
}

// Asks for the existing DSP instead of the creating variant used above, so switching a behaviour
// on or off does not allocate one. Without a filter, module or DSP it does nothing.
void MonoBehaviour::SetAudioFilterBypass(bool bypass)
{
    IAudio* audio = GetIAudio();
    if (m_AudioCustomFilter == nullptr || audio == nullptr)
        return;
    if (FMOD::DSP* dsp = audio->GetCustomFilterDSP(m_AudioCustomFilter))
        audio->SetDSPBypass(dsp, bypass);
}

// --- Small queries ---------------------------------------------------------------------------------

ScriptingObjectPtr MonoBehaviour::GetInstance() const { return GetScriptingGCHandleTarget(GetCachedScriptingHandle()); }

// A managed object can stay alive after its link to the native side is cut, so a non-null instance
// is not enough to call a script. Test this after script code has run, but only once StillExists
// has confirmed that the behaviour itself is there, since this reads members.
bool MonoBehaviour::IsInstanceStillBound() const
{
    ScriptingObjectPtr instance = GetInstance();
    return instance != nullptr && ScriptingObjectGetCachedPointer(instance) != nullptr;
}

// State machine behaviours share this class but are turned away by AddToManager, the per-frame
// calls, image filters and CallMessage. AwakeAfterLoad and CallOnDisable give them their own
// enable and disable calls instead.
bool MonoBehaviour::IsStateMachineBehaviour() const { return m_ScriptCache != nullptr && m_ScriptCache->isStateMachineBehaviour; }

// Both pointers are tested because a cache with an unusable class is kept in m_ScriptCache while
// m_Methods stays null. Such a behaviour can still report its class and script type, but has no
// method for any slot.
ScriptingMethodPtr MonoBehaviour::GetMethod(int slot) const { return m_ScriptCache != nullptr && m_Methods != nullptr ? m_ScriptCache->GetMethod(slot) : nullptr; }

// False without a game object, so a script object that lives on its own never passes the checks
// meant for components.
bool MonoBehaviour::IsGameObjectActive() const { return GetGameObjectPtr() != nullptr && GetGameObject().IsActiveInHierarchy(); }

MonoScript* MonoBehaviour::GetScript() const { return m_Script.Resolve(); }
ScriptingClassPtr MonoBehaviour::GetClass() const { return m_ScriptCache != nullptr ? m_ScriptCache->klass : nullptr; }
int MonoBehaviour::GetScriptType() const { return m_ScriptCache != nullptr ? m_ScriptCache->scriptType : kScriptTypeNotInitialized; }
int MonoBehaviour::GetExecutionOrder() const { return m_ScriptCache != nullptr ? m_ScriptCache->executionOrder : 0; }

// The cast is unchecked: the caller has to pass an object that really is a MonoBehaviour.
int GetMonoBehaviourExecutionOrder(Object& behaviour) { return static_cast<MonoBehaviour&>(behaviour).GetExecutionOrder(); }

// A component goes by the name of its game object; m_Name counts only for a behaviour without one.
const char* MonoBehaviour::GetName() const { return GetGameObjectPtr() != nullptr ? GetGameObject().GetName() : m_Name.c_str(); }

// Mirrors GetName: with a game object this renames the whole object and leaves m_Name as it was.
void MonoBehaviour::SetName(const char* name)
{
    if (GetGameObjectPtr() != nullptr)
        GetGameObject().SetName(name);
    else
        m_Name = name;
}

// The script asset is asked first. The class is the fallback for a behaviour bound straight to a
// class, for which no asset exists; with neither, the result is an empty string.
core::string MonoBehaviour::GetScriptClassName() const
{
    if (MonoScript* script = GetScript())
        return script->GetScriptClassName();
    if (ScriptingClassPtr klass = GetClass())
        return core::string(ScriptingClassGetName(klass), kMemString);
    return core::string(kMemString);
}

core::string GetScriptFullClassNameForObject(const MonoBehaviour& behaviour)
{
    if (MonoScript* script = behaviour.GetScript())
        return script->GetScriptFullClassName();
    if (ScriptingClassPtr klass = behaviour.GetClass())
    {
        core::string name(ScriptingClassGetNamespace(klass), kMemString);
        // The dot is added only after a real namespace: "Game" and "Door" give "Game.Door", while
        // a class in the global namespace gives just "Door".
        if (!name.empty())
            name += ".";
        name += ScriptingClassGetName(klass);
        return name;
    }
    return core::string(kMemString);
}

// An object that has no instance ID yet (0) is not accepted, even when its type matches.
bool MonoBehaviour::IsObjectMonoBehaviour(Object* object) { return object != nullptr && object->GetInstanceID() != 0 && object->Is(TYPEOF(MonoBehaviour)); }

// --- Calling message methods -------------------------------------------------------------------------

namespace
{
    // Script code may destroy the behaviour it runs for (DestroyImmediate of the behaviour or of its
    // game object): after each script call the behaviour is looked up by its id before it is
    // touched again. The pointer is only compared, never read.
    bool StillExists(const MonoBehaviour* behaviour, int32_t instanceID) { return FindRegisteredObject(instanceID) == behaviour; }
}

// Does nothing when the script lacks the method or there is no instance. The exception ends in a
// local, so the caller learns nothing of a failure, and it must assume that the behaviour may be
// gone when this returns.
void MonoBehaviour::InvokeSlot(int slot)
{
    ScriptingMethodPtr method = GetMethod(slot);
    ScriptingObjectPtr instance = GetInstance();
    if (method == nullptr || instance == nullptr)
        return;
    ScriptingInvocation invocation(instance, method);
    invocation.instanceID = GetInstanceID();
    ScriptingObjectPtr exception = nullptr;
    invocation.Invoke(&exception);
}

// False means either that the method could not be called without arguments or that it threw.
// CallAwake treats the two alike: an Awake declared with one parameter is not run and leads to the
// same disabling as one that throws.
bool MonoBehaviour::CallMethodNoArgs(ScriptingMethodPtr method)
{
    ScriptingObjectPtr instance = GetInstance();
    if (method == nullptr || ScriptingMethodGetParamCount(method) != 0)
        return false;
    ScriptingInvocation invocation(instance, method);
    invocation.instanceID = GetInstanceID();
    ScriptingObjectPtr exception = nullptr;
    invocation.Invoke(&exception);
    return exception == nullptr;
}

// Returns false when the behaviour was destroyed by its own script; the caller must then return
// without touching a member. True does not promise that the instance is still bound, so callers
// test that separately.
bool MonoBehaviour::CallAwake()
{
    const int32_t instanceID = GetInstanceID();
    // Set before any script runs: if Awake causes a nested activation, AddToManager finds the flag
    // set and does not call Awake a second time.
    m_DidAwake = true;
    if (ScriptingMethodPtr internalAwake = GetMethod(kSlotInternalAwake))
    {
        (void)CallMethodNoArgs(internalAwake);  // its failure is logged; Awake still runs
        if (!StillExists(this, instanceID))
            return false;
    }
    if (ScriptingMethodPtr awake = GetMethod(kSlotAwake))
    {
        const bool succeeded = CallMethodNoArgs(awake);
        if (!StillExists(this, instanceID))
            return false;
        // A failed Awake switches the behaviour off, so that its updates do not run on a
        // half-initialized script. This is skipped when the instance has been detached in the
        // meantime.
        if (!succeeded && GetInstance() != nullptr && IsInstanceStillBound())
        {
            SetEnabled(false);  // OnDisable runs
            // Disabling ran script code as well, so the existence check is repeated instead of
            // returning true.
            return StillExists(this, instanceID);
        }
    }
    return true;
}

// The result says whether the behaviour still exists, not whether Start ran: it is also true when
// Start had run before, when the script has none and when the instance was detached.
bool MonoBehaviour::CallStartIfNeeded()
{
    if (m_DidStart)
        return true;
    const int32_t instanceID = GetInstanceID();
    // Set before the calls, so a callback that arrives while Main or Start is running does not
    // start the behaviour again.
    m_DidStart = true;
    if (ScriptingMethodPtr main = GetMethod(kSlotMain))
    {
        // Main and Start go through the coroutine path: what they return is handed to
        // TryStartCoroutine, which an InvokeSlot call would not do.
        CallMethodAndStartCoroutine(main, nullptr);
        if (!StillExists(this, instanceID))
            return false;
    }
    if (!IsInstanceStillBound())
        return true;
    if (ScriptingMethodPtr start = GetMethod(kSlotStart))
    {
        CallMethodAndStartCoroutine(start, nullptr);
        return StillExists(this, instanceID);
    }
    return true;
}

// Scheduled by AddToManager. If an update or render callback came first, m_DidStart is already set
// and this call has no effect.
int MonoBehaviour::DelayedStartCall(Object* object, void*)
{
    (void)static_cast<MonoBehaviour*>(object)->CallStartIfNeeded();  // nothing follows the call
    return 1;
}

void MonoBehaviour::CallUpdateMethod(int slot)
{
    // The per-frame path: the instance and the method are read once.
    const ScriptingGCHandle& handle = GetCachedScriptingHandle();
    // For a handle of kind 2 the object is read straight from the handle, which spares the target
    // lookup in GetInstance for each behaviour in each frame.
    ScriptingObjectPtr instance = handle.kind == 2 ? handle.object : GetInstance();
    if (instance == nullptr || IsStateMachineBehaviour())
        return;
    if (!m_DidStart)
    {
        // True from CallStartIfNeeded only means that the behaviour exists, so the binding is
        // tested as well before the update goes on.
        if (!CallStartIfNeeded() || !IsInstanceStillBound())
            return;
        // Start is script code and could have replaced the instance, so the pointer read at the
        // top is not used any further.
        instance = GetInstance();
    }
    else if (ScriptingObjectGetCachedPointer(instance) == nullptr)
        return;
    // Read after Start for the same reason: a rebuild points m_Methods at another table. The slot
    // indexes the table directly, so it must be one of the table's valid indices.
    ScriptingMethodPtr method = m_Methods != nullptr ? m_Methods[slot] : nullptr;
    // Start may have deactivated the game object; the update is then skipped in the very frame in
    // which Start ran.
    if (method == nullptr || !IsGameObjectActive())
        return;
    ScriptingInvocation invocation(instance, method);
    invocation.instanceID = GetInstanceID();
    ScriptingObjectPtr exception = nullptr;
    invocation.Invoke(&exception);
}

// Runs a pending Start first, so the script is initialized before it renders. Binding, method and
// activity are examined only afterwards, because Start can change all three.
void MonoBehaviour::CallOnRenderObject()
{
    if (GetInstance() == nullptr || !CallStartIfNeeded())
        return;
    if (IsInstanceStillBound() && GetMethod(kSlotOnRenderObject) != nullptr && IsGameObjectActive())
        InvokeSlot(kSlotOnRenderObject);
}

// The GUI module makes the actual call; this method makes sure that Start has run and supplies the
// behaviour's own GUI state. The result is 1 only if the module reports true, and 0 for a missing
// handler, instance or module, or if Start destroyed the behaviour.
int MonoBehaviour::DoGUI(int layoutType, int skinMode, int displayIndex)
{
    ScriptingMethodPtr onGUI = GetMethod(kSlotOnGUI);
    if (GetInstance() == nullptr || onGUI == nullptr)
        return 0;
    const int32_t instanceID = GetInstanceID();
    if (!CallStartIfNeeded())
        return 0;
    IIMGUI* gui = GetIIMGUI();
    if (gui == nullptr)
        return 0;  // without the immediate-mode GUI module nothing draws
    return gui->DoOnGUI(displayIndex, GetOrCreateGUIState(), layoutType, skinMode, onGUI, instanceID) ? 1 : 0;
}

// The state is made once and reused by later GUI calls of this behaviour, which owns it until the
// destructor.
ControlIDList& MonoBehaviour::GetOrCreateGUIState()
{
    if (m_GUIState == nullptr)
        m_GUIState = VELTO_NEW(ScriptGUIState, kMemScriptManager, kMemDynamicArray);
    return *m_GUIState;
}

// --- Life cycle ----------------------------------------------------------------------------------------

void MonoBehaviour::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    // Comes before the instance test, so the game object is also refreshed for a behaviour whose
    // script is missing.
    if (GetGameObjectPtr() != nullptr)
        GetGameObject().UpdateSupportedMessages();
    if (GetInstance() == nullptr)
    {
        Behaviour::AwakeAfterLoad(mode);
        return;
    }
    const int32_t instanceID = GetInstanceID();
    const bool stateMachine = IsStateMachineBehaviour();
    if ((int(mode) & 0x10) != 0 && IsGameObjectActive() && !stateMachine && GetMethod(kSlotOnDidApplyAnimationProperties) != nullptr)
    {
        InvokeSlot(kSlotOnDidApplyAnimationProperties);
        if (!StillExists(this, instanceID))
            return;
    }
    // An enabled behaviour on an active object does not get Awake here: AddToManager calls it,
    // followed by OnEnable, if m_DidAwake is still false.
    if (!stateMachine && GetEnabled() && IsGameObjectActive())
    {
        Behaviour::AwakeAfterLoad(mode);
        return;
    }
    // Three cases remain that no manager wakes. This one is a disabled component on an active
    // object: it gets Awake now, while OnEnable waits until it is enabled.
    const bool plainAwake = !stateMachine && !m_DidAwake && IsGameObjectActive();
    // A script object has no enabled period in a manager, so both Awake and OnEnable are sent from
    // here, once, as m_DidAwake shows.
    const bool scriptObject = m_ScriptCache != nullptr && !stateMachine && m_ScriptCache->scriptType == kScriptTypeScriptableObjectDerived && !m_DidAwake;
    // A persistent state machine behaviour comes to life only if it is shared between animators;
    // otherwise only non-persistent ones do. CallOnDisable uses the same rule, which keeps
    // OnEnable and OnDisable paired, so change the two together.
    const bool stateMachineLife = stateMachine && !m_DidAwake && GetEnabled() && (m_ScriptCache->sharedBetweenAnimators || !IsPersistent());
    if (plainAwake || scriptObject || stateMachineLife)
    {
        if (!CallAwake() || !IsInstanceStillBound())
            return;
    }
    // plainAwake is left out on purpose: that case is reached only with the component disabled,
    // and OnEnable would then be wrong.
    if ((scriptObject || stateMachineLife) && GetMethod(kSlotOnEnable) != nullptr)
    {
        InvokeSlot(kSlotOnEnable);
        if (!StillExists(this, instanceID) || !IsInstanceStillBound())
            return;
    }
    Behaviour::AwakeAfterLoad(mode);
}

// The order is fixed: schedule Start, join the lists, Awake, OnEnable, then image effect and audio
// filter. After each script call the method stops if the behaviour was destroyed, detached or
// disabled, so the later steps apply only to one that is still enabled.
void MonoBehaviour::AddToManager()
{
    if (GetInstance() == nullptr || IsStateMachineBehaviour())
        return;
    // Covers scripts that have Start or Main but no per-frame method that would trigger it.
    // RemoveFromManager cancels the call, so a behaviour disabled early is not started while it is
    // off.
    if (GetMethod(kSlotStart) != nullptr || GetMethod(kSlotMain) != nullptr)
        GetDelayedCallManager().CallDelayed(&DelayedStartCall, GetInstanceID(), nullptr, nullptr,
                                            kRunFixedFrameRate | kRunDynamicFrameRate | kRunStartupFrame, -10.0f, 0.0f);
    // Joined before script code runs. If Awake or OnEnable disables the behaviour, the nested
    // RemoveFromManager takes the nodes out again, and nothing below puts them back.
    AddToUpdateLists();
    const int32_t instanceID = GetInstanceID();
    if (!m_DidAwake)
    {
        if (!CallAwake() || !IsInstanceStillBound() || !GetEnabled())
            return;
    }
    if (GetMethod(kSlotOnEnable) != nullptr)
    {
        // Awake may have deactivated the game object, in which case OnEnable is not sent.
        if (IsGameObjectActive())
        {
            InvokeSlot(kSlotOnEnable);
            if (!StillExists(this, instanceID))
                return;
        }
        // OnEnable may switch the behaviour off again; the image effect and the audio filter must
        // then stay off too.
        if (!IsInstanceStillBound() || !GetEnabled())
            return;
    }
    // The service pointer may be unset, so it is tested before the call. Only scripts with
    // OnRenderImage are registered with the camera.
    if (void (*addImageEffect)(MonoBehaviour&) = GetMonoServices().addImageEffectToCamera; addImageEffect != nullptr && RendersImages())
        addImageEffect(*this);
    SetAudioFilterBypass(false);
}

bool MonoBehaviour::RendersImages() const { return GetInstance() != nullptr && GetMethod(kSlotOnRenderImage) != nullptr; }

namespace
{
    bool ImageMethodHas(ScriptingMethodPtr method, ScriptingClassPtr attribute)
    {
        return method != nullptr && attribute != nullptr && managed::MethodHasAttribute(method, attribute);
    }
}

// 0 stands for the opaque attribute, 2 for the after-scale one and 1 for neither. Opaque is tested
// first and wins if a method carries both; without a handler or a core class table the result is
// also 1.
int MonoBehaviour::ImageFilterKind() const
{
    ScriptingMethodPtr method = GetMethod(kSlotOnRenderImage);
    CoreScriptingClasses* core = GetCoreScriptingClasses();
    if (core == nullptr)
        return 1;
    if (ImageMethodHas(method, core->imageEffectOpaque))
        return 0;
    if (ImageMethodHas(method, core->imageEffectAfterScale))
        return 2;
    return 1;
}

bool MonoBehaviour::ImageFilterTransformsToLDR() const
{
    CoreScriptingClasses* core = GetCoreScriptingClasses();
    return core != nullptr && ImageMethodHas(GetMethod(kSlotOnRenderImage), core->imageEffectTransformsToLDR);
}

void MonoBehaviour::RenderImageFilter(Object* source, Object* destination)
{
    if (IsStateMachineBehaviour() || GetInstance() == nullptr)
        return;
    // A camera may render before the first update, so a pending Start is run here. The method and
    // instance are fetched only afterwards, as Start could have changed them.
    if (!CallStartIfNeeded() || !IsInstanceStillBound())
        return;
    ScriptingMethodPtr method = GetMethod(kSlotOnRenderImage);
    ScriptingObjectPtr instance = GetInstance();
    if (method == nullptr || instance == nullptr)
        return;
    ScriptingInvocation invocation(instance, method);
    invocation.instanceID = GetInstanceID();
    // Arguments are matched by position: source has to be added before destination.
    invocation.arguments.AddObject(GetOrCreateScriptingWrapper(source));
    invocation.arguments.AddObject(GetOrCreateScriptingWrapper(destination));
    ScriptingObjectPtr exception = nullptr;
    invocation.Invoke(&exception);
}

void MonoBehaviour::AddToUpdateLists()
{
    // A behaviour joins only the lists whose method its script has, so a script without Update
    // costs nothing in the update loop.
    const int order = GetExecutionOrder();
    // The managers keep one list per key and run the keys in ascending order: script behaviours
    // join the list of their execution order.
    if (GetMethod(kSlotUpdate) != nullptr)
        GetBehaviourManager().GetListForScene(m_UpdateNode, order);
    if (GetMethod(kSlotFixedUpdate) != nullptr)
        GetFixedBehaviourManager().GetListForScene(m_FixedUpdateNode, order);
    if (GetMethod(kSlotLateUpdate) != nullptr)
        GetLateBehaviourManager().GetListForScene(m_LateUpdateNode, order);
    if (GetMethod(kSlotOnRenderObject) != nullptr)
    {
        // This list takes no execution order: new entries go to the front, so the behaviour added
        // last comes first. The service is optional, and without it the node stays unlinked.
        List<Behaviour>* (*renderObjectList)() = GetMonoServices().getOnRenderObjectList;
        if (List<Behaviour>* list = renderObjectList != nullptr ? renderObjectList() : nullptr)
            list->push_front(m_OnRenderObjectNode);
    }
    if (GetMethod(kSlotOnGUI) != nullptr)
    {
        if (IIMGUI* gui = GetIIMGUI())
        {
            // Stored before the node joins the GUI list, so the mask is already set when a GUI
            // pass meets the behaviour.
            m_GUITargetDisplayMask = gui->GetGUITargetDisplayMask(GetClass());
            gui->AddGUIScript(m_GUINode);
        }
        else
            LogString("OnGUI function detected on MonoBehaviour, but not called, because IMGUI module is stripped.\n");
    }
}

// Unlinks all five nodes without asking which were joined. It also runs twice for a behaviour that
// is disabled and then deleted, so removing an unlinked node has to stay harmless.
void MonoBehaviour::RemoveFromUpdateLists()
{
    m_UpdateNode.RemoveFromList();
    m_FixedUpdateNode.RemoveFromList();
    m_LateUpdateNode.RemoveFromList();
    m_GUINode.RemoveFromList();
    m_OnRenderObjectNode.RemoveFromList();
}

// Reverses AddToManager. The lists and the camera are left first, so by the time OnDisable runs
// the behaviour is no longer due for any frame callback.
void MonoBehaviour::RemoveFromManager()
{
    RemoveFromUpdateLists();
    if (void (*removeImageEffect)(MonoBehaviour&) = GetMonoServices().removeImageEffectFromCamera; removeImageEffect != nullptr && RendersImages())
        removeImageEffect(*this);
    if (IsStateMachineBehaviour() || GetInstance() == nullptr)
        return;
    const int32_t instanceID = GetInstanceID();
    // OnDisable is sent only if Awake has run; a behaviour that never woke up has nothing to undo.
    if (IsInstanceStillBound() && GetMethod(kSlotOnDisable) != nullptr && m_DidAwake)
    {
        InvokeSlot(kSlotOnDisable);
        if (!StillExists(this, instanceID))
            return;
    }
    // Tested afresh, since OnDisable may have detached the instance without destroying the
    // behaviour.
    if (IsInstanceStillBound() && GetMethod(kSlotOnDisableInternal) != nullptr && m_DidAwake)
    {
        InvokeSlot(kSlotOnDisableInternal);
        if (!StillExists(this, instanceID))
            return;
    }
    SetAudioFilterBypass(true);
    // Withdraws the Start call scheduled by AddToManager. Enabling the behaviour again schedules a
    // new one, and m_DidStart keeps a script that has already started from starting twice.
    if (IsInstanceStillBound() && (GetMethod(kSlotStart) != nullptr || GetMethod(kSlotMain) != nullptr))
        if (DelayedCallManager* manager = GetDelayedCallManagerPtr())
            manager->CancelCalls(GetInstanceID(), &DelayedStartCall);
}

// Coroutines end when the behaviour is deactivated. Merely disabling it goes through
// RemoveFromManager, which leaves them running.
void MonoBehaviour::Deactivate(int operation)
{
    StopAllCoroutines();
    Behaviour::Deactivate(operation);
}

void MonoBehaviour::WillDestroyComponent()
{
    // Catches a script that destroys its own object from OnDisable or OnDestroy: the nested call
    // finds the guard set, reports an error and returns, so OnDestroy is not sent again.
    if (m_DestroyGuard)
    {
        ErrorStringObject("DestroyImmediate should not be called on the same game object when destroying a MonoBehaviour", GetInstanceID());
        return;
    }
    m_DestroyGuard = true;
    // A behaviour that never received Awake receives no OnDestroy either.
    if (GetInstance() == nullptr || !m_DidAwake)
        return;
    // Script objects are in no manager, so their OnDisable is sent here; components got theirs
    // from RemoveFromManager. The binding is tested between the calls because any of them can
    // detach the instance.
    if (GetScriptType() == kScriptTypeScriptableObjectDerived)
    {
        if (GetMethod(kSlotOnDisable) != nullptr)
            InvokeSlot(kSlotOnDisable);
        if (IsInstanceStillBound() && GetMethod(kSlotOnDisableInternal) != nullptr)
            InvokeSlot(kSlotOnDisableInternal);
    }
    if (IsInstanceStillBound() && GetMethod(kSlotOnDestroy) != nullptr)
        InvokeSlot(kSlotOnDestroy);
}

// Sends OnDisable to the kinds that RemoveFromManager does not serve: script objects, and state
// machine behaviours that are shared or not persistent. It returns whether the instance is still
// bound afterwards, and true if there was none to begin with.
bool MonoBehaviour::CallOnDisable()
{
    if (GetInstance() == nullptr)
        return true;
    const bool stateMachine = IsStateMachineBehaviour();
    if (m_ScriptCache != nullptr &&
        ((m_ScriptCache->scriptType == kScriptTypeScriptableObjectDerived && !stateMachine) ||
         (stateMachine && (m_ScriptCache->sharedBetweenAnimators || !IsPersistent()))))
    {
        if (GetMethod(kSlotOnDisable) != nullptr)
            InvokeSlot(kSlotOnDisable);
        if (IsInstanceStillBound() && GetMethod(kSlotOnDisableInternal) != nullptr)
            InvokeSlot(kSlotOnDisableInternal);
    }
    return IsInstanceStillBound();
}

void MonoBehaviour::ResetWithContext()
{
    // Reset is an editing callback: it is not sent while the world is playing.
    if (GetInstance() != nullptr && !IsWorldPlaying())
        (void)CallMethodByName("Reset");  // a script without Reset needs nothing
}

// --- Script binding ------------------------------------------------------------------------------------

void MonoBehaviour::ReleaseMonoInstance()
{
    // The link to the managed object is dropped first, then the method table and the cache, with
    // the members cleared before Release. m_DidAwake and m_DidStart keep their values, so a
    // rebuilt instance does not get Awake again from AddToManager if the old one had it.
    if (GetInstance() != nullptr)
        Object::SetCachedScriptingObject(nullptr);
    m_Methods = nullptr;
    MonoScriptCache* cache = m_ScriptCache;
    m_ScriptCache = nullptr;
    if (cache != nullptr)
        cache->Release();
}

// Replaces the current binding. With a script asset, its class and execution order count and the
// klass argument is ignored; without one, klass is bound directly with order 0. A given instance
// is adopted, otherwise a new one is constructed.
void MonoBehaviour::RebuildMonoInstance(ScriptingClassPtr klass, ScriptingObjectPtr instance, MonoScript* script)
{
    ReleaseMonoInstance();
    // A script asset bound before its own wake-up (loading order) resolves its class now.
    if (script != nullptr && script->GetScriptCache() == nullptr)
        script->RebuildFromAwake();
    MonoScriptCache* cache = script != nullptr ? AcquireMonoScriptCache(script->GetClass(), this, script->GetExecutionOrder())
                                               : AcquireMonoScriptCache(klass, this, 0);
    // This reference is returned in ReleaseMonoInstance or CleanupBeforeDelete, so there must be
    // exactly one Retain for each stored cache.
    cache->Retain();
    m_ScriptCache = cache;
    // The unusable cache stays in m_ScriptCache so that GetScriptType and GetClass can still tell
    // what was bound. m_Methods remains null, which switches off all callbacks.
    if (!cache->IsUsable())
    {
        if (IsWorldPlaying())
        {
            const core::string message = GetScriptClassErrorMessage(cache->scriptType, GetScriptFullClassNameForObject(*this).c_str());
            WarningStringObject(message.c_str(), GetInstanceID());
        }
        return;
    }
    // A borrowed pointer into the cache's array: it holds only while the cache is retained and the
    // array is not resized.
    m_Methods = cache->methods.data();
    if (instance != nullptr)
    {
        ConnectScriptingWrapper(instance, *this);
        return;
    }
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr created = CreateScriptingWrapperAndConstruct(cache->klass, *this, &exception);
    // A constructor that throws does not undo the binding: the object exists, so the exception is
    // logged and the instance kept. The warning below is for the case where no object came about.
    if (created != nullptr && exception != nullptr)
        LogScriptingException(exception, GetInstanceID(), nullptr, true);
    if (created == nullptr && IsWorldPlaying())
        PostLogMessageFormat(__FILE__, __LINE__, kLogModeWarning, GetInstanceID(), "The script behaviour '%s' could not be instantiated!",
                             GetScriptFullClassNameForObject(*this).c_str());
}

// Leaves the manager around the rebuild, because the lists joined and their order depend on the
// script. The old instance gets OnDisable and the new one OnEnable, where they have them; a
// behaviour outside the manager is only bound anew.
void MonoBehaviour::RebuildInstanceAndReAdd(ScriptingClassPtr klass, ScriptingObjectPtr instance, MonoScript* script)
{
    const bool added = IsAddedToManager();
    if (added)
        RemoveFromManager();
    RebuildMonoInstance(klass, instance, script);
    if (added)
        AddToManager();
}

bool MonoBehaviour::CanAssignScript(int32_t scriptInstanceID) const { return CanAssignScriptObject(ResolveInstanceID(scriptInstanceID)); }

bool MonoBehaviour::CanAssignScriptObject(Object* resolved) const
{
    // An ID that resolves to nothing, or to something other than a script, is let through; this
    // check only rejects scripts of the wrong kind.
    if (resolved == nullptr || !resolved->Is<MonoScript>())
        return true;
    const int type = static_cast<MonoScript*>(resolved)->GetScriptType();
    // A component on a game object refuses classes derived from ScriptableObject.
    if (GetGameObjectPtr() != nullptr)
        return type != kScriptTypeScriptableObjectDerived;
    if (m_Script.GetInstanceID() == 0)
        return true;
    // Without a game object the first script may be of either kind, but later ones may not switch:
    // a script object refuses a MonoBehaviour class, and anything else refuses a ScriptableObject
    // class.
    if (GetScriptType() == kScriptTypeScriptableObjectDerived)
        return type != kScriptTypeMonoBehaviourDerived;
    return type != kScriptTypeScriptableObjectDerived;
}

void MonoBehaviour::ReportMissingScript() const
{
    if (!IsWorldPlaying() || (m_ScriptCache != nullptr && m_ScriptCache->klass != nullptr))
        return;
    // The placeholder stands in both for a missing game object and for one with an empty name.
    const char* name = GetGameObjectPtr() != nullptr && GetGameObject().GetName()[0] != '\0' ? GetGameObject().GetName() : "<null>";
    PostLogMessageFormat(__FILE__, __LINE__, kLogModeWarning, GetInstanceID(), "The referenced script on this Behaviour (Game Object '%s') is missing!", name);
}

void MonoBehaviour::SetScript(int32_t scriptInstanceID, ScriptingObjectPtr instance)
{
    // The same script is not bound again, which preserves the instance and its field values. The
    // cache test lets a fresh behaviour through: with ID 0 on both sides it still needs its first
    // binding.
    if (scriptInstanceID == m_Script.GetInstanceID() && m_ScriptCache != nullptr)
    {
        ReportMissingScript();
        return;
    }
    int32_t newID = scriptInstanceID;
    if (!CanAssignScript(scriptInstanceID))
    {
        // A refused script clears the reference instead of keeping the previous one, so the
        // behaviour ends up without a script.
        newID = 0;
    }
    m_Script.SetInstanceID(newID);
    MonoScript* script = GetScript();
    RebuildInstanceAndReAdd(script != nullptr ? script->GetClass() : nullptr, instance, script);
}

// Works like SetScript but takes the script object from the caller, so binding does not depend on
// resolving the ID. If the object is missing or not a script, it falls back to SetScript.
void MonoBehaviour::SetScriptWhileLoading(int32_t scriptInstanceID, Object* script, ScriptingObjectPtr instance)
{
    if (script == nullptr || !script->Is<MonoScript>())
    {
        SetScript(scriptInstanceID, instance);
        return;
    }
    if (scriptInstanceID == m_Script.GetInstanceID() && m_ScriptCache != nullptr)
    {
        ReportMissingScript();
        return;
    }
    MonoScript* assigned = CanAssignScriptObject(script) ? static_cast<MonoScript*>(script) : nullptr;
    m_Script.SetInstanceID(assigned != nullptr ? scriptInstanceID : 0);
    RebuildInstanceAndReAdd(assigned != nullptr ? assigned->GetClass() : nullptr, instance, assigned);
}

// Prefers the script asset that belongs to the class, since that also records m_Script and brings
// the asset's execution order. A class without an asset is bound directly, and a null class
// changes nothing.
void MonoBehaviour::SetScriptClass(ScriptingClassPtr klass, ScriptingObjectPtr instance)
{
    if (klass == nullptr)
    {
        ReportMissingScript();
        return;
    }
    if (MonoScript* script = GetMonoScriptForClass(klass))
        SetScript(script->GetInstanceID(), instance);
    else
        RebuildInstanceAndReAdd(klass, instance, nullptr);
}

// Carries over only the script or class, not field values; the new instance is constructed afresh.
// A source with neither leaves this behaviour unchanged.
void MonoBehaviour::SetScriptFromSourceBehaviour(MonoBehaviour& source)
{
    if (MonoScript* script = source.GetScript())
        SetScript(script->GetInstanceID(), nullptr);
    else if (ScriptingClassPtr klass = source.GetClass())
        RebuildInstanceAndReAdd(klass, nullptr, nullptr);
}

// --- Serialization ---------------------------------------------------------------------------------

namespace
{
    // The script-field layer's number for a transfer kind.
    template<class TransferFunction>
    int ScriptFieldTransferKind(TransferFunction& transfer)
    {
        // These numbers are the contract with the transferScriptFields service. Stream reading is
        // 1, or 2 when the byte order must be swapped, and any transfer type not named here is 7.
        if constexpr (std::is_same_v<TransferFunction, StreamReadTransfer>)
            return transfer.ConvertEndianess() ? 2 : 1;
        else if constexpr (std::is_same_v<TransferFunction, StreamWriteTransfer>)
            return 3;
        else if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
            return 5;
        else if constexpr (std::is_same_v<TransferFunction, TypeTreeGenerateTransfer>)
            return 6;
        else
            return 7;
    }
}

// Moves the native fields first and the script's own fields last. The managed instance must exist
// by then, which is why the reading branch binds the script in between.
template<class TransferFunction>
void MonoBehaviour::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    // Decided at compile time from the functions that the transfer type offers, so a pure writer
    // never instantiates the binding branch.
    constexpr bool kRebinds = requires { transfer.IsRemapPPtrTransfer(); } || requires { transfer.IsReading(); };
    if constexpr (kRebinds)
    {
        // Reading and remapping bind the (new) script before its fields are read into the instance.
        PPtr<MonoScript> script = m_Script;
        // Read into a local, because SetScript compares the new ID with m_Script. Reading straight
        // into the member would make them equal, and with a cache present the new script would not
        // be bound.
        transfer.Transfer(script, "m_Script");
        transfer.Transfer(m_Name, "m_Name", 1);
        transfer.Align();
        if constexpr (requires { transfer.IsRemapPPtrTransfer(); })
        {
            // A remap that leaves the ID as it was keeps the instance; only a changed script leads
            // to a rebuild.
            if (script.GetInstanceID() != m_Script.GetInstanceID())
                SetScript(script.GetInstanceID(), nullptr);
        }
        else
            SetScript(script.GetInstanceID(), nullptr);
    }
    else
    {
        // Names, order, flag and alignment must match the branch above, or data written here could
        // not be read back there.
        transfer.Transfer(m_Script, "m_Script");
        transfer.Transfer(m_Name, "m_Name", 1);
        transfer.Align();
    }
    // Fetched only now, as SetScript may have replaced the instance. With a missing script the
    // native fields are still transferred and only the script fields are left out.
    ScriptingObjectPtr instance = GetInstance();
    if (instance == nullptr)
        return;
    if (void (*fields)(Object&, ScriptingObjectPtr, MonoScriptCache*, int, void*) = GetMonoServices().transferScriptFields)
        fields(*this, instance, m_ScriptCache, ScriptFieldTransferKind(transfer), &transfer);
}

VELTO_IMPLEMENT_OBJECT_TRANSFERS(MonoBehaviour)

// --- Calling script methods ----------------------------------------------------------------------

namespace
{
    struct MethodCacheKey
    {
        ScriptingClassPtr klass;
        // An owned copy, so an entry does not depend on how long the caller's name buffer lives.
        std::string name;
        bool operator==(const MethodCacheKey& other) const { return klass == other.klass && name == other.name; }
    };
    struct MethodCacheKeyHash
    {
        // Mixes the class into the name's hash, so a common name such as "Reset" found on many
        // classes does not land in one bucket for all of them.
        size_t operator()(const MethodCacheKey& key) const { return std::hash<std::string>()(key.name) ^ (size_t(uintptr_t(key.klass)) * 31u); }
    };
    std::unordered_map<MethodCacheKey, ScriptingMethodPtr, MethodCacheKeyHash>& MethodCache()
    {
        static std::unordered_map<MethodCacheKey, ScriptingMethodPtr, MethodCacheKeyHash> cache;
        return cache;
    }
}

// Looks up an instance method by name along the class hierarchy and remembers the answer. Misses
// are stored as null too, so asking repeatedly for an absent method costs one hash lookup and no
// second walk. The name must not be null.
ScriptingMethodPtr FindMethodCached(ScriptingClassPtr klass, const char* name)
{
    auto& cache = MethodCache();
    MethodCacheKey key{klass, name};
    auto found = cache.find(key);
    if (found != cache.end())
        return found->second;
    ScriptingMethodPtr method = klass != nullptr ? FindMethodInClassHierarchy(klass, name, kScriptingMethodInstanceOnly) : nullptr;
    cache.emplace(std::move(key), method);
    return method;
}

// Entries hold raw class and method pointers, so they must be dropped before those become invalid.
// Swapping with an empty map also frees the buckets, which clear() need not do.
void ClearMethodCache() { std::unordered_map<MethodCacheKey, ScriptingMethodPtr, MethodCacheKeyHash>().swap(MethodCache()); }

ScriptingMethodPtr MonoBehaviour::FindMethod(const char* name) const
{
    ScriptingObjectPtr instance = GetInstance();
    return instance != nullptr ? FindMethodCached(ScriptingObjectGetClass(instance), name) : nullptr;
}

// Returns true once a method was found and invoked, even if it threw. Only methods without
// parameters count, and static ones are accepted too.
bool MonoBehaviour::CallMethodByName(const char* name)
{
    ScriptingObjectPtr instance = GetInstance();
    if (instance == nullptr)
        return false;
    ScriptingMethodPtr method = nullptr;
    // Goes from the object's own class towards the root, so the most derived declaration wins.
    for (ScriptingClassPtr klass = ScriptingObjectGetClass(instance); klass != nullptr && method == nullptr; klass = ScriptingClassGetParent(klass))
        method = ScriptingFindMethod(klass, name, 0);
    if (method == nullptr)
        return false;
    ScriptingInvocation invocation(ScriptingMethodIsInstance(method) ? instance : nullptr, method);
    invocation.instanceID = GetInstanceID();
    ScriptingObjectPtr exception = nullptr;
    invocation.Invoke(&exception);
    return true;
}

namespace
{
    // Type codes of the managed metadata. Their numeric order matters: the range from
    // kElementBoolean to kElementR8 takes in all primitive numbers, including the integer types
    // not listed here.
    enum ElementType
    {
        kElementBoolean = 2,
        kElementI4 = 8,
        kElementR4 = 12,
        kElementR8 = 13,
        kElementString = 14,
        kElementValueType = 17,
        kElementClass = 18,
        kElementObject = 28,
    };

    int ElementTypeOfClass(ScriptingClassPtr klass) { return ScriptingTypeGetType(ScriptingClassGetType(klass)); }

    // Adds the argument for a parameter of type P when the pair converts; false on a mismatch.
    bool AddConvertedArgument(ScriptingArguments& arguments, ScriptingTypePtr parameter, ScriptingObjectPtr argument)
    {
        const int p = ScriptingTypeGetType(parameter);
        ScriptingClassPtr parameterClass = ScriptingClassFromType(parameter);
        // The argument's class is read at once, so the argument must not be null; CallMethod
        // rejects null before it gets here.
        ScriptingClassPtr argumentClass = ScriptingObjectGetClass(argument);
        const int d = ElementTypeOfClass(argumentClass);
        if (p >= kElementBoolean && p <= kElementR8)
        {
            // Equal primitive types are passed on as their unboxed storage, which covers types
            // that the conversions below do not know.
            if (d == p)
            {
                arguments.AddStruct(ScriptingObjectUnbox(argument));
                return true;
            }
            // Conversions go through a double, which holds any 32-bit integer exactly. An int 3
            // for a float parameter becomes 3.0 here and is added as 3.0f; a bool for an int
            // parameter is a mismatch.
            double value = 0.0;
            if (d == kElementR4)
                value = double(*static_cast<float*>(ScriptingObjectUnbox(argument)));
            else if (d == kElementR8)
                value = *static_cast<double*>(ScriptingObjectUnbox(argument));
            else if (d == kElementI4)
                value = double(*static_cast<int32_t*>(ScriptingObjectUnbox(argument)));
            else
                return false;
            if (p == kElementR8 && (d == kElementR4 || d == kElementI4))
            {
                int64_t bits = 0;  // the argument block keeps the double's 8 bytes
                std::memcpy(&bits, &value, sizeof bits);
                arguments.AddInt64(bits);
                return true;
            }
            if (p == kElementR4 && (d == kElementR8 || d == kElementI4))
            {
                arguments.AddFloat(float(value));
                return true;
            }
            if (p == kElementI4 && (d == kElementR8 || d == kElementR4))
            {
                // The cast drops the fraction towards zero: 2.75 arrives as 2 and -2.75 as -2.
                arguments.AddInt(int32_t(value));
                return true;
            }
            return false;
        }
        if (p == kElementString)
        {
            if (d != kElementString)
                return false;
            arguments.AddObject(argument);
            return true;
        }
        if (p == kElementObject)
        {
            arguments.AddObject(argument);
            return true;
        }
        if (p == kElementValueType)
        {
            // Structs need exactly the same class; there is no conversion between value types.
            if (argumentClass != parameterClass)
                return false;
            arguments.AddStruct(ScriptingObjectUnbox(argument));
            return true;
        }
        if (p == kElementClass)
        {
            if (!ScriptingClassIsSubclassOf(argumentClass, parameterClass))
                return false;
            arguments.AddObject(argument);
            return true;
        }
        // Other kinds of parameter, such as arrays, are not judged here: CallMethod then tries the
        // managed InvokeMember helper.
        return false;
    }
}

// Calls a method with at most one argument. A null result can mean a void method, a refused call
// or an exception, so callers have to look at the exception as well. An argument for a method
// without parameters is dropped and the call still goes ahead.
ScriptingObjectPtr MonoBehaviour::CallMethod(ScriptingMethodPtr method, ScriptingObjectPtr argument, ScriptingObjectPtr* exception)
{
    *exception = nullptr;
    ScriptingInvocation invocation(GetInstance(), method);
    // Logging is off because the exception is handed to the caller; CallMethodAndStartCoroutine
    // logs it, and leaving this on would report it twice.
    invocation.logException = false;
    const int count = ScriptingMethodGetParamCount(method);
    if (count != 0)
    {
        // A method with one parameter needs a non-null argument, and one with two or more is
        // refused in any case. With an argument given and two parameters declared, the message
        // says that 1 was passed and 2 are required.
        if (argument == nullptr || count > 1)
        {
            const core::string className = GetScriptClassName();
            const char* name = ScriptingMethodGetName(method);
            const std::string first = std::string("Failed to call function ") + name + " of class " + className.c_str() + "\n";
            const char* second = argument == nullptr ? "Calling function %s with no parameters but the function requires %d."
                                                     : "Calling function %s with 1 parameter but the function requires %d.";
            PostLogMessageFormat(__FILE__, __LINE__, kLogModeError, GetInstanceID(), (first + second).c_str(), name, count);
            return nullptr;
        }
        if (!AddConvertedArgument(invocation.arguments, ScriptingMethodGetParamType(method, 0), argument))
        {
            CoreScriptingClasses* core = GetCoreScriptingClasses();
            ScriptingMethodPtr invokeMember = core != nullptr ? core->setupCoroutine_InvokeMember : nullptr;
            if (invokeMember == nullptr)
                return nullptr;
            // The direct call could not convert the argument, so a managed helper receives the
            // instance, the method name and the raw argument, in that order, and finds a match
            // itself.
            ScriptingInvocation member(invokeMember);
            member.logException = false;
            member.arguments.AddObject(GetInstance());
            member.arguments.AddString(ScriptingMethodGetName(method));
            member.arguments.AddObject(argument);
            return member.Invoke(exception);
        }
    }
    return invocation.Invoke(exception);
}

Coroutine* MonoBehaviour::CallMethodAndStartCoroutine(ScriptingMethodPtr method, ScriptingObjectPtr argument)
{
    // Read before the call: the script may destroy the behaviour, yet the exception still has to
    // be logged under its ID.
    const int32_t instanceID = GetInstanceID();
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr result = CallMethod(method, argument, &exception);
    if (exception != nullptr)
    {
        LogScriptingException(exception, instanceID, nullptr, true);
        return nullptr;
    }
    // The existence test has to come before TryStartCoroutine, which runs on this behaviour.
    return result != nullptr && StillExists(this, instanceID) ? TryStartCoroutine(method, result) : nullptr;
}

void MonoBehaviour::CallMessage(Component* receiver, int messageIndex, MessageData& data)
{
    MonoBehaviour& self = static_cast<MonoBehaviour&>(*receiver);
    if (self.IsStateMachineBehaviour() || self.GetInstance() == nullptr)
        return;
    // Message methods follow the fixed slots in the table: message index 3 is found at
    // kScriptMessageCount + 3.
    ScriptingMethodPtr method = self.GetMethod(kScriptMessageCount + messageIndex);
    if (method == nullptr)
        return;
    const MessageDescriptor* descriptor = GetMessageDescriptor(messageIndex);
    // Disabled behaviours do receive messages, unless the message is marked as not meant for them.
    if (!self.GetEnabled() && descriptor != nullptr && (descriptor->options & kDontSendToDisabled) != 0)
        return;
    ScriptingInvocation invocation(self.GetInstance(), method);
    invocation.instanceID = self.GetInstanceID();
    const int parameters = ScriptingMethodGetParamCount(method);
    // A handler may leave out the parameter; it is then called without arguments and the payload
    // is ignored.
    if (parameters > 0 && data.type != nullptr)
    {
        // The argument is built according to the payload's type. A bool travels as a 32-bit
        // integer, where anything but 0 is true; a type not listed is taken as an engine object
        // and passed as its wrapper.
        if (data.type == TYPEOF_BUILTIN(int))
            invocation.arguments.AddInt(data.GetData<int32_t>());
        else if (data.type == TYPEOF_BUILTIN(float))
            invocation.arguments.AddFloat(data.GetData<float>());
        else if (data.type == TYPEOF_BUILTIN(bool))
            invocation.arguments.AddBoolean(data.GetData<int32_t>() != 0);
        else if (data.type == TYPEOF_BUILTIN(Collision))
        {
            // Without the physics module or a report the handler is still called, with null as the
            // collision.
            IPhysics* physics = GetIPhysics();
            const CollisionReport* report = data.GetData<const CollisionReport*>();
            invocation.arguments.AddObject(physics != nullptr && report != nullptr ? physics->CreateCollision(*report) : nullptr);
        }
        else if (data.type == TYPEOF_BUILTIN(Collision2D))
            invocation.arguments.AddObject(nullptr);  // the 2D physics module makes these objects; none is linked
        else if (data.type == TYPEOF_BUILTIN(MonoObject))
        {
            ScriptingObjectPtr object = static_cast<ScriptingObjectPtr>(data.scriptParameter);
            ScriptingClassPtr parameterClass = ScriptingClassFromType(ScriptingMethodGetParamType(method, 0));
            // A wrong type is reported and the handler is not called, since the argument would not
            // fit its parameter. A null object passes the test and is delivered as null.
            if (object != nullptr && !ScriptingClassIsSubclassOf(ScriptingObjectGetClass(object), parameterClass))
            {
                PostLogMessageFormat(__FILE__, __LINE__, kLogModeError, self.GetInstanceID(),
                                     "%s couldn't be called because the expected parameter %s doesn't match %s.", ScriptingMethodGetName(method),
                                     ScriptingClassGetName(parameterClass), ScriptingClassGetName(ScriptingObjectGetClass(object)));
                return;
            }
            invocation.arguments.AddObject(object);
        }
        else
            invocation.arguments.AddObject(GetOrCreateScriptingWrapper(data.GetData<Object*>()));
    }
    const int32_t instanceID = self.GetInstanceID();
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr result = invocation.Invoke(&exception);
    // A handler may return a coroutine. It is started only if the call succeeded and the behaviour
    // is both alive and bound, because the handler may have destroyed it.
    if (result != nullptr && exception == nullptr && StillExists(&self, instanceID) && self.IsInstanceStillBound())
        self.TryStartCoroutine(method, result);
}

bool MonoBehaviour::CanHandleMessage(Component* receiver, int messageIndex, MessageData&)
{
    MonoBehaviour& self = static_cast<MonoBehaviour&>(*receiver);
    return self.GetInstance() != nullptr && self.GetMethod(kScriptMessageCount + messageIndex) != nullptr;
}

// Builds the bit mask of notifications that the script handles. Without an instance it is 0, even
// if the class has handlers.
uint32_t MonoBehaviour::GetSupportedMessages()
{
    if (GetInstance() == nullptr || m_ScriptCache == nullptr)
        return 0;
    uint32_t mask = 0;
    // The mask messages are numbered first: a descriptor's index is its bit.
    const int count = int(m_ScriptCache->methods.size()) - kScriptMessageCount;
    for (int i = 0; i < count; ++i)
    {
        const MessageDescriptor* descriptor = GetMessageDescriptor(i);
        // A message counts only if it uses the mask and may go to scripts. Handlers at index 0 and
        // index 5 give 1 + 32 = 33.
        if (descriptor != nullptr && (descriptor->options & kUseNotificationMask) != 0 && (descriptor->options & kSendToScripts) != 0 &&
            GetMethod(kScriptMessageCount + i) != nullptr)
            mask |= 1u << (i % 32);
    }
    return mask;
}

// --- Registration --------------------------------------------------------------------------------

namespace
{
    // The animatable "m_Enabled" of script components: on for any value outside [-0.001, 0.001].
    class MonoBehaviourPropertyBinding : public IAnimationBinding
    {
    public:
        float GetFloatValue(const BoundCurve& bound) const override
        {
            return bound.targetObject != nullptr && static_cast<MonoBehaviour*>(bound.targetObject)->GetEnabled() ? 1.0f : 0.0f;
        }
        void SetFloatValue(const BoundCurve& bound, float value) const override
        {
            // Curves carry floats, so the switch needs a threshold: 0.0005 turns the behaviour
            // off, while 0.5 and -0.5 turn it on.
            if (bound.targetObject != nullptr)
                static_cast<MonoBehaviour*>(bound.targetObject)->SetEnabled(value > 0.001f || value < -0.001f);
        }
        // Accepts only a float curve on "m_Enabled"; other attributes and object reference curves
        // are left to other handlers.
        bool GenerateBinding(const char* attribute, bool isObjectReferenceCurve, GenericPropertyBindingRecord& out) const override
        {
            if (isObjectReferenceCurve || attribute == nullptr || std::strcmp(attribute, "m_Enabled") != 0)
                return false;
            out.attribute = GenericPropertyHash(attribute);
            return true;
        }
        // The record holds only the hash of the name, so it is compared with the hash that
        // GenerateBinding stores. Both sides have to use the same hash function.
        const TypeRecord* BindValue(Object&, const GenericPropertyBindingRecord& record, uint32_t& outIndex) const override
        {
            if (record.isObjectReferenceCurve || record.attribute != GenericPropertyHash("m_Enabled"))
                return nullptr;
            outIndex = 0;
            return TYPEOF_BUILTIN(bool);
        }
    };

    // Used for registering and unregistering alike; the two must agree for the handler to be found
    // again.
    constexpr int kMonoBehaviourBindingKind = 24;
    // Owned by this file and set only between InitializeClass and CleanupClass, and only if the
    // animation module is present.
    MonoBehaviourPropertyBinding* g_MonoBehaviourBinding = nullptr;
}

void MonoBehaviour::InitializeClass()
{
    GetMessageHandlerTable().RegisterClassHandlerHook(TYPEOF(MonoBehaviour), &CallMessage, &CanHandleMessage);
    // The null test on the global keeps a repeated initialization from registering a second
    // handler and losing the first.
    if (IAnimation* animation = GetIAnimation(); animation != nullptr && g_MonoBehaviourBinding == nullptr)
    {
        g_MonoBehaviourBinding = new MonoBehaviourPropertyBinding();
        animation->RegisterBindingHandler(TYPEOF(MonoBehaviour), kMonoBehaviourBindingKind, g_MonoBehaviourBinding);
    }
}

void MonoBehaviour::CleanupClass()
{
    if (g_MonoBehaviourBinding == nullptr)
        return;
    // The module has to let go of the handler before it is deleted, or it would keep a dangling
    // pointer. If the module is already gone, only the deletion remains.
    if (IAnimation* animation = GetIAnimation())
        animation->UnregisterBinding(TYPEOF(MonoBehaviour), kMonoBehaviourBindingKind);
    delete g_MonoBehaviourBinding;
    g_MonoBehaviourBinding = nullptr;
}

// Hands the two static hooks to the class registration. Messages reach script behaviours only
// after InitializeClass has run, since that is where CallMessage is registered.
void ProvideMonoBehaviourClassImplementation()
{
    ProvideEngineClassImplementation(ClassID::MonoBehaviour,
                                     ConcreteClassImplementation<MonoBehaviour>(&MonoBehaviour::InitializeClass, &MonoBehaviour::CleanupClass));
}
