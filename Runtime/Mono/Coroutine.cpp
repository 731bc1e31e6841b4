/*
 * Drives managed enumerators one MoveNext at a time and decides from each yielded value what
 * resumes them. MonoBehaviour::CreateCoroutine makes a record, links it into the behaviour's list
 * and runs the first step; RunStep then hands the yielded value to ProcessCurrent and
 * ProcessYieldInstruction. Each wait that is set up owns one reference on the record, given back
 * by CleanupCoroutine, by the end of the awaited coroutine or by Stop. Release at zero unlinks the
 * record and frees it unless a managed handle still points at it. The stop functions cancel
 * pending delayed calls first and only then call Coroutine::Stop.
 */
#include "Runtime/Mono/Coroutine.h"

#include <cmath>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoServices.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/SceneLoading/AsyncOperation.h"
#include "Runtime/Scripting/ClassTables/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingLookup.h"

namespace
{
    // Every live record (main thread only).
    std::unordered_set<Coroutine*>& LiveCoroutines()
    {
        static std::unordered_set<Coroutine*> live;
        return live;
    }

    // The managed handle's first field after the object header holds the record.
    constexpr int kManagedCoroutinePointerOffset = 16;

    // A wait for seconds uses kContinueNextFrame too and differs from a plain next-frame wait only
    // in its delay.
    enum ContinuationMode
    {
        kContinueNextFrame = kRunDynamicFrameRate | kNotBeforeNextFrame,
        kContinueFixedUpdate = kRunFixedFrameRate,
        kContinueEndOfFrame = kFrameComplete,
    };

    // Compares addresses only and reads neither record.
    bool MatchCoroutine(void* userData, void* matchData) { return userData == matchData; }
}

// The count starts at 0; CreateCoroutine sets it to 1 before the first step, because a step needs
// a caller that holds a reference.
Coroutine::Coroutine()
    : m_Node(this), m_Method(nullptr), m_MoveNext(nullptr), m_Current(nullptr), m_Behaviour(nullptr), m_RefCount(0), m_ReferencedFromScript(0),
      m_Done(false), m_Waiter(nullptr), m_WaitingFor(nullptr), m_AsyncOperation(nullptr), m_Nested(false)
{
    LiveCoroutines().insert(this);
}

Coroutine::~Coroutine() { LiveCoroutines().erase(this); }

int Coroutine::GetLiveCount() { return int(LiveCoroutines().size()); }

int Coroutine::GetFinishedHeldOnlyByScriptsCount()
{
    int count = 0;
    for (const Coroutine* coroutine : LiveCoroutines())
        if (coroutine->m_RefCount == 0 && coroutine->m_ReferencedFromScript != 0)
            ++count;
    return count;
}

void Coroutine::FreeRecordsHeldOnlyByScripts()
{
    // Gathered first because the destructor erases from the live set, which would invalidate the
    // iterator of a loop over that set.
    std::vector<Coroutine*> held;
    for (Coroutine* coroutine : LiveCoroutines())
        if (coroutine->m_RefCount == 0 && coroutine->m_ReferencedFromScript != 0)
            held.push_back(coroutine);
    for (Coroutine* coroutine : held)
        delete coroutine;
}

ScriptingObjectPtr Coroutine::GetEnumerator() const { return GetScriptingGCHandleTarget(m_Enumerator); }

// The caller must have called Retain: the scheduled call owns that reference, and CleanupCoroutine
// gives it back. m_Behaviour must be set, since the call is filed under its instance ID, the key
// the stop functions later cancel by.
void Coroutine::ScheduleContinuation(int modeFlags, float delay)
{
    GetDelayedCallManager().CallDelayed(&ContinueCoroutine, m_Behaviour->GetInstanceID(), this, &CleanupCoroutine, modeFlags, delay, 0.0f);
}

// The caller must hold a reference of its own (the creation reference, the delayed call's or the
// waiter link's), because the loop touches the record again after a step has dropped the one it
// took.
bool Coroutine::Run(Coroutine* coroutine, bool* raisedException)
{
    bool goesOnAtOnce = false;
    const bool alive = RunStep(coroutine, raisedException, &goesOnAtOnce);
    // A step that yielded a finished coroutine is followed at once by the next one. The steps run
    // here one after the other: a script may yield finished coroutines in a loop, any number of
    // times, without the stack growing.
    while (goesOnAtOnce)
    {
        goesOnAtOnce = false;
        (void)RunStep(coroutine, nullptr, &goesOnAtOnce);
    }
    return alive;
}

bool Coroutine::RunStep(Coroutine* coroutine, bool* raisedException, bool* goesOnAtOnce)
{
    // Keeps the record alive while script runs, since the script may stop this very coroutine.
    coroutine->Retain();
    const int32_t context = coroutine->m_Behaviour != nullptr ? coroutine->m_Behaviour->GetInstanceID() : 0;
    CoreScriptingClasses* core = GetCoreScriptingClasses();
    // Stays 0 when the managed helper is missing or does not write it, and the coroutine then
    // counts as finished.
    uint8_t hasMore = 0;
    ScriptingObjectPtr exception = nullptr;
    if (core != nullptr && core->setupCoroutine_InvokeMoveNext != nullptr)
    {
        ScriptingInvocation invocation(core->setupCoroutine_InvokeMoveNext);
        invocation.instanceID = context;
        invocation.arguments.AddObject(coroutine->GetEnumerator());
        // The managed helper reports MoveNext's result through this address, so hasMore must
        // outlive the call.
        invocation.arguments.AddNativePointer(&hasMore);
        invocation.Invoke(&exception);
    }
    const bool more = hasMore != 0 && exception == nullptr;

    // Read before Release, which may free the record. A count of 1 means that only this step's own
    // reference was left.
    int count = coroutine->m_RefCount;
    Release(coroutine);
    if (count == 1)
        return false;  // stopped during the step: every other reference went away
    if (raisedException != nullptr)
        *raisedException = exception != nullptr;
    // A step that threw schedules nothing and does not resume a waiter. When the last reference
    // goes, Release merely drops the waiter's link.
    if (exception != nullptr)
        return true;
    if (more)
    {
        // Stop clears m_Behaviour, so a coroutine stopped within its own step is not scheduled
        // again even if MoveNext answered true.
        if (coroutine->m_Behaviour != nullptr)
            *goesOnAtOnce = coroutine->ProcessCurrent();
        return true;
    }

    // The enumerator has ended. This reference keeps the record valid while the waiter's script
    // runs below.
    coroutine->Retain();
    if (Coroutine* waiter = coroutine->m_Waiter)
    {
        // Both ends of the link are cleared before the waiter runs, because its next step may set
        // up a new wait in the same fields.
        waiter->m_WaitingFor = nullptr;
        coroutine->m_Waiter = nullptr;
        if (waiter->m_Behaviour != nullptr)
        {
            // Set before the waiter runs: if it yields this same coroutine again,
            // ProcessYieldInstruction sees it as done and goes on at once instead of waiting for
            // an end that has already passed.
            coroutine->m_Done = true;
            Run(waiter, nullptr);
        }
        // Gives back the reference the waiter took when it began to wait. It comes after Run,
        // which relies on it.
        Release(waiter);
    }
    count = coroutine->m_RefCount;
    Release(coroutine);
    return count != 1;
}

bool Coroutine::ProcessCurrent()
{
    ScriptingObjectPtr enumerator = GetEnumerator();
    ScriptingInvocation invocation(m_Current);
    invocation.instanceID = m_Behaviour->GetInstanceID();
    // An enumerator that is a struct arrives boxed, and its methods expect the address of the data
    // inside the box, not the object itself.
    if (ScriptingClassIsValueType(ScriptingMethodGetClass(m_Current)))
        invocation.fallbackObject = ScriptingObjectUnbox(enumerator);
    else
        invocation.object = enumerator;
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr value = invocation.Invoke(&exception);
    // If reading Current throws, no reference is taken and nothing is scheduled, so this step does
    // not arrange a resume.
    if (exception != nullptr)
        return false;
    if (value != nullptr)
        return ProcessYieldInstruction(value);
    // A yielded null waits for the next frame. Every wait follows this pattern: first a reference,
    // then whatever will give it back.
    Retain();
    ScheduleContinuation(kContinueNextFrame, 0.0f);
    return false;
}

// Tests the value's class from top to bottom, and the first match wins. False means that the step
// is over, whether a wait was set up or not; true is answered only for a coroutine handle that is
// finished or has no record.
bool Coroutine::ProcessYieldInstruction(ScriptingObjectPtr value)
{
    CoreScriptingClasses* core = GetCoreScriptingClasses();
    CommonScriptingClasses* common = GetCommonScriptingClasses();
    ScriptingClassPtr klass = ScriptingObjectGetClass(value);
    if (core != nullptr && core->waitForSeconds != nullptr && ScriptingClassIsSubclassOf(klass, core->waitForSeconds))
    {
        Retain();
        // Remains 0 if the class has no field of this name, which makes the wait a plain
        // next-frame one.
        float seconds = 0.0f;
        if (ScriptingFieldPtr field = ScriptingClassGetFieldFromName(core->waitForSeconds, "seconds"))
            std::memcpy(&seconds, reinterpret_cast<const char*>(value) + ScriptingFieldGetOffset(field), sizeof seconds);
        // NaN is only reported here; the call is still scheduled with it.
        if (std::isnan(seconds))
            ErrorStringObject("float.NaN has been passed into WaitForSeconds which will result in an infinite wait time.", m_Behaviour->GetInstanceID());
        ScheduleContinuation(kContinueNextFrame, seconds);
        return false;
    }
    if (core != nullptr && core->waitForFixedUpdate != nullptr && ScriptingClassIsSubclassOf(klass, core->waitForFixedUpdate))
    {
        Retain();
        ScheduleContinuation(kContinueFixedUpdate, 0.0f);
        return false;
    }
    if (core != nullptr && core->waitForEndOfFrame != nullptr && ScriptingClassIsSubclassOf(klass, core->waitForEndOfFrame))
    {
        Retain();
        ScheduleContinuation(kContinueEndOfFrame, -1.0f);
        return false;
    }
    if (common != nullptr && common->iEnumerator != nullptr && ScriptingClassIsSubclassOf(klass, common->iEnumerator))
    {
        // Becomes the link's reference if the child is still running, or the scheduled call's if
        // the child ended in its first step.
        Retain();
        Coroutine* child = nullptr;
        // Runs the child's first step right here, before the two records are linked.
        if (!m_Behaviour->CreateCoroutine(value, nullptr, &child))
        {
            // The child could not start: this coroutine is not resumed, and the reference taken for
            // the link goes with it.
            Release(this);
            return false;
        }
        // Success without a record means that the child ended within its first step. Nobody is
        // left to resume this coroutine, so it continues on the next frame.
        if (child == nullptr)
        {
            ScheduleContinuation(kContinueNextFrame, 0.0f);
            return false;
        }
        // Marks both ends as parent and child. Stop cancels the awaited coroutine's calls only
        // when both are marked; one awaited through its handle keeps running when its waiter is
        // stopped.
        m_Nested = child->m_Nested = true;
        child->m_Waiter = this;
        m_WaitingFor = child;
        return false;
    }
    if (core != nullptr && core->coroutine != nullptr && ScriptingClassIsSubclassOf(klass, core->coroutine))
    {
        Coroutine* other = GetCoroutineFromManaged(value);
        if (other == nullptr || other->m_Done)
            return true;  // goes on within this step
        // m_Waiter has room for one waiter. A second one gets the message below, takes no
        // reference and is not scheduled.
        if (other->m_Waiter == nullptr)
        {
            Retain();
            other->m_Waiter = this;
            m_WaitingFor = other;
            return false;
        }
        LogStringFormat("Another coroutine is already waiting for this coroutine!\nCurrently only one coroutine can wait for another coroutine!");
        return false;
    }
    AsyncOperation* (*resolve)(ScriptingObjectPtr) = GetMonoServices().asyncOperationForObject;
    if (AsyncOperation* operation = resolve != nullptr ? resolve(value) : nullptr)
    {
        Retain();
        // A finished operation gets no callback; the coroutine continues through a delayed call
        // instead.
        if (operation->IsDone())
        {
            ScheduleContinuation(kContinueNextFrame, 0.0f);
            return false;
        }
        // The operation has one callback slot. Setting it again would displace the coroutine
        // already waiting there, so this one reports the error and continues on the next frame.
        if (operation->HasCoroutineCallback())
        {
            ErrorStringObject("This asynchronous operation is already being yielded from another coroutine. An asynchronous operation can only be yielded once.",
                              m_Behaviour->GetInstanceID());
            ScheduleContinuation(kContinueNextFrame, 0.0f);
            return false;
        }
        // The completion record owns the reference taken above and gives it back through
        // CleanupCoroutine.
        operation->SetCompletionCallback(&ContinueAfterOperation, m_Behaviour->GetInstanceID(), this, &CleanupCoroutine);
        // The reference on an earlier operation is held until the next one replaces it here or the
        // record's count reaches 0.
        if (m_AsyncOperation != nullptr)
            m_AsyncOperation->Release();
        operation->AddRef();
        m_AsyncOperation = operation;
        return false;
    }
    // Any other object, such as a boxed number, waits for the next frame just as null does.
    Retain();
    ScheduleContinuation(kContinueNextFrame, 0.0f);
    return false;
}

int Coroutine::ContinueCoroutine(Object* behaviour, void* userData)
{
    Coroutine* coroutine = static_cast<Coroutine*>(userData);
    // Stop sets m_Behaviour to null, so a call that still arrives for a stopped coroutine ends
    // here with an error and runs no script.
    if (behaviour == nullptr || coroutine->m_Behaviour != behaviour)
    {
        ErrorString("Coroutine continue failure");
        return 1;
    }
    return Run(coroutine, nullptr) ? 1 : 0;
}

void Coroutine::ContinueAfterOperation(Object* behaviour, void* userData) { (void)ContinueCoroutine(behaviour, userData); }

void Coroutine::CleanupCoroutine(void* userData) { (void)Release(static_cast<Coroutine*>(userData)); }

// The caller may not touch the record after false. True can also mean a finished record with a
// count of 0 that is kept for its managed handle.
bool Coroutine::Release(Coroutine* coroutine)
{
    if (--coroutine->m_RefCount > 0)
        return true;
    coroutine->m_Done = true;
    // A coroutine that goes away without finishing does not resume its waiter; it only drops the
    // link. If that was the waiter's last reference, the waiter finishes the same way, and so on
    // up the chain.
    if (Coroutine* waiter = coroutine->m_Waiter)
    {
        coroutine->m_Waiter = nullptr;
        waiter->m_WaitingFor = nullptr;
        (void)Release(waiter);  // the link's reference
    }
    if (Coroutine* waited = coroutine->m_WaitingFor)
    {
        waited->m_Waiter = nullptr;
        coroutine->m_WaitingFor = nullptr;
    }
    coroutine->m_Node.RemoveFromList();
    if (AsyncOperation* operation = coroutine->m_AsyncOperation)
    {
        coroutine->m_AsyncOperation = nullptr;
        // Detached: a later completion neither continues nor releases this record.
        operation->SetCompletionCallback(nullptr, 0, nullptr, nullptr);
        operation->Release();
    }
    // Lets the enumerator be collected even when the record itself stays behind for its handle.
    ReleaseAndClearScriptingGCHandle(coroutine->m_Enumerator);
    // The handle still stores this address, so freeing is left to CleanupFromScript.
    if (coroutine->m_ReferencedFromScript != 0)
        return true;
    delete coroutine;
    return false;
}

void Coroutine::CleanupFromScript(void* pointer)
{
    Coroutine* coroutine = static_cast<Coroutine*>(pointer);
    // With the flag clear, no handle owns a share in the record, and there is nothing to give up.
    if (coroutine == nullptr || coroutine->m_ReferencedFromScript == 0)
        return;
    // The engine still holds references: only the flag is cleared, and the Release that reaches 0
    // then deletes the record.
    if (coroutine->m_RefCount != 0)
    {
        coroutine->m_ReferencedFromScript = 0;
        return;
    }
    if (coroutine->IsInList())
        ErrorString("coroutine->IsInList()");
    delete coroutine;
}

// Leaves this coroutine's own delayed calls alone, so callers cancel those first. The record may
// be gone on return.
void Coroutine::Stop(Coroutine* coroutine)
{
    coroutine->m_Node.RemoveFromList();
    coroutine->m_Behaviour = nullptr;
    if (Coroutine* child = coroutine->m_WaitingFor)
    {
        // Unlinked before the cancel below: if that releases the child's last reference, Release
        // must not find this coroutine as a waiter and drop the link's reference a second time.
        child->m_Waiter = nullptr;
        coroutine->m_WaitingFor = nullptr;
        // Cancelling a child's call also drops the reference it holds. The child's behaviour
        // supplies the instance ID, hence the null check.
        if (child->m_Nested && coroutine->m_Nested && child->m_Behaviour != nullptr)
            if (DelayedCallManager* manager = GetDelayedCallManagerPtr())
                manager->CancelCalls(child->m_Behaviour->GetInstanceID(), &ContinueCoroutine, &MatchCoroutine, child);
        (void)Release(coroutine);
    }
    else if (coroutine->m_AsyncOperation != nullptr)
        (void)Release(coroutine);
}

ScriptingObjectPtr CreateManagedCoroutine(Coroutine* coroutine)
{
    if (coroutine == nullptr)
        return nullptr;
    CoreScriptingClasses* core = GetCoreScriptingClasses();
    if (core == nullptr || core->coroutine == nullptr)
        return nullptr;
    // From here on the last Release leaves the record in place for CleanupFromScript to free.
    coroutine->SetReferencedFromScript();
    ScriptingObjectPtr handle = ScriptingObjectNew(core->coroutine);
    // Stores the address of the record itself, not a copy; GetCoroutineFromManaged reads it back
    // from the same offset.
    std::memcpy(reinterpret_cast<char*>(handle) + kManagedCoroutinePointerOffset, &coroutine, sizeof coroutine);
    return handle;
}

Coroutine* GetCoroutineFromManaged(ScriptingObjectPtr managedCoroutine)
{
    if (managedCoroutine == nullptr)
        return nullptr;
    Coroutine* coroutine = nullptr;
    std::memcpy(&coroutine, reinterpret_cast<const char*>(managedCoroutine) + kManagedCoroutinePointerOffset, sizeof coroutine);
    return coroutine;
}

// --- The behaviour's side ------------------------------------------------------------------------

bool MonoBehaviour::CreateCoroutine(ScriptingObjectPtr enumerator, ScriptingMethodPtr method, Coroutine** outCoroutine)
{
    *outCoroutine = nullptr;
    CommonScriptingClasses* common = GetCommonScriptingClasses();
    // Looked up on the enumerator's own class, because the interface methods have no body to call.
    // A null enumerator must be kept out by the caller.
    ScriptingMethodPtr moveNext = common != nullptr && common->iEnumeratorMoveNext != nullptr ? ScriptingObjectGetVirtualMethod(enumerator, common->iEnumeratorMoveNext) : nullptr;
    ScriptingMethodPtr current = common != nullptr && common->iEnumeratorGetCurrent != nullptr ? ScriptingObjectGetVirtualMethod(enumerator, common->iEnumeratorGetCurrent) : nullptr;
    if (moveNext == nullptr || current == nullptr)
    {
        if (method != nullptr)
            LogStringFormat("Coroutine '%s' couldn't be started!", ScriptingMethodGetName(method));
        else
            LogStringFormat("Coroutine couldn't be started!");
        return false;
    }
    // Refused while the game object is being deactivated; nothing has been allocated yet, so there
    // is nothing to undo.
    if (GetGameObjectPtr() != nullptr && (GetGameObject().GetActivationState() & kDeactivatingComponents) != 0)
    {
        if (method != nullptr)
            PostLogMessageFormat(__FILE__, __LINE__, kLogModeError, GetInstanceID(), "Coroutine '%s' couldn't be started because the game object '%s' is being deactivated!",
                                 ScriptingMethodGetName(method), GetName());
        else
            PostLogMessageFormat(__FILE__, __LINE__, kLogModeError, GetInstanceID(), "Coroutine couldn't be started because the game object '%s' is being deactivated!", GetName());
        return false;
    }
    Coroutine* coroutine = new Coroutine();
    AcquireStrongScriptingGCHandle(coroutine->m_Enumerator, enumerator);
    coroutine->m_Method = method;
    coroutine->m_MoveNext = moveNext;
    coroutine->m_Current = current;
    coroutine->m_Behaviour = this;
    // The creation reference, held across the first step. If that step yields null, the count goes
    // 1, 2 during MoveNext, 1, then 2 for the scheduled call; the Release below leaves 1.
    coroutine->m_RefCount = 1;
    m_Coroutines.push_front(coroutine->m_Node);

    bool raised = false;
    Coroutine::Run(coroutine, &raised);
    // Read before Release, which may free the record. More than 1 means that something besides the
    // creation reference still holds the coroutine.
    const int count = coroutine->m_RefCount;
    (void)Coroutine::Release(coroutine);
    if (count > 1)
    {
        *outCoroutine = coroutine;
        return true;
    }
    // No record to hand out: true if the enumerator simply ended in its first step, false if that
    // step threw. ProcessYieldInstruction relies on the difference to decide whether the parent
    // goes on.
    return !raised;
}

Coroutine* MonoBehaviour::TryStartCoroutine(ScriptingMethodPtr method, ScriptingObjectPtr value)
{
    CommonScriptingClasses* common = GetCommonScriptingClasses();
    ScriptingTypePtr returnType = ScriptingMethodGetReturnType(method);
    // The declared return type must be IEnumerator itself. A method declared to return a class
    // that implements it is not started as a coroutine.
    if (common == nullptr || returnType == nullptr || ScriptingClassFromType(returnType) != common->iEnumerator)
        return nullptr;
    Coroutine* coroutine = nullptr;
    (void)CreateCoroutine(value, method, &coroutine);  // a failed start was logged
    return coroutine;
}

ScriptingObjectPtr MonoBehaviour::StartCoroutineManaged(const char* name, ScriptingObjectPtr argument)
{
    if (!IsGameObjectActive())
    {
        PostLogMessageFormat(__FILE__, __LINE__, kLogModeError, GetInstanceID(), "Coroutine '%s' couldn't be started because the the game object '%s' is inactive!", name,
                             GetName());
        return nullptr;
    }
    ScriptingMethodPtr method = FindMethod(name);
    if (method == nullptr)
    {
        PostLogMessageFormat(__FILE__, __LINE__, kLogModeError, GetInstanceID(), "Coroutine '%s' couldn't be started!", name);
        return nullptr;
    }
    return CreateManagedCoroutine(CallMethodAndStartCoroutine(method, argument));
}

ScriptingObjectPtr MonoBehaviour::StartCoroutineManaged2(ScriptingObjectPtr enumerator)
{
    if (!IsGameObjectActive())
    {
        PostLogMessageFormat(__FILE__, __LINE__, kLogModeError, GetInstanceID(), "Coroutine couldn't be started because the the game object '%s' is inactive!", GetName());
        return nullptr;
    }
    // Stays null if the start failed or the enumerator ended in its first step; script then
    // receives a null handle in both cases.
    Coroutine* coroutine = nullptr;
    (void)CreateCoroutine(enumerator, nullptr, &coroutine);  // a failed start was logged
    return CreateManagedCoroutine(coroutine);
}

namespace
{
    // Oldest first (new coroutines are linked at the front).
    std::vector<Coroutine*> CoroutinesOldestFirst(const List<Coroutine>& list)
    {
        // A copy of the pointers, so the list may change during a loop over it. It holds no
        // references: a record freed meanwhile leaves a dangling entry.
        std::vector<Coroutine*> result;
        list.ForEach([&](Coroutine* coroutine) { result.push_back(coroutine); });
        return std::vector<Coroutine*>(result.rbegin(), result.rend());
    }

    struct NameMatch
    {
        const char* name;
    };
    bool MatchCoroutineMethodName(void* userData, void* matchData)
    {
        ScriptingMethodPtr method = static_cast<Coroutine*>(userData)->GetMethod();
        // A coroutine started from an enumerator has no method, so it never matches by name.
        return method != nullptr && std::strcmp(ScriptingMethodGetName(method), static_cast<NameMatch*>(matchData)->name) == 0;
    }
    bool MatchCoroutineEnumerator(void* userData, void* matchData)
    {
        Coroutine* coroutine = static_cast<Coroutine*>(userData);
        return coroutine->GetEnumerator() == static_cast<ScriptingObjectPtr>(matchData);
    }
}

void MonoBehaviour::StopCoroutineByName(const char* name)
{
    NameMatch match{name};
    // Reaches every delayed call of this behaviour whose coroutine has this name, whereas the loop
    // below stops only the oldest one still listed.
    if (DelayedCallManager* manager = GetDelayedCallManagerPtr())
        manager->CancelCalls(GetInstanceID(), &Coroutine::ContinueCoroutine, &MatchCoroutineMethodName, &match);
    for (Coroutine* coroutine : CoroutinesOldestFirst(m_Coroutines))
        if (coroutine->GetMethod() != nullptr && std::strcmp(ScriptingMethodGetName(coroutine->GetMethod()), name) == 0)
        {
            Coroutine::Stop(coroutine);
            // Must leave the loop here, since Stop may have freed records that the copied list
            // still names.
            return;
        }
}

void MonoBehaviour::StopCoroutineFromEnumerator(ScriptingObjectPtr enumerator)
{
    if (enumerator == nullptr)
        return;
    if (DelayedCallManager* manager = GetDelayedCallManagerPtr())
    {
        // Covers a coroutine that waits for a delayed call of its own.
        manager->CancelCalls(GetInstanceID(), &Coroutine::ContinueCoroutine, &MatchCoroutineEnumerator, enumerator);
        for (Coroutine* coroutine : CoroutinesOldestFirst(m_Coroutines))
            if (coroutine->m_Nested && coroutine->m_Waiter != nullptr && coroutine->m_Waiter->GetEnumerator() == enumerator)
                manager->CancelCalls(GetInstanceID(), &Coroutine::ContinueCoroutine, &MatchCoroutine, coroutine);
    }
    for (Coroutine* coroutine : CoroutinesOldestFirst(m_Coroutines))
        if (coroutine->GetEnumerator() == enumerator)
        {
            Coroutine::Stop(coroutine);
            return;
        }
}

void MonoBehaviour::StopCoroutineManaged(Coroutine* coroutine)
{
    if (coroutine == nullptr)
        return;
    if (DelayedCallManager* manager = GetDelayedCallManagerPtr())
    {
        // Cancelling may free records: keep what is needed first.
        Coroutine* child = coroutine->m_WaitingFor != nullptr && coroutine->m_WaitingFor->m_Nested ? coroutine->m_WaitingFor : nullptr;
        const bool referenced = coroutine->IsReferencedFromScript();
        // Example: a parent whose one reference is the link to its child. Cancelling the child's
        // call releases the child, which drops the link and takes the parent to 0; with this flag
        // set, Release finishes the record but does not delete it.
        coroutine->SetReferencedFromScript();  // keeps the record across the cancel
        manager->CancelCalls(GetInstanceID(), &Coroutine::ContinueCoroutine, &MatchCoroutine, coroutine);
        if (child != nullptr)
            manager->CancelCalls(GetInstanceID(), &Coroutine::ContinueCoroutine, &MatchCoroutine, child);
        if (!referenced)
            coroutine->m_ReferencedFromScript = 0;
        // The cancel already finished the coroutine, so Stop must not run. The record is deleted
        // here unless a handle owned it before this call.
        if (coroutine->m_RefCount == 0)
        {
            if (!referenced)
                delete coroutine;
            return;
        }
    }
    Coroutine::Stop(coroutine);
}

void MonoBehaviour::StopAllCoroutines()
{
    if (m_Coroutines.empty())
        return;
    if (DelayedCallManager* manager = GetDelayedCallManagerPtr())
        manager->CancelCallsForObjectAndFunction(GetInstanceID(), &Coroutine::ContinueCoroutine, &Coroutine::ContinueCoroutine);
    // Stop takes the coroutine out of the list, so each round shortens it. The order is rebuilt
    // every time because stopping one coroutine can release others.
    while (!m_Coroutines.empty())
    {
        std::vector<Coroutine*> oldest = CoroutinesOldestFirst(m_Coroutines);
        Coroutine::Stop(oldest.front());
    }
}

size_t MonoBehaviour::GetCoroutineCount() const { return m_Coroutines.size(); }

void MonoBehaviour::VisitCoroutineEnumerators(void (*visit)(ScriptingObjectPtr enumerator, void* state), void* state) const
{
    m_Coroutines.ForEach([&](Coroutine* coroutine) {
        // A cleared handle yields null and is skipped, so visit receives only live enumerators.
        if (ScriptingObjectPtr enumerator = coroutine->GetEnumerator())
            visit(enumerator, state);
    });
}
