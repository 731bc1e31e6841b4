/*
 * Raises the managed completion event on an operation's wrapper; a missing wrapper, core class
 * table or method makes the call do nothing.
 */
#include "Runtime/Misc/Assets/AsyncOperationScripting.h"

#include "Runtime/Scripting/ClassTables/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

void InvokeAsyncOperationCompletionEvent(ScriptingObjectPtr wrapper)
{
    const CoreScriptingClasses* core = GetCoreScriptingClasses();
    if (wrapper == nullptr || core == nullptr || core->asyncOperation_InvokeCompletionEvent == nullptr)
        return;
    ScriptingInvocation invocation(wrapper, core->asyncOperation_InvokeCompletionEvent);
    // Not examined after the call, so the caller gets no sign that a handler threw.
    ScriptingObjectPtr exception = nullptr;
    invocation.Invoke(&exception);  // an exception is logged by the invocation
}
