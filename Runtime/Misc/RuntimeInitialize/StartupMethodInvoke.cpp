#include "Runtime/Misc/RuntimeInitialize/StartupMethodInvoke.h"

#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingLookup.h"

bool InvokeStartupMethod(const char* assembly, const char* nameSpace, const char* className, const char* methodName)
{
    ScriptingClassPtr klass = GetScriptingClassByAssemblyAndName(assembly, nameSpace, className);
    if (klass == nullptr)
        return false;
    ScriptingMethodPtr method = ScriptingFindMethod(klass, methodName, -1);
    if (method == nullptr)
        return false;
    ScriptingInvocation invocation(method);
    ScriptingObjectPtr exception = nullptr;
    invocation.Invoke(&exception);
    return true;
}
