#pragma once
// What the component rules need from the script component above them: a script class's script
// asset with the reason it cannot be attached, and whether a script behaviour is being destroyed.
// This library's installer fills the members from the script component (the layer below it) once at
// start-up (copy the current record, set the members, install it); tests install doubles the same
// way.
#include "Runtime/Scripting/ScriptingTypes.h"

class Object;

// Why a script cannot be attached to a game object.
enum ScriptAttachRefusal : int
{
    kScriptAttachable = 0,
    kScriptNameMismatch,      // the file name differs from the class name
    kScriptEditorOnly,        // an editor script
    kScriptIsInterface,
    kScriptIsAbstract,
    kScriptNotCompiled,       // compilation has not finished
    kScriptIsGeneric,
    kScriptNotABehaviour,     // any other reason: not derived from MonoBehaviour
};

struct ScriptAttachInfo
{
    ScriptAttachRefusal refusal = kScriptAttachable;
    const char* scriptName = "";
};

struct ComponentRulesServices
{
    // The script asset of the class: false when it has none. Null: no class has one.
    // Filled by VeltoComponentRules.
    bool (*getScriptOfClass)(ScriptingClassPtr klass, ScriptAttachInfo& info) = nullptr;
    // Whether the script behaviour's destruction messages have run. Null: never.
    // Filled by VeltoComponentRules.
    bool (*isBehaviourBeingDestroyed)(Object& behaviour) = nullptr;
};

const ComponentRulesServices& GetComponentRulesServices();
// Replaces the whole record.
void InstallComponentRulesServices(const ComponentRulesServices& services);
// Back to the defaults (all null).
void ResetComponentRulesServices();
