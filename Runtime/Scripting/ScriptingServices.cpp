/*
 * Defines the services record and looks up core members through it. The provider answers untyped
 * pointers, so the caller must pick the getter that fits: only kCoreEngineObjectClass is a class.
 */
#include "Runtime/Scripting/ScriptingServices.h"

#include "Runtime/Utilities/ServiceRecord.h"

VELTO_DEFINE_SERVICE_RECORD(ScriptingServices)

ScriptingMethodPtr GetCoreScriptingMethod(CoreScriptingMember member)
{
    void* (*get)(CoreScriptingMember) = GetScriptingServices().getCoreMember;
    return get != nullptr ? static_cast<ScriptingMethodPtr>(get(member)) : nullptr;
}

ScriptingClassPtr GetCoreScriptingClass(CoreScriptingMember member)
{
    void* (*get)(CoreScriptingMember) = GetScriptingServices().getCoreMember;
    return get != nullptr ? static_cast<ScriptingClassPtr>(get(member)) : nullptr;
}
