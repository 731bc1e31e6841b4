#pragma once
// The managed classes of the script manager's tests: the engine's object family in
// "VeltoEngine.CoreModule.dll" (Object with m_CachedPtr, Component, Behaviour, MonoBehaviour,
// ScriptableObject, Transform, GameObject, TrackedReference), "Collision" in the physics module, an
// empty "VeltoEngine.dll", and user classes in "Assembly-CSharp.dll" (behaviours, a scriptable object,
// an interface, a tracked reference, a plain class).
#include "Runtime/Scripting/ScriptingTypes.h"

class ScriptingManager;

namespace mono_fixtures
{
    struct Classes
    {
        ScriptingClassPtr object, component, behaviour, monoBehaviour, scriptableObject, transform, gameObject, trackedReference, collision;
        ScriptingClassPtr player, enemy, boss, settings, damageable, handle, plain, engineNamedBehaviour, globalSettings, constructed, failingConstruction;
    };
    const Classes& GetClasses();
    // How many times the user behaviours' "OnHit" ran (the fixture's own method).
    int& OnHitCalls();
    // How many times Game.Constructed's constructor ran.
    int& ConstructorCalls();

    // Compiles the fixture images in; before the runtime starts.
    void RegisterFixtureImages();
    // The assembly list of the script manager in the tests: "VeltoEngine.dll", the core module
    // (searched after the first), the physics module, "Assembly-CSharp.dll".
    void FillAssemblyList(ScriptingManager& manager);
}
