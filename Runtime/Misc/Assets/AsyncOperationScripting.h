#pragma once
// The scripting side of asynchronous operations: the managed completion event of an operation's
// wrapper. (A coroutine waits for an operation through the operation's own completion record.)
#include "Runtime/Scripting/ScriptingTypes.h"

// Invokes "InvokeCompletionEvent" of the core module's AsyncOperation class on the wrapper; a managed
// exception is logged.
void InvokeAsyncOperationCompletionEvent(ScriptingObjectPtr wrapper);
