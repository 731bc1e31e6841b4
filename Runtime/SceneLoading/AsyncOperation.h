#pragma once
// AsyncOperation: the reference-counted base of every asynchronous operation. Managed code may hold
// one through a wrapper while the loading thread and the main thread work on it; it is destroyed and
// freed under its label when the last reference is dropped.
#include <cstdint>

#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Utilities/ThreadSharedObject.h"

class AsyncOperation : public ThreadSharedObject<AsyncOperation>
{
public:
    typedef void (*CompletionCallback)(Object* object, void* userData);
    typedef void (*CleanupCallback)(void* userData);

    explicit AsyncOperation(MemLabelId label);
    virtual ~AsyncOperation();

    virtual bool IsDone() const = 0;
    virtual float GetProgress() const = 0;
    virtual int GetPriority() const { return 0; }
    virtual void SetPriority(int) {}
    virtual bool GetAllowSceneActivation() const { return true; }
    virtual void SetAllowSceneActivation(bool) {}
    // The waiting coroutine's continuation (once, skipped when its behaviour is gone) with its
    // clean-up, then the managed wrapper's completion event (once); the wrapper's handle is released
    // after the event.
    virtual void InvokeCompletion();

    // The callback receives the object of the instance id when it is alive; the clean-up runs with
    // the user data after the callback, or once when the operation is dropped unstarted.
    void SetCompletionCallback(CompletionCallback callback, int32_t instanceID, void* userData, CleanupCallback cleanup);
    bool HasCoroutineCallback() const { return m_Callback != nullptr; }
    // Runs the clean-up callback once and clears it.
    void InvokeCleanupOnce();
    // When a coroutine waits: its clean-up without the continuation, and the coroutine is detached.
    void CleanCoroutine();

    // Binds the managed wrapper with a strong handle (kind 2, the pointer kept in the record).
    void SetCachedScriptingObject(ScriptingObjectPtr wrapper);
    // Releases the wrapper's handle when one is held (the wrapper's destroy call).
    void ReleaseScriptingObject();
    ScriptingObjectPtr GetCachedScriptingObject() const { return m_Wrapper.HasTarget() ? m_Wrapper.object : nullptr; }

private:
    CompletionCallback m_Callback;
    CleanupCallback m_Cleanup;
    void* m_UserData;
    int32_t m_CallbackObjectID;
    ScriptingGCHandle m_Wrapper;  // handle -1: no managed wrapper
};
