#include "Runtime/SceneLoading/AsyncOperation.h"

#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/SceneLoading/LoadingServices.h"

AsyncOperation::AsyncOperation(MemLabelId label)
    : ThreadSharedObject<AsyncOperation>(label)
    , m_Callback(nullptr)
    , m_Cleanup(nullptr)
    , m_UserData(nullptr)
    , m_CallbackObjectID(0)
    , m_WrapperHandle(-1)
{
}

AsyncOperation::~AsyncOperation() {}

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
        m_Callback = nullptr;
        if (Object* object = ResolveInstanceID(m_CallbackObjectID))
            callback(object, m_UserData);
        InvokeCleanupOnce();
    }
    if (m_WrapperHandle != -1)
    {
        const int64_t handle = m_WrapperHandle;
        m_WrapperHandle = -1;
        if (GetLoadingServices().invokeCompletionEvent != nullptr)
            GetLoadingServices().invokeCompletionEvent(handle);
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
