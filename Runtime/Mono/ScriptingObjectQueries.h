#pragma once
// The object queries of managed code: all loaded objects of a managed type, and the component
// queries of VeltoEngine.GameObject and VeltoEngine.Component (one game object, towards its parents,
// towards its children; the first match or all of them, into a new array or a given List).
#include <cstdint>

#include "Runtime/Scripting/ScriptingTypes.h"

class GameObject;

// Built by the internal-call entry points.
struct ComponentQuery
{
    GameObject* gameObject = nullptr;
    ScriptingObjectPtr type = nullptr;        // System.Type of the asked class
    ScriptingObjectPtr resultList = nullptr;  // a System.Collections.Generic.List, or null
    uint8_t recursive = 0;
    uint8_t firstOnly = 0;
    uint8_t includeInactive = 0;
    int32_t direction = 0;                    // 0 towards children, 1 towards parents
    uint8_t resultOfAskedClass = 0;           // the array's element class is the asked class (else Component)
    uint8_t reserved = 0;
};

enum ComponentQueryDirection
{
    kQueryTowardsChildren = 0,
    kQueryTowardsParents = 1,
};

// Every live object of the type (instance id order), without objects hidden with flag 4; under mode 1
// also without persistent objects and without objects of inactive game objects. Null, with an error,
// for an invalid type or one outside VeltoEngine.Object.
ScriptingArrayPtr FindAllObjectsOfType(ScriptingObjectPtr systemType, int mode);
// The first component of the type (an engine type's fast path), or null.
ScriptingObjectPtr GetComponentFromScript(GameObject& gameObject, ScriptingObjectPtr systemType);
// Runs the query: the first match's wrapper, a new array of all matches' wrappers, or (with a result
// list) null after filling the list. A null type raises ArgumentException.
ScriptingObjectPtr ExecuteComponentQuery(const ComponentQuery& query);
