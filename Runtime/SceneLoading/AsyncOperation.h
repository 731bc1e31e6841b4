#pragma once
// AsyncOperation: the reference-counted base of every asynchronous operation. Managed code may hold
// one through a wrapper while the loading thread and the main thread work on it; it is destroyed and
// freed under its label when the last reference is dropped.
#include <cstdint>

#include "Runtime/Utilities/ThreadSharedObject.h"

class Object;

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
    // The native callback (once), then the managed wrapper's completion event.
    virtual void InvokeCompletion();

    // The callback receives the object of the instance id when it is alive; the clean-up runs with
    // the user data after the callback, or once when the operation is dropped unstarted.
    void SetCompletionCallback(CompletionCallback callback, int32_t instanceID, void* userData, CleanupCallback cleanup);
    // Runs the clean-up callback once and clears it.
    void InvokeCleanupOnce();

    void SetScriptingWrapperHandle(int64_t handle) { m_WrapperHandle = handle; }
    int64_t GetScriptingWrapperHandle() const { return m_WrapperHandle; }

private:
    CompletionCallback m_Callback;
    CleanupCallback m_Cleanup;
    void* m_UserData;
    int32_t m_CallbackObjectID;
    int64_t m_WrapperHandle;  // -1: no managed wrapper
};
