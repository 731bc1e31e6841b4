/*
 * Looks up a managed method by its names and invokes it; the result tells whether the method was
 * found, so one that throws still gives true.
 */
#include "Runtime/Misc/RuntimeInitialize/StartupMethodInvoke.h"

#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingLookup.h"

bool InvokeStartupMethod(const char* assembly, const char* nameSpace, const char* className, const char* methodName)
{
    ScriptingMethodPtr method = FindMethodByNames(assembly, nameSpace, className, methodName);
    if (method == nullptr)
        return false;
    ScriptingInvocation invocation(method);
    ScriptingObjectPtr exception = nullptr;
    invocation.Invoke(&exception);
    return true;
}
