#pragma once
// MonoBehaviour: the component that carries one managed script object. It binds the behaviour to its
// script (asset or class) through the class's shared script cache, runs the script's life-cycle
// messages at their moments, joins the per-frame managers in the class's execution order, answers
// engine messages sent to its game object and owns its running coroutines. Scriptable objects are
// MonoBehaviours without a game object. Main thread only.
#include <cstdint>

#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/CoreString.h"

class MonoScript;
class MonoScriptCache;
class Coroutine;
struct MessageData;
struct ControlIDList;

class AudioCustomFilter;
namespace FMOD { class DSP; }
class MonoBehaviour : public Behaviour
{
public:
    explicit MonoBehaviour(MemLabelId label, ObjectCreationMode mode);
    ~MonoBehaviour() override;

    const TypeRecord* GetType() const override { return TYPEOF(MonoBehaviour); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(MonoBehaviour); }

    void CleanupBeforeDelete() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void ResetWithContext() override;
    bool IsScriptInstance() const override { return true; }
    const char* GetName() const override;
    void SetName(const char* name) override;
    bool HasVariableSerializedLayout() const override { return true; }
    VELTO_DECLARE_OBJECT_TRANSFERS()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    uint32_t GetSupportedMessages() override;
    void WillDestroyComponent() override;
    void Deactivate(int operation) override;

    void Update() override { CallUpdateMethod(0); }
    void LateUpdate() override { CallUpdateMethod(1); }
    void FixedUpdate() override { CallUpdateMethod(2); }
    void AddToManager() override;
    void RemoveFromManager() override;

    // --- Script binding ---------------------------------------------------------------------------
    // Binds the script asset (the given managed object when not null, else a new instance).
    void SetScript(int32_t scriptInstanceID, ScriptingObjectPtr instance = nullptr);
    // The loader's binding: the script it found for the id (queued in the load or already live) is
    // used as it is; resolving the id on the loading thread would take a queued script out of its
    // load and register it there. Without a found script the id is resolved as SetScript does.
    void SetScriptWhileLoading(int32_t scriptInstanceID, Object* script, ScriptingObjectPtr instance);
    // By class: through the class's script asset when one exists, else the class alone.
    void SetScriptClass(ScriptingClassPtr klass, ScriptingObjectPtr instance = nullptr);
    void SetScriptFromSourceBehaviour(MonoBehaviour& source);
    void RebuildMonoInstance(ScriptingClassPtr klass, ScriptingObjectPtr instance, MonoScript* script);
    int32_t GetScriptInstanceID() const { return m_Script.GetInstanceID(); }
    MonoScript* GetScript() const;
    ScriptingClassPtr GetClass() const;
    int GetScriptType() const;
    MonoScriptCache* GetScriptCache() const { return m_ScriptCache; }
    int GetExecutionOrder() const;
    core::string GetScriptClassName() const;
    static bool IsObjectMonoBehaviour(Object* object);

    // --- Life cycle -------------------------------------------------------------------------------
    // The managed instance while its handle resolves; null otherwise.
    ScriptingObjectPtr GetInstance() const;
    // The instance's pointer back to this behaviour is still set.
    bool IsInstanceStillBound() const;
    bool DidAwake() const { return m_DidAwake; }
    // Its destruction messages have run (or are running).
    bool IsBeingDestroyed() const { return m_DestroyGuard; }
    bool DidStart() const { return m_DidStart; }
    void CallOnRenderObject();
    [[nodiscard]] bool CallOnDisable();
    // Runs the script's OnGUI through the GUI module for the current event of the display; 1 when
    // the event came back used, 0 without a managed object, an OnGUI or the module.
    int DoGUI(int layoutType, int skinMode, int displayIndex);
    bool GetUseGUILayout() const { return m_UseGUILayout; }
    void SetUseGUILayout(bool use) { m_UseGUILayout = use; }
    // The control ids of the script's OnGUI, made on first use.
    ControlIDList& GetOrCreateGUIState();
    // The displays the script's OnGUI draws on (bit n: display n), as the GUI module answered when
    // the script was enabled.
    int32_t GetGUITargetDisplayMask() const { return m_GUITargetDisplayMask; }

    // --- Audio filter -----------------------------------------------------------------------------
    // The script's audio filter (OnAudioFilterRead), made by the audio module the first time it is
    // asked for while the game object is active; null without the method or the module.
    AudioCustomFilter* GetOrCreateAudioCustomFilter();
    AudioCustomFilter* GetAudioCustomFilter() const { return m_AudioCustomFilter; }
    // The filter's kit unit (made on demand); null without a filter.
    FMOD::DSP* GetAudioCustomFilterDSP();
    // Bypasses the filter's unit while the behaviour is disabled.
    void SetAudioFilterBypass(bool bypass);
    ScriptingMethodPtr GetAudioFilterReadMethod() const;

    // --- Calling script methods -------------------------------------------------------------------
    ScriptingMethodPtr FindMethod(const char* name) const;
    bool CallMethodByName(const char* name);
    // Calls with at most one argument (numbers converted as the parameter needs, other mismatches
    // through the managed InvokeMember); the exception is returned, not logged.
    ScriptingObjectPtr CallMethod(ScriptingMethodPtr method, ScriptingObjectPtr argument, ScriptingObjectPtr* exception);
    // CallMethod, and a coroutine when the method answers an enumerator.
    Coroutine* CallMethodAndStartCoroutine(ScriptingMethodPtr method, ScriptingObjectPtr argument);
    static void CallMessage(Component* receiver, int messageIndex, MessageData& data);
    static bool CanHandleMessage(Component* receiver, int messageIndex, MessageData& data);

    // --- Coroutines -------------------------------------------------------------------------------
    [[nodiscard]] bool CreateCoroutine(ScriptingObjectPtr enumerator, ScriptingMethodPtr method, Coroutine** outCoroutine);
    Coroutine* TryStartCoroutine(ScriptingMethodPtr method, ScriptingObjectPtr value);
    ScriptingObjectPtr StartCoroutineManaged(const char* name, ScriptingObjectPtr argument);
    ScriptingObjectPtr StartCoroutineManaged2(ScriptingObjectPtr enumerator);
    void StopCoroutineByName(const char* name);
    void StopCoroutineFromEnumerator(ScriptingObjectPtr enumerator);
    void StopCoroutineManaged(Coroutine* coroutine);
    void StopAllCoroutines();
    size_t GetCoroutineCount() const;
    // Calls visit with the enumerator of every running coroutine (the managed objects the behaviour
    // holds through its coroutines' handles), newest first.
    void VisitCoroutineEnumerators(void (*visit)(ScriptingObjectPtr enumerator, void* state), void* state) const;

    // --- Image effects ------------------------------------------------------------------------------
    // Whether the script has an OnRenderImage(RenderTexture, RenderTexture) the camera can run.
    bool RendersImages() const;
    // The camera's image-effect callback: runs Start when it has not run, then OnRenderImage with the
    // managed wrappers of the source and destination render textures (null: the back buffer).
    void RenderImageFilter(Object* source, Object* destination);
    // The stage of the script's image effect, by the attribute on its OnRenderImage: 0 before the
    // transparent geometry ("ImageEffectOpaque"), 2 after the camera's scaling
    // ("ImageEffectAfterScale"), else 1. And whether its output is treated as low dynamic range
    // ("ImageEffectTransformsToLDR").
    int ImageFilterKind() const;
    bool ImageFilterTransformsToLDR() const;
    // Set by a script whose OnRenderImage has nothing to do (it would copy its source unchanged):
    // its camera leaves it out and draws as if it had no image effect.
    bool GetImageEffectIdle() const { return m_ImageEffectIdle; }
    void SetImageEffectIdle(bool idle) { m_ImageEffectIdle = idle; }

    static void InitializeClass();
    static void CleanupClass();

private:
    friend class Coroutine;
    void ReleaseMonoInstance();
    void RebuildInstanceAndReAdd(ScriptingClassPtr klass, ScriptingObjectPtr instance, MonoScript* script);
    bool CanAssignScript(int32_t scriptInstanceID) const;
    bool CanAssignScriptObject(Object* resolved) const;
    void ReportMissingScript() const;
    bool IsStateMachineBehaviour() const;
    ScriptingMethodPtr GetMethod(int slot) const;
    void InvokeSlot(int slot);
    bool CallMethodNoArgs(ScriptingMethodPtr method);
    // Both run script code that may destroy this behaviour: they answer whether it still exists.
    [[nodiscard]] bool CallAwake();
    [[nodiscard]] bool CallStartIfNeeded();
    void CallUpdateMethod(int slot);
    void AddToUpdateLists();
    void RemoveFromUpdateLists();
    bool IsGameObjectActive() const;
    static int DelayedStartCall(Object* object, void* userData);

    PPtr<MonoScript> m_Script;
    core::string m_Name;
    MonoScriptCache* m_ScriptCache;
    const ScriptingMethodPtr* m_Methods;
    List<Coroutine> m_Coroutines;  // the newest first
    BehaviourListNode m_UpdateNode;
    BehaviourListNode m_FixedUpdateNode;
    BehaviourListNode m_LateUpdateNode;
    BehaviourListNode m_GUINode;
    BehaviourListNode m_OnRenderObjectNode;
    AudioCustomFilter* m_AudioCustomFilter = nullptr;
    ControlIDList* m_GUIState = nullptr;
    int32_t m_GUITargetDisplayMask = 1;
    bool m_DidAwake;
    bool m_DidStart;
    bool m_UseGUILayout;
    bool m_DestroyGuard;
    bool m_ImageEffectIdle = false;
};

// The order of a script behaviour (its cache's; 0 without one).
int GetMonoBehaviourExecutionOrder(Object& behaviour);
// The cached method of that name in the class or its bases (instance methods); null answers are
// cached too. ClearMethodCache empties the cache (managed classes may have gone).
ScriptingMethodPtr FindMethodCached(ScriptingClassPtr klass, const char* name);
void ClearMethodCache();
// "Namespace.Class" of the behaviour's script asset, else of its class; empty without either.
core::string GetScriptFullClassNameForObject(const MonoBehaviour& behaviour);

void ProvideMonoBehaviourClassImplementation();
