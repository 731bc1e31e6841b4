/*
 * Holds an operation's one-shot continuation and the strong handle on its managed wrapper.
 * InvokeCompletion uses up both, and CleanCoroutine drops the continuation but still runs its
 * clean-up. The destructor releases the handle and runs no clean-up, so an operation dropped
 * unstarted needs InvokeCleanupOnce before its last reference goes.
 */
#include "Runtime/SceneLoading/AsyncOperation.h"

#include "Runtime/SceneLoading/LoadingServices.h"

AsyncOperation::AsyncOperation(MemLabelId label)
    : ThreadSharedObject<AsyncOperation>(label)
    , m_Callback(nullptr)
    , m_Cleanup(nullptr)
    , m_UserData(nullptr)
    , m_CallbackObjectID(0)
{
}

AsyncOperation::~AsyncOperation()
{
    ReleaseScriptingObject();
}

void AsyncOperation::SetCachedScriptingObject(ScriptingObjectPtr wrapper)
{
    m_Wrapper.Release();
    if (wrapper != nullptr)
        m_Wrapper.AcquireStrong(wrapper);
}

void AsyncOperation::ReleaseScriptingObject() { m_Wrapper.Release(); }

void AsyncOperation::CleanCoroutine()
{
    if (m_Callback == nullptr)
        return;
    m_Callback = nullptr;
    InvokeCleanupOnce();
}

void AsyncOperation::SetCompletionCallback(CompletionCallback callback, int32_t instanceID, void* userData, CleanupCallback cleanup)
{
    m_Callback = callback;
    m_CallbackObjectID = instanceID;
    m_UserData = userData;
    m_Cleanup = cleanup;
}

void AsyncOperation::InvokeCompletion()
{
    if (m_Callback != nullptr)
    {
        CompletionCallback callback = m_Callback;
        // Cleared before the call, so a callback that re-enters InvokeCompletion or CleanCoroutine
        // on this operation cannot run the continuation a second time.
        m_Callback = nullptr;
        if (Object* object = ResolveInstanceID(m_CallbackObjectID))
            callback(object, m_UserData);
        // Runs even when the object is gone, because the user data must be cleaned up whether or
        // not the continuation ran.
        InvokeCleanupOnce();
    }
    if (m_Wrapper.HasTarget())
    {
        if (GetLoadingServices().invokeCompletionEvent != nullptr && m_Wrapper.object != nullptr)
            GetLoadingServices().invokeCompletionEvent(m_Wrapper.object);
        ReleaseScriptingObject();
    }
}

void AsyncOperation::InvokeCleanupOnce()
{
    if (m_Cleanup == nullptr)
        return;
    CleanupCallback cleanup = m_Cleanup;
    m_Cleanup = nullptr;
    cleanup(m_UserData);
}
