#pragma once
// A running coroutine: a managed enumerator that its behaviour advances step by step (MoveNext),
// resumed by what the step yielded: the next frame, seconds on the frame clock, the fixed-rate or
// end-of-frame pass, a nested enumerator run as a child, another coroutine, or an asynchronous
// operation's completion. The managed VeltoEngine.Coroutine is only a handle to the record; the
// record is freed once, by whichever comes last of the engine's last release and the handle's
// finaliser. Main thread only.
#include <cstdint>

#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/Core/IntrusiveList.h"
#include "Runtime/Scripting/ScriptingTypes.h"

class AsyncOperation;
class MonoBehaviour;

class Coroutine
{
public:
    Coroutine();
    ~Coroutine();
    Coroutine(const Coroutine&) = delete;
    Coroutine& operator=(const Coroutine&) = delete;

    // The delayed-call callback and its clean-up (also the clean-up of a waited operation's
    // completion record).
    static int ContinueCoroutine(Object* behaviour, void* userData);
    static void CleanupCoroutine(void* userData);
    // The continuation a waited operation calls once done.
    static void ContinueAfterOperation(Object* behaviour, void* userData);
    // The managed handle's finaliser.
    static void CleanupFromScript(void* coroutine);

    // One step, and the steps that follow at once (after a yield of a finished coroutine); answers
    // whether the coroutine still held references after the first. The exception flag is the
    // first step's.
    static bool Run(Coroutine* coroutine, bool* raisedException);
    // -1; at 0 the record is finished and, unless script references it, freed. True while alive.
    static bool Release(Coroutine* coroutine);
    static void Stop(Coroutine* coroutine);
    // Acts on the value the step yielded; true when the coroutine goes on at once (it yielded a
    // coroutine that has finished), which the caller does without recursion.
    [[nodiscard]] bool ProcessCurrent();
    [[nodiscard]] bool ProcessYieldInstruction(ScriptingObjectPtr value);

    bool IsDone() const { return m_Done; }
    int GetReferenceCount() const { return m_RefCount; }
    ScriptingObjectPtr GetEnumerator() const;
    ScriptingMethodPtr GetMethod() const { return m_Method; }
    MonoBehaviour* GetBehaviour() const { return m_Behaviour; }
    bool IsReferencedFromScript() const { return m_ReferencedFromScript != 0; }
    void SetReferencedFromScript() { m_ReferencedFromScript = 1; }
    bool IsInList() const { return m_Node.IsInList(); }

    // How many records live (the tests' leak check), and how many of them are finished records that
    // only a managed handle still holds: its finaliser frees them once a collection finds it
    // unreachable, which a conservative collection need not do at once (a stale word on a stack).
    static int GetLiveCount();
    static int GetFinishedHeldOnlyByScriptsCount();
    // Once the managed runtime has stopped no handle's finaliser runs again: frees the finished
    // records that only a managed handle still held (one the last collection kept alive, for
    // instance through a stale word on a stack).
    static void FreeRecordsHeldOnlyByScripts();

private:
    friend class MonoBehaviour;
    void ScheduleContinuation(int modeFlags, float delay);
    static bool RunStep(Coroutine* coroutine, bool* raisedException, bool* goesOnAtOnce);
    void Retain() { ++m_RefCount; }

    ListNode<Coroutine> m_Node;
    ScriptingGCHandle m_Enumerator;
    ScriptingMethodPtr m_Method;
    ScriptingMethodPtr m_MoveNext;
    ScriptingMethodPtr m_Current;
    MonoBehaviour* m_Behaviour;
    int m_RefCount;
    int32_t m_ReferencedFromScript;
    bool m_Done;
    Coroutine* m_Waiter;
    Coroutine* m_WaitingFor;
    AsyncOperation* m_AsyncOperation;  // the operation waited for, one reference held
    bool m_Nested;
};

// The managed handle of a record (marked referenced from script), or null for null.
ScriptingObjectPtr CreateManagedCoroutine(Coroutine* coroutine);
// The record behind a managed VeltoEngine.Coroutine (its first field), or null.
Coroutine* GetCoroutineFromManaged(ScriptingObjectPtr managedCoroutine);
