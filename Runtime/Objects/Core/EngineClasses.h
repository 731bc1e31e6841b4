#pragma once
// The static type records of every engine class of this build and of the built-in non-object
// types, and the build's registration list. TYPEOF(GameObject) is the record of GameObject.
#include "Runtime/Objects/Core/TypeRecord.h"

#define VELTO_ENGINE_CLASS(Name, id, Base, ns, module, isAbstract, isSealed, weakRefs) extern TypeRecord gTypeStorage_##Name;
#include "Runtime/Objects/Core/EngineClassList.h"
#undef VELTO_ENGINE_CLASS
extern TypeRecord gTypeStorage_Object;

// Built-in non-object types: VELTO_BUILTIN_TYPE(identifier, persistent id, "name")
#define VELTO_BUILTIN_TYPE_LIST(X) \
    X(int, 100000, "int") \
    X(bool, 100001, "bool") \
    X(float, 100002, "float") \
    X(MonoObject, 100003, "MonoObject") \
    X(Collision, 100004, "Collision") \
    X(Vector3f, 100005, "Vector3f") \
    X(RootMotionData, 100006, "RootMotionData") \
    X(Collision2D, 100007, "Collision2D") \
    X(AudioMixerLiveUpdateFloat, 100008, "AudioMixerLiveUpdateFloat") \
    X(AudioMixerLiveUpdateBool, 100009, "AudioMixerLiveUpdateBool") \
    X(Polygon2D, 100010, "Polygon2D") \
    X(void, 100011, "void")

#define VELTO_DECLARE_BUILTIN(ident, id, name) extern TypeRecord gTypeStorage_Builtin_##ident;
VELTO_BUILTIN_TYPE_LIST(VELTO_DECLARE_BUILTIN)
#undef VELTO_DECLARE_BUILTIN

// The persistent class id of each engine class by its name: ClassID::Transform is 4.
namespace ClassID
{
    inline constexpr int32_t Object = 0;
#define VELTO_ENGINE_CLASS(Name, id, Base, ns, module, isAbstract, isSealed, weakRefs) inline constexpr int32_t Name = id;
#include "Runtime/Objects/Core/EngineClassList.h"
#undef VELTO_ENGINE_CLASS
}

#define TYPEOF(Name) (static_cast<const TypeRecord*>(&gTypeStorage_##Name))
#define TYPEOF_BUILTIN(ident) (static_cast<const TypeRecord*>(&gTypeStorage_Builtin_##ident))

// What the code of one engine class supplies to its registration.
struct EngineClassImplementation
{
    ObjectFactoryFunction factory = nullptr;
    int32_t size = 0;
    TypeCallback initCallback = nullptr;
    TypeCallback postInitCallback = nullptr;
    TypeCallback cleanupCallback = nullptr;
};

// Classes whose code lives outside this library (renderers, physics, audio ...) hand their factory,
// size and callbacks here before RegisterEngineClasses runs; until then their records register with
// a factory that produces nothing and size 0. A later call for the same id replaces the earlier.
void ProvideEngineClassImplementation(int32_t persistentID, const EngineClassImplementation& implementation);
// The implementation provided for the id, if any (so that a wrapper can keep its callbacks).
bool GetProvidedEngineClassImplementation(int32_t persistentID, EngineClassImplementation& out);
void ResetProvidedEngineClassImplementations();

// Registers the twelve built-in types, each as a root.
void RegisterBuiltinTypes();
// The registration list: the built-in types, then every engine class of the build except Object.
void RegisterEngineClasses();
// Registers Object's own record (done when the object table is created).
void RegisterObjectType();

// The statically linked engine modules: the core module's registration (its component-requirement
// table goes to the module registry), then each module added with AddStaticModuleRegistration, in
// the order added. Modules other than the core register themselves from their own code.
typedef void (*StaticModuleRegistrationFunction)();
void AddStaticModuleRegistration(StaticModuleRegistrationFunction function);
void RegisterStaticModules();

// The number of engine classes of this build, Object included.
enum { kEngineClassCount = 98, kBuiltinTypeCount = 12 };
