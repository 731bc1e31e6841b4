#include "Runtime/Misc/Assets/AsyncOperationScripting.h"

#include "Runtime/Misc/Assets/AssetsServices.h"
#include "Runtime/SceneLoading/AsyncOperation.h"
#include "Runtime/Scripting/ClassTables/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

namespace
{
    void ContinueWaitingCoroutine(Object* behaviour, void* coroutine)
    {
        if (GetAssetsServices().continueCoroutine != nullptr)
            GetAssetsServices().continueCoroutine(*behaviour, coroutine);
    }

    void ReleaseWaitingCoroutine(void* coroutine)
    {
        if (GetAssetsServices().releaseCoroutine != nullptr)
            GetAssetsServices().releaseCoroutine(coroutine);
    }
}

void WaitForAsyncOperation(AsyncOperation& operation, Object& behaviour, void* coroutine)
{
    operation.SetCompletionCallback(&ContinueWaitingCoroutine, behaviour.GetInstanceID(), coroutine, &ReleaseWaitingCoroutine);
}

void InvokeAsyncOperationCompletionEvent(ScriptingObjectPtr wrapper)
{
    const CoreScriptingClasses* core = GetCoreScriptingClasses();
    if (wrapper == nullptr || core == nullptr || core->asyncOperation_InvokeCompletionEvent == nullptr)
        return;
    ScriptingInvocation invocation(wrapper, core->asyncOperation_InvokeCompletionEvent);
    ScriptingObjectPtr exception = nullptr;
    invocation.Invoke(&exception);  // an exception is logged by the invocation
}
