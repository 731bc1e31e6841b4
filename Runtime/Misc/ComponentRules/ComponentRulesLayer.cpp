/*
 * Connects the component rules with the script component above them and the layers below. A static
 * registration hands the installer to the layer registry. The installer puts two script callbacks
 * into this library's own record, then has FillComponentRulesLayer complete copies of the object,
 * loading and script records and installs those. Later attach checks reach the script asset
 * through these callbacks.
 */
#include "Runtime/Misc/ComponentRules/ComponentRules.h"

#include "Runtime/Misc/ComponentRules/ComponentRulesServices.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/MonoServices.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Objects/Core/ObjectServices.h"
#include "Runtime/SceneLoading/LoadingServices.h"
#include "Runtime/Utilities/LayerRegistry.h"

namespace
{
    // Why the script asset cannot be attached: an editor script, an interface, an abstract or generic
    // class, a cache not built yet, or a class that is no behaviour.
    ScriptAttachRefusal RefusalOfScript(const MonoScript& script, ScriptingClassPtr klass)
    {
        // The first matching test decides the reason, so an abstract generic class is reported as
        // abstract. Interfaces come before abstract classes because .NET metadata marks interfaces
        // abstract too. With a null class only the editor flag and the script type count.
        if (script.IsEditorScript())
            return kScriptEditorOnly;
        if (klass != nullptr && ScriptingClassIsInterface(klass))
            return kScriptIsInterface;
        if (klass != nullptr && ScriptingClassIsAbstract(klass))
            return kScriptIsAbstract;
        if (klass != nullptr && (ScriptingClassIsGeneric(klass) || ScriptingClassIsInflated(klass)))
            return kScriptIsGeneric;
        switch (script.GetScriptType())
        {
            case kScriptTypeMonoBehaviourDerived: return kScriptAttachable;
            case kScriptTypeNotInitialized: return kScriptNotCompiled;
            default: return kScriptNotABehaviour;
        }
    }

    bool ScriptOfClassForRules(ScriptingClassPtr klass, ScriptAttachInfo& info)
    {
        const MonoScript* script = klass != nullptr ? FindMonoScriptForClass(klass) : nullptr;
        if (script == nullptr)
            return false;
        // Written only once a script is found; on false the caller's info keeps its old contents.
        info.refusal = RefusalOfScript(*script, klass);
        // Both texts live as long as the script asset.
        info.scriptName = script->GetName()[0] != '\0' ? script->GetName() : script->GetScriptClassName().c_str();
        return true;
    }

    // The cast is unchecked, so callers must pass a MonoBehaviour.
    bool IsScriptBehaviourBeingDestroyed(Object& behaviour) { return static_cast<MonoBehaviour&>(behaviour).IsBeingDestroyed(); }
}

void InstallComponentRulesLayer()
{
    // Installing replaces the whole record, so it starts from a copy of the current one to keep
    // members set elsewhere.
    ComponentRulesServices rules = GetComponentRulesServices();
    rules.getScriptOfClass = &ScriptOfClassForRules;
    rules.isBehaviourBeingDestroyed = &IsScriptBehaviourBeingDestroyed;
    InstallComponentRulesServices(rules);

    ObjectServices objects = GetObjectServices();
    LoadingServices loading = GetLoadingServices();
    MonoServices mono = GetMonoServices();
    FillComponentRulesLayer(objects, loading, mono);
    InstallObjectServices(objects);
    InstallLoadingServices(loading);
    InstallMonoServices(mono);
}

namespace
{
    LayerRegistration s_ComponentRulesLayer({"VeltoComponentRules", &InstallComponentRulesLayer, nullptr, nullptr});
}
