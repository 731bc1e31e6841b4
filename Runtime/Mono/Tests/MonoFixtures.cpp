/*
 * Builds a small managed world for the Mono tests: engine base classes, a physics class and a set
 * of user classes, declared into images by one function per image. RegisterFixtureImages ties
 * those functions to image names, and FillAssemblyList gives the manager the same names, so the
 * two lists have to agree. Most of the declared classes land in one global table that tests read
 * through GetClasses. The user classes take their bases from that table, so the core module must
 * be declared before the user assembly. Two counters record calls of the hit method and of the
 * succeeding constructor.
 */
#include "Runtime/Mono/Tests/MonoFixtures.h"

#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"
#include "Runtime/Mono/MonoManager.h"

namespace mono_fixtures
{
    // VeltoEngine.Object: the cached native pointer right after the header.
    class FixtureEngineObject : public managed::Object
    {
    public:
        // Engine code reads this slot at the fixed offset 16, not by field name, so it has to
        // remain the first field of the class.
        void* m_CachedPtr;
    };
    // VeltoEngine.TrackedReference: the native record's address.
    class FixtureTrackedReference : public managed::Object
    {
    public:
        // The wrapper keeps the record's address in its first field, so nothing may be declared
        // ahead of this one.
        void* m_Ptr;
    };
    class FixtureCollision : public managed::Object
    {
    public:
        int32_t m_Unused;
    };
    class FixturePlain : public managed::Object
    {
    public:
        int32_t m_Value;
    };
    // Each declared C++ type names one class (its class slot keeps the class and so its image).
    class FixtureEngineEntry : public managed::Object
    {
    public:
        int32_t m_Value;
    };

    Classes g_MonoFixtureClasses;
    const Classes& GetClasses() { return g_MonoFixtureClasses; }
    int& OnHitCalls()
    {
        // There is one count for the whole process, handed out by reference, so a test can reset
        // it and shouldn't assume that it starts at zero.
        static int calls = 0;
        return calls;
    }

    int& ConstructorCalls()
    {
        static int calls = 0;
        return calls;
    }

    void FixtureOnHit(managed::Object*) { ++OnHitCalls(); }
    void FixtureConstruct(managed::Object*) { ++ConstructorCalls(); }
    // Raises a managed exception from the constructor, for the path where making a wrapper fails
    // after the instance already exists.
    void FixtureConstructFailing(managed::Object*) { managed::RaiseByName("System", "InvalidOperationException", "not today"); }

    void DeclareEngineEntry(managed::Image* image)
    {
        managed::DeclareClass<FixtureEngineEntry>(image, "VeltoEngine", "EngineEntry");
    }

    void DeclareCoreModule(managed::Image* image)
    {
        using namespace managed;
        Classes& c = g_MonoFixtureClasses;
        auto object = DeclareClass<FixtureEngineObject>(image, "VeltoEngine", "Object");
        object.Field("m_CachedPtr", &FixtureEngineObject::m_CachedPtr, kFieldPrivate);
        c.object = object.Get();
        c.component = DeclareDerivedClass(image, "VeltoEngine", "Component", c.object).Get();
        c.behaviour = DeclareDerivedClass(image, "VeltoEngine", "Behaviour", c.component).Get();
        c.monoBehaviour = DeclareDerivedClass(image, "VeltoEngine", "MonoBehaviour", c.behaviour).Get();
        c.scriptableObject = DeclareDerivedClass(image, "VeltoEngine", "ScriptableObject", c.object).Get();
        c.transform = DeclareDerivedClass(image, "VeltoEngine", "Transform", c.component).Get();
        c.gameObject = DeclareDerivedClass(image, "VeltoEngine", "GameObject", c.object, kClassPublic | kClassSealed).Get();
        auto tracked = DeclareClass<FixtureTrackedReference>(image, "VeltoEngine", "TrackedReference");
        tracked.Field("m_Ptr", &FixtureTrackedReference::m_Ptr, kFieldPrivate);
        c.trackedReference = tracked.Get();
    }

    void DeclarePhysicsModule(managed::Image* image)
    {
        g_MonoFixtureClasses.collision = managed::DeclareClass<FixtureCollision>(image, "VeltoEngine", "Collision").Get();
    }

    void DeclareUserAssembly(managed::Image* image)
    {
        using namespace managed;
        Classes& c = g_MonoFixtureClasses;
        c.damageable = DeclareInterface(image, "Game", "IDamageable").Get();
        c.player = DeclareDerivedClass(image, "Game", "Player", c.monoBehaviour).Get();
        auto enemy = DeclareDerivedClass(image, "Game", "Enemy", c.monoBehaviour);
        enemy.Implements(c.damageable);
        enemy.InstanceMethod<&FixtureOnHit>("OnHit");
        c.enemy = enemy.Get();
        // Boss declares nothing itself: OnHit and the IDamageable interface reach it only through
        // Enemy.
        c.boss = DeclareDerivedClass(image, "Game", "Boss", c.enemy).Get();
        c.settings = DeclareDerivedClass(image, "Game", "Settings", c.scriptableObject).Get();
        c.globalSettings = DeclareDerivedClass(image, "", "GlobalSettings", c.scriptableObject).Get();
        auto constructed = DeclareDerivedClass(image, "Game", "Constructed", c.object);
        // The name .ctor is what makes this method the parameterless constructor. It counts its
        // calls, so a test can tell a constructed wrapper from one that was only allocated.
        constructed.InstanceMethod<&FixtureConstruct>(".ctor");
        c.constructed = constructed.Get();
        auto failing = DeclareDerivedClass(image, "Game", "FailingConstruction", c.object);
        failing.InstanceMethod<&FixtureConstructFailing>(".ctor");
        c.failingConstruction = failing.Get();
        c.handle = DeclareDerivedClass(image, "Game", "Handle", c.trackedReference).Get();
        c.plain = DeclareClass<FixturePlain>(image, "Game", "Plain").Get();
        // A user behaviour named like an engine type that is no behaviour.
        c.engineNamedBehaviour = DeclareDerivedClass(image, "Game", "Transform", c.monoBehaviour).Get();
    }

    void RegisterFixtureImages()
    {
        managed::RegisterImageContents("VeltoEngine.dll", &DeclareEngineEntry);
        managed::RegisterImageContents("VeltoEngine.CoreModule.dll", &DeclareCoreModule);
        managed::RegisterImageContents("VeltoEngine.PhysicsModule.dll", &DeclarePhysicsModule);
        managed::RegisterImageContents("Assembly-CSharp.dll", &DeclareUserAssembly);
    }

    void FillAssemblyList(ScriptingManager& manager)
    {
        ScriptingAssemblyTable& table = manager.GetAssemblies();
        table.assemblyNames = {"VeltoEngine.dll", "VeltoEngine.CoreModule.dll", "VeltoEngine.PhysicsModule.dll", "Assembly-CSharp.dll"};
        // The two lists run in parallel: the type at an index belongs to the name at the same
        // index, so Assembly-CSharp.dll has the 0 at the end. Adding a name means adding a type.
        table.assemblyTypes = {0, 2, 2, 0};
    }
}
