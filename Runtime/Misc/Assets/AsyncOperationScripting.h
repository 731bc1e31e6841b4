#pragma once
// The scripting side of asynchronous operations: a coroutine waiting for an operation, and the
// managed completion event of its wrapper.
#include "Runtime/Scripting/ScriptingTypes.h"

class AsyncOperation;
class Object;

// The coroutine of the behaviour waits for the operation: on completion it is continued (unless the
// behaviour is gone) through the script component's continuation, and then released.
void WaitForAsyncOperation(AsyncOperation& operation, Object& behaviour, void* coroutine);

// Invokes "InvokeCompletionEvent" of the core module's AsyncOperation class on the wrapper; a managed
// exception is logged.
void InvokeAsyncOperationCompletionEvent(ScriptingObjectPtr wrapper);
