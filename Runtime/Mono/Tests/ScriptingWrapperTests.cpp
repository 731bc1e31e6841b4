// The managed wrappers of engine objects: binding once (also from two threads), the class of an
// object's wrapper, the engine type behind a managed class, tracked references and scriptable
// objects made from managed code.
#include <cstring>
#include <thread>

#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Runtime/Objects/Core/TypeRegistry.h"
#include "Runtime/Scripting/ClassTables/ScriptingClassTable.h"
#include "Runtime/Scripting/ScriptingApi.h"

class ScriptingWrapperTest : public MonoTest
{
};

TEST_F(ScriptingWrapperTest, WrappingAnObjectTwiceGivesOneWrapperBoundToIt)
{
    GameObject* gameObject = NewGameObject("Hero");
    ScriptingObjectPtr first = GetOrCreateScriptingWrapper(gameObject);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetOrCreateScriptingWrapper(gameObject), first);
    EXPECT_EQ(GetScriptingWrapperForInstanceID(gameObject->GetInstanceID()), first);
    EXPECT_EQ(ScriptingObjectGetClass(first), classes.gameObject);
    EXPECT_EQ(ScriptingObjectGetCachedPointer(first), gameObject);
    EXPECT_EQ(ScriptingObjectGetInstanceID(first), gameObject->GetInstanceID());
    EXPECT_EQ(GetCachedScriptingObject(*gameObject), first);
    // The class tables' calls reach the same wrapper.
    EXPECT_EQ(GetClassTableServices().getOrCreateWrapper(*gameObject), first);

    // A second wrapper offered later stays unbound.
    ScriptingObjectPtr late = ScriptingObjectNew(classes.gameObject);
    // The first binding wins: the call answers the wrapper already bound and leaves the late one
    // as it was, with a null native pointer and ID 0.
    EXPECT_EQ(ConnectScriptingWrapper(late, *gameObject), first);
    EXPECT_EQ(ScriptingObjectGetCachedPointer(late), nullptr);
    EXPECT_EQ(ScriptingObjectGetInstanceID(late), 0);

    // Deleting the object clears its wrapper's native pointer.
    DeleteEngineObject(gameObject->GetTransformComponent());
    // The transform is fetched through the game object, so it has to be deleted first.
    DeleteEngineObject(gameObject);
    // The managed wrapper outlives the native object; once unbound it reads like one that was
    // never bound.
    EXPECT_EQ(ScriptingObjectGetCachedPointer(first), nullptr);
    EXPECT_EQ(ScriptingObjectGetInstanceID(first), 0);
}

TEST_F(ScriptingWrapperTest, WrapperWithConstructorRunsItOnceAndHandsItsExceptionOver)
{
    GameObject* first = NewGameObject("Constructed");
    const int before = mono_fixtures::ConstructorCalls();
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr wrapper = CreateScriptingWrapperAndConstruct(classes.constructed, *first, &exception);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(mono_fixtures::ConstructorCalls(), before + 1);
    EXPECT_EQ(ScriptingObjectGetCachedPointer(wrapper), first);
    // Bound already: the wrapper is answered and no constructor runs.
    EXPECT_EQ(CreateScriptingWrapperAndConstruct(classes.constructed, *first, &exception), wrapper);
    EXPECT_EQ(mono_fixtures::ConstructorCalls(), before + 1);

    GameObject* second = NewGameObject("Failing");
    ScriptingObjectPtr failed = CreateScriptingWrapperAndConstruct(classes.failingConstruction, *second, &exception);
    // The wrapper is bound even though its constructor threw. The exception comes back through the
    // out parameter and is not raised here, so a caller has to look at it.
    EXPECT_EQ(ScriptingObjectGetCachedPointer(failed), second);
    ASSERT_NE(exception, nullptr);
    EXPECT_STREQ(ScriptingClassGetName(ScriptingObjectGetClass(exception)), "InvalidOperationException");
    // Without a class the answer is null, even for an object that is already bound.
    EXPECT_EQ(CreateScriptingWrapper(nullptr, *second), nullptr);
}

TEST_F(ScriptingWrapperTest, NullAndUnknownIdsHaveNoWrapper)
{
    EXPECT_EQ(GetOrCreateScriptingWrapper(nullptr), nullptr);
    EXPECT_EQ(GetScriptingWrapperForInstanceID(0), nullptr);
    EXPECT_EQ(GetScriptingWrapperForInstanceID(-987654), nullptr);
    // Both readers accept null, so the result of a failed lookup can be passed straight on.
    EXPECT_EQ(ScriptingObjectGetCachedPointer(nullptr), nullptr);
    EXPECT_EQ(ScriptingObjectGetInstanceID(nullptr), 0);
}

TEST_F(ScriptingWrapperTest, TwoThreadsWrappingOneObjectAtOnceEndWithOneWrapper)
{
    // The overlap depends on thread timing, so one pass proves little; the race is repeated on a
    // fresh object each round.
    for (int round = 0; round < 20; ++round)
    {
        GameObject* gameObject = NewGameObject("Contended");
        ScriptingObjectPtr results[2] = {nullptr, nullptr};
        // Start gate: each thread counts itself in and spins until both have arrived, so that the
        // two wrapping calls start close together.
        std::atomic<int> ready{0};
        auto wrap = [&](int index) {
            // A native thread must be attached to the runtime before it touches managed objects,
            // and is detached again when it is done. Attaching comes before the gate so that its
            // cost does not pull the two calls apart.
            managed::Thread* thread = managed::ThreadAttach(managed::GetRootDomain());
            ready.fetch_add(1);
            while (ready.load() < 2)
            {
            }
            results[index] = GetOrCreateScriptingWrapper(gameObject);
            managed::ThreadDetach(thread);
        };
        std::thread first(wrap, 0);
        std::thread second(wrap, 1);
        first.join();
        second.join();
        ASSERT_NE(results[0], nullptr);
        // Whichever thread loses has to return the winner's wrapper, not one it may have made
        // itself.
        EXPECT_EQ(results[0], results[1]);
        EXPECT_EQ(GetCachedScriptingObject(*gameObject), results[0]);
        EXPECT_EQ(ScriptingObjectGetCachedPointer(results[0]), gameObject);
    }
}

TEST_F(ScriptingWrapperTest, TypesWithoutAClassOfTheirOwnAreWrappedAsTheNearestAncestor)
{
    GameObject* gameObject = NewGameObject("Mixed");
    struct Case
    {
        Component* component;
        ScriptingClassPtr expected;
    };
    // The mesh filter double has no managed class of its own, so its wrapper falls back to
    // Component; the transform has one and keeps it.
    const Case cases[] = {
        {gameObject->GetTransformComponent(), classes.transform},
        {AddComponent<MeshFilterDouble>(gameObject), classes.component},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.component->GetClassName());
        ScriptingObjectPtr wrapper = GetOrCreateScriptingWrapper(c.component);
        ASSERT_NE(wrapper, nullptr);
        EXPECT_EQ(ScriptingObjectGetClass(wrapper), c.expected);
    }
}

TEST_F(ScriptingWrapperTest, ScriptBehavioursAreWrappedOnlyThroughTheirOwnInstance)
{
    GameObject* gameObject = NewGameObject("Scripted");
    ScriptBehaviourDouble* without = AddScript(gameObject, classes.player, false);
    // The script component has no managed instance yet, so the answer is null and not a plain
    // wrapper. Nothing is cached either, which leaves the place free for a real instance.
    EXPECT_EQ(GetOrCreateScriptingWrapper(without), nullptr);
    EXPECT_FALSE(without->HasCachedScriptingObject());

    ScriptBehaviourDouble* with = AddScript(gameObject, classes.enemy, true);
    ScriptingObjectPtr instance = GetOrCreateScriptingWrapper(with);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(ScriptingObjectGetClass(instance), classes.enemy);
    EXPECT_EQ(ScriptingObjectGetCachedPointer(instance), with);
}

TEST_F(ScriptingWrapperTest, NativeTypeForScriptingClass)
{
    struct Case
    {
        const char* label;
        ScriptingClassPtr klass;
        const TypeRecord* expected;
    };
    // The class is judged by its ancestors and not by its name: a user behaviour that shares an
    // engine type's name still maps to MonoBehaviour, while an engine-named class outside the
    // family gives null. Boss, two levels down, maps just like Player.
    const Case cases[] = {
        {"user behaviour", classes.player, TYPEOF(MonoBehaviour)},
        {"user behaviour two levels down", classes.boss, TYPEOF(MonoBehaviour)},
        {"user scriptable object", classes.settings, TYPEOF(MonoBehaviour)},
        {"ScriptableObject itself", classes.scriptableObject, TYPEOF(MonoBehaviour)},
        {"MonoBehaviour itself", classes.monoBehaviour, TYPEOF(MonoBehaviour)},
        {"user behaviour named like an engine type", classes.engineNamedBehaviour, TYPEOF(MonoBehaviour)},
        {"engine class", classes.transform, TYPEOF(Transform)},
        {"engine base class", classes.component, TYPEOF(Component)},
        {"VeltoEngine.Object", classes.object, TYPEOF(Object)},
        {"class outside the family", classes.plain, nullptr},
        {"engine-named class outside the family", classes.collision, nullptr},
        {"interface", classes.damageable, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(NativeTypeForScriptingClass(c.klass), c.expected);
    }
}

namespace
{
    // The handle comes first, so its address is also the record's address. The wrapper keeps that
    // address as its native pointer, which the test compares with the address of the record.
    struct TrackedRecord
    {
        ScriptingGCHandle handle;
        int payload = 7;
    };

    // Gives the record a weak handle to an object that nothing else holds, made on a thread of its
    // own so that no stale pointer stays on this stack.
    [[gnu::noinline]] void HoldCollectableObjectWeakly(TrackedRecord& record, ScriptingClassPtr klass)
    {
        // The thread is joined before the function returns, so its stack, which held the direct
        // pointer to the object, is gone before a collection starts.
        std::thread maker([&] {
            managed::Thread* thread = managed::ThreadAttach(managed::GetRootDomain());
            record.handle.handle = int64_t(managed::GCHandleNewWeak(managed::ObjectNew(klass)));
            // The handle is made directly and not through an acquire call, so its kind, 1 for
            // weak, has to be set by hand.
            record.handle.kind = 1;
            managed::ThreadDetach(thread);
        });
        maker.join();
    }
    [[gnu::noinline]] void CollectWithCleanStack()
    {
        // Covers 4096 bytes of stack that earlier calls may have used. A collector that scans
        // stacks conservatively would take a leftover pointer there for a live reference and keep
        // the object.
        volatile char scrub[4096];
        std::memset(const_cast<char*>(scrub), 0, sizeof scrub);
        managed::GCCollect();
    }
    // Kept out of line so that the resolved pointer stays in this frame; the caller sees only a
    // bool and gains no reference that could keep the object alive.
    [[gnu::noinline]] bool HandleResolves(int64_t handle) { return ResolveScriptingGCHandle(handle) != nullptr; }
}

TEST_F(ScriptingWrapperTest, TrackedReferencesKeepOneWrapperWhileItLivesAndGetAFreshOneAfter)
{
    EXPECT_EQ(GetOrCreateTrackedReferenceWrapper(nullptr, classes.handle), nullptr);

    TrackedRecord record;
    ScriptingObjectPtr wrapper = GetOrCreateTrackedReferenceWrapper(&record.handle, classes.handle);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(ScriptingObjectGetClass(wrapper), classes.handle);
    EXPECT_EQ(record.handle.kind, 2);
    EXPECT_EQ(record.handle.object, wrapper);
    EXPECT_EQ(*reinterpret_cast<void**>(reinterpret_cast<char*>(wrapper) + kScriptingWrapperCachedPtrOffset), &record);
    EXPECT_EQ(GetOrCreateTrackedReferenceWrapper(&record.handle, classes.handle), wrapper);
    ReleaseAndClearScriptingGCHandle(record.handle);
    EXPECT_EQ(record.handle.handle, -1);
    EXPECT_EQ(record.handle.kind, 0);
    EXPECT_EQ(record.handle.object, nullptr);

    // A handle whose object was collected is released and replaced.
    TrackedRecord stale;
    HoldCollectableObjectWeakly(stale, classes.handle);
    CollectWithCleanStack();
    CollectWithCleanStack();
    // Precondition for the rest: were the object still alive, the next call would not have a dead
    // handle to replace.
    ASSERT_FALSE(HandleResolves(stale.handle.handle));
    // The record arrives with a weak handle to a dead object and leaves with kind 2, a strong one
    // on a new wrapper.
    ScriptingObjectPtr fresh = GetOrCreateTrackedReferenceWrapper(&stale.handle, classes.handle);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(stale.handle.kind, 2);
    EXPECT_EQ(stale.handle.object, fresh);
    EXPECT_TRUE(HandleResolves(stale.handle.handle));
    // A strong handle would keep the wrapper alive past the record, which lives on this stack and
    // whose address the wrapper holds.
    ReleaseAndClearScriptingGCHandle(stale.handle);
}

TEST_F(ScriptingWrapperTest, ScriptableObjectsFromTypeGetANativeSideThroughTheScriptComponent)
{
    EXPECT_EQ(CreateScriptableObjectFromType(nullptr, true), nullptr);
    ScriptingObjectPtr instance = CreateScriptableObjectFromType(ScriptingClassGetSystemType(classes.settings), true);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(ScriptingObjectGetClass(instance), classes.settings);
    auto* behaviour = static_cast<ScriptBehaviourDouble*>(ScriptingObjectGetCachedPointer(instance));
    ASSERT_NE(behaviour, nullptr);
    EXPECT_TRUE(behaviour->Is(TYPEOF(MonoBehaviour)));
    EXPECT_LT(behaviour->GetInstanceID(), 0);
    EXPECT_EQ(behaviour->scriptClass, classes.settings);
    EXPECT_EQ(behaviour->resets, 1);
    EXPECT_EQ(behaviour->awakeModes, (std::vector<int>{kInstantiateOrCreateFromCodeAwakeFromLoad}));
    // Here the script component is given only the class; in the test for objects made with new,
    // the existing instance is handed over with it.
    EXPECT_EQ(ScriptCalls().calls, (std::vector<std::string>{"SetScriptClass Settings"}));

    // Without reset and awake.
    ScriptingObjectPtr plain = CreateScriptableObjectFromType(ScriptingClassGetSystemType(classes.settings), false);
    // The flag leaves out reset and awake only; the native side is still made and bound.
    auto* quiet = static_cast<ScriptBehaviourDouble*>(ScriptingObjectGetCachedPointer(plain));
    ASSERT_NE(quiet, nullptr);
    EXPECT_EQ(quiet->resets, 0);
    EXPECT_TRUE(quiet->awakeModes.empty());
}

TEST_F(ScriptingWrapperTest, ScriptableObjectMadeWithNewWarnsAndStillGetsItsNativeSide)
{
    MonoLogCapture log;
    ScriptingObjectPtr wrapper = ScriptingObjectNew(classes.settings);
    WarnScriptableObjectCreatedWithNew(wrapper);
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].message, "Game.Settings must be instantiated using the ScriptableObject.CreateInstance method instead of new Settings.");
    EXPECT_EQ(log.entries[0].mode & kLogModeWarning, kLogModeWarning);
    auto* behaviour = static_cast<ScriptBehaviourDouble*>(ScriptingObjectGetCachedPointer(wrapper));
    ASSERT_NE(behaviour, nullptr);
    // The object made with new becomes the wrapper itself; no second instance takes its place.
    EXPECT_EQ(GetCachedScriptingObject(*behaviour), wrapper);
    EXPECT_EQ(behaviour->awakeModes, (std::vector<int>{kInstantiateOrCreateFromCodeAwakeFromLoad}));
    EXPECT_EQ(ScriptCalls().calls, (std::vector<std::string>{"SetScriptClass Settings with instance"}));

    // A wrapper with its native side: nothing more.
    WarnScriptableObjectCreatedWithNew(wrapper);
    EXPECT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(ScriptCalls().calls.size(), 1u);
}

TEST_F(ScriptingWrapperTest, ScriptableObjectWithoutNamespaceIsNamedWithoutADot)
{
    MonoLogCapture log;
    WarnScriptableObjectCreatedWithNew(ScriptingObjectNew(classes.globalSettings));
    // Joining an empty namespace and the class name would give a leading dot, so this case needs a
    // name built without one.
    EXPECT_EQ(log.Count("GlobalSettings must be instantiated using the ScriptableObject.CreateInstance method instead of new GlobalSettings."), 1);
}

namespace
{
    // A weak record on an object made on a thread of its own (no stale pointer on this stack).
    [[gnu::noinline]] void AcquireWeakOnCollectable(ScriptingGCHandle& record, ScriptingClassPtr klass)
    {
        std::thread maker([&] {
            managed::Thread* thread = managed::ThreadAttach(managed::GetRootDomain());
            // The new object goes straight into the call and its thread ends before this function
            // returns, so only the weak record still refers to it.
            AcquireWeakScriptingGCHandle(record, managed::ObjectNew(klass));
            managed::ThreadDetach(thread);
        });
        maker.join();
    }
}

TEST_F(ScriptingWrapperTest, HandleRecordsAnswerTheirObjectByKind)
{
    ScriptingGCHandle none;
    AcquireScriptingGCHandle(none, nullptr, 2);
    // Acquiring for null takes no handle but still stores the kind, so the kind alone does not
    // tell whether a record holds something.
    EXPECT_EQ(none.handle, -1);
    EXPECT_EQ(none.kind, 2);
    EXPECT_EQ(GetScriptingGCHandleTarget(none), nullptr);
    ReleaseAndClearScriptingGCHandle(none);
    ReleaseAndClearScriptingGCHandle(none);  // a cleared record stays cleared
    EXPECT_EQ(none.handle, -1);
    EXPECT_EQ(none.kind, 0);

    ScriptingObjectPtr kept = ScriptingObjectNew(classes.plain);
    ScriptingGCHandle strong;
    // A strong record caches its object next to the handle, and the cached pointer stays valid
    // because the handle keeps the object alive. A weak record has to resolve its handle instead.
    AcquireStrongScriptingGCHandle(strong, kept);
    EXPECT_EQ(strong.object, kept);
    ScriptingGCHandle weakAlive;
    AcquireWeakScriptingGCHandle(weakAlive, kept);
    EXPECT_EQ(weakAlive.object, nullptr);  // only strong records cache their object
    EXPECT_EQ(GetScriptingGCHandleTarget(weakAlive), kept);

    ScriptingGCHandle weak;
    AcquireWeakOnCollectable(weak, classes.plain);
    // Shows that a real handle was taken, so the null target further down comes from the
    // collection and not from an empty record.
    EXPECT_NE(weak.handle, -1);
    CollectWithCleanStack();
    CollectWithCleanStack();
    EXPECT_EQ(GetScriptingGCHandleTarget(weak), nullptr);
    EXPECT_EQ(GetScriptingGCHandleTarget(strong), kept);
    EXPECT_EQ(GetScriptingGCHandleTarget(weakAlive), kept);
    // Handles have to be given back explicitly; a strong one left behind would keep its object
    // alive after the test.
    for (ScriptingGCHandle* record : {&weak, &strong, &weakAlive})
        ReleaseAndClearScriptingGCHandle(*record);
}
