/*
 * Resolves a redirect's Location against the current URL, through the managed method when the
 * caller has a managed domain and the class table holds that method, and through the native rule
 * otherwise. Both ways fill result on success, or error on failure, and leave the other string as
 * it was.
 */
#include "Modules/VeltoWebRequest/Public/WebRequestRedirect.h"

#include <string>

#include "ManagedApi/VeltoWebRequestModule/UriReference.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Scripting/ClassTables/ModuleScriptingClasses.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

bool ResolveRedirectLocation(bool managedDomain, const core::string& currentUrl, const core::string& location, core::string& result, core::string& error)
{
    VeltoWebRequestScriptingClasses* classes = managedDomain ? GetVeltoWebRequestScriptingClasses() : nullptr;
    if (classes != nullptr && classes->webRequestUtils_RedirectTo != nullptr)
    {
        ScriptingInvocation invocation(classes->webRequestUtils_RedirectTo);
        // The exception's message goes back to the caller in error, so logging it here as well
        // would report one failure twice.
        invocation.logException = false;
        invocation.arguments.AddString(currentUrl.c_str());
        invocation.arguments.AddString(location.c_str());
        ScriptingObjectPtr exception = nullptr;
        ScriptingObjectPtr answer = invocation.Invoke(&exception);
        // The exception is tested before the answer is used, because a call that threw has no URL
        // to give.
        if (exception != nullptr)
        {
            error = ScriptingStringToCoreString(managed::ExceptionGetMessage(exception));
            return false;
        }
        result = ScriptingStringToCoreString(reinterpret_cast<ScriptingStringPtr>(answer));
        return true;
    }
    std::string resolved;
    std::string reason;
    if (!WebRequestRedirectTo(currentUrl.c_str(), location.c_str(), resolved, reason))
    {
        error = reason.c_str();
        return false;
    }
    result = resolved.c_str();
    return true;
}
