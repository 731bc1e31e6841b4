// The engine objects' own managed code: the null rule, binding failures, custom waits, the
// operation's completion callback and the coroutine entries, with stand-ins for the engine calls.
#include <gtest/gtest.h>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/CoreModuleSystemClasses.h"
#include "ManagedApi/CoreModule/JsonUtility.h"
#include "ManagedApi/CoreModule/Tests/CoreModuleTestSupport.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

using namespace VeltoEngine;
using coremoduletests::RaisedBy;

namespace engine_object_tests
{
    // The clock that waits read through the replaced internal call. A test moves time by assigning
    // to it, so nothing here really sleeps.
    float g_Realtime = 0.0f;
    float Realtime() { return g_Realtime; }
    // Counts how often the instance id offset is asked for, which lets a test see whether the
    // answer was cached.
    int g_OffsetQueries = 0;
    // Must match the position of instanceID in NativeStandIn: one 4-byte field comes before it, so
    // the offset is 4.
    int32_t g_InstanceIDOffset = 4;
    int32_t OffsetOfInstanceID()
    {
        ++g_OffsetQueries;
        return g_InstanceIDOffset;
    }

    // A script's wait: keeps waiting while its counter is above zero, counting down at each check.
    class CountdownWait : public CustomYieldInstruction
    {
    public:
        // How many more checks answer "keep waiting".
        int32_t remaining;
    };
    // The test happens before the decrement: from 2 the answers are true, true, false, and the
    // counter ends at -1.
    bool CountdownKeepWaiting(CountdownWait* self) { return self->remaining-- > 0; }

    // Counts callback runs; a test resets it before use because it is shared by the process.
    int g_Completions = 0;
    void CountCompletion(managed::Object*) { ++g_Completions; }

    // An attribute class that no fixture class carries, for the lookup that must find nothing.
    class Marker : public managed::Object
    {
    };

    // Builds the managed classes for the tests. They exist under the names given here, and Fixture
    // finds them by those names.
    void DeclareFixtures(managed::Image* image)
    {
        using namespace managed;
        // The managed parent is given explicitly; without it the class could not be stepped as a
        // CustomYieldInstruction.
        auto wait = DeclareClass<CountdownWait>(image, "ObjectFixtures", "CountdownWait", ClassOf<CustomYieldInstruction>());
        wait.Field("remaining", &CountdownWait::remaining);
        // Declared virtual so that it overrides the base getter, which is how
        // CustomYieldInstruction_MoveNext reaches the countdown.
        wait.InstanceMethod<&CountdownKeepWaiting>("get_keepWaiting", kMethodPublic | kMethodVirtual);
        // Handler has no C++ type of its own. It exists to own the static Count method that a
        // delegate can point to.
        auto handler = DeclareDerivedClass(image, "ObjectFixtures", "Handler", GetCoreClass("System", "Object"));
        handler.Method<&CountCompletion>("Count");
        DeclareClass<Marker>(image, "ObjectFixtures", "Marker", GetCoreClass("System", "Attribute"));
    }

    class EngineObjectTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // SetUp runs before each test, while the image contents are registered once per
            // process.
            static bool s_Declared = false;
            if (!s_Declared)
            {
                s_Declared = true;
                managed::RegisterImageContents("ObjectFixtures.dll", &DeclareFixtures);
            }
            // Internal calls are keyed by full managed name without a parameter list. Repeating
            // the registration before each test is harmless because it stores the same functions.
            managed::AddInternalCall("VeltoEngine.Time::get_realtimeSinceStartup", reinterpret_cast<const void*>(&Realtime));
            managed::AddInternalCall("VeltoEngine.Object::GetOffsetOfInstanceIDInCPlusPlusObject", reinterpret_cast<const void*>(&OffsetOfInstanceID));
        }
        static managed::Class* Fixture(const char* name)
        {
            return managed::ClassFromName(managed::ImageFromName("ObjectFixtures.dll"), "ObjectFixtures", name);
        }
    };

    // A native object stand-in: the instance id sits at the offset the engine reports.
    struct NativeStandIn
    {
        // Occupies the first four bytes, so that instanceID does not sit at offset 0 and a read
        // that ignores the offset yields 0 instead of the id.
        int32_t padding = 0;
        int32_t instanceID = 0;
    };
}
using namespace engine_object_tests;

TEST_F(EngineObjectTest, AMissingBindingNamesTheFullCallEveryTime)
{
    // Static, so the lambda below can use it without a capture and both attempts go through the
    // same slot.
    static managed::InternalCallSlot slot{"VeltoEngine.Behaviour::get_nothingHere()"};
    // The second attempt shows that the failed lookup leaves nothing behind that would change the
    // error or turn it into a call through null.
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_EQ("System.MissingMethodException: VeltoEngine.Behaviour::get_nothingHere()",
                  RaisedBy([] { (void)managed::CallInternal<int32_t()>(slot); }));
    // A failed lookup must leave the slot unresolved.
    EXPECT_EQ(nullptr, slot.function.load());
}

// Covers the null rule: a handle counts as null once its native pointer is null, even though the
// managed object is still there. Equality, the bool conversion, Equals and the instance id all
// have to agree on it.
TEST_F(EngineObjectTest, DestroyedHandlesEqualNullAndTestFalse)
{
    NativeStandIn native;
    native.instanceID = 42;
    auto* first = static_cast<Object*>(managed::ObjectNew(managed::ClassOf<Object>()));
    auto* second = static_cast<Object*>(managed::ObjectNew(managed::ClassOf<Object>()));
    // Both handles share one native object, so any difference found between them comes from the
    // handles.
    first->m_CachedPtr = second->m_CachedPtr = &native;
    EXPECT_FALSE(Object_op_Equality(first, second));  // two handles of one native object
    EXPECT_TRUE(Object_op_Equality(first, first));
    EXPECT_TRUE(Object_op_Implicit(first));
    // The offset is kept for the whole process, and an earlier test may already have fetched it.
    // The test can therefore expect at most one query for the two reads, not exactly one.
    const int queriesBefore = g_OffsetQueries;
    EXPECT_EQ(42, Object_GetInstanceID(first));
    EXPECT_EQ(42, Object_GetInstanceID(second));
    EXPECT_LE(g_OffsetQueries - queriesBefore, 1);  // once per process, if not asked already

    first->m_CachedPtr = nullptr;  // the engine destroyed it
    // The destroyed handle is tried on either side of the comparison, because the null rule must
    // hold for both operands.
    EXPECT_TRUE(Object_op_Equality(first, nullptr));
    EXPECT_TRUE(Object_op_Equality(nullptr, first));
    EXPECT_FALSE(Object_op_Inequality(first, nullptr));
    EXPECT_FALSE(Object_op_Implicit(first));
    EXPECT_TRUE(Object_Equals(first, first));
    EXPECT_TRUE(Object_Equals(first, nullptr));
    // An object that is not an engine object at all compares unequal and does not raise.
    EXPECT_FALSE(Object_Equals(second, managed::StringNew("x")));
    // With no native object to read from, the id is 0 and the offset is not applied to a null
    // pointer.
    EXPECT_EQ(0, Object_GetInstanceID(first));
    EXPECT_FALSE(Object_op_Implicit(nullptr));
    const int queriesAfter = g_OffsetQueries;
    (void)Object_GetInstanceID(second);
    // By now the offset is known, so a further read must not ask the engine again.
    EXPECT_EQ(queriesAfter, g_OffsetQueries);
}

TEST_F(EngineObjectTest, CustomWaitsEndWhenKeepWaitingTurnsFalse)
{
    auto* wait = static_cast<CountdownWait*>(managed::ObjectNew(Fixture("CountdownWait")));
    // Two checks answer true and use up the counter; the third answers false.
    wait->remaining = 2;
    EXPECT_TRUE(CustomYieldInstruction_MoveNext(wait));
    EXPECT_TRUE(CustomYieldInstruction_MoveNext(wait));
    EXPECT_FALSE(CustomYieldInstruction_MoveNext(wait));
    // A custom wait yields nothing to its caller, so Current is null.
    EXPECT_EQ(nullptr, CustomYieldInstruction_get_Current(wait));
    // Through the enumerator interface, as the coroutine machinery steps it.
    wait->remaining = 0;
    managed::Method* moveNext = managed::ClassGetMethodFromName(managed::GetCoreClass("System.Collections", "IEnumerator"), "MoveNext", 0);
    managed::Object* exception = nullptr;
    // The interface method has no body of its own. It is first resolved to the wait's
    // implementation and then invoked with the wait as instance.
    managed::Object* result = managed::RuntimeInvoke(managed::ObjectGetVirtualMethod(wait, moveNext), wait, nullptr, &exception);
    ASSERT_EQ(nullptr, exception);
    EXPECT_FALSE(*static_cast<bool*>(managed::ObjectUnbox(result)));

    // A wait of 0.5 s begun at 10 has to last until 10.5, while zero and negative times are over
    // at the first check.
    struct Case
    {
        float time;
        bool waitsAtFirstCheck;
    };
    for (const Case& c : {Case{0.0f, false}, Case{-1.0f, false}, Case{0.5f, true}})
    {
        // Set before the wait exists, so whichever call reads the clock first sees 10.
        g_Realtime = 10.0f;
        WaitForSecondsRealtime* realtime = NewWaitForSecondsRealtime(c.time);
        EXPECT_EQ(c.waitsAtFirstCheck, CustomYieldInstruction_MoveNext(realtime)) << c.time;
        g_Realtime = 10.5f;
        // At exactly 10.5 the half-second wait is over: reaching the end time is enough, it need
        // not be passed.
        EXPECT_FALSE(CustomYieldInstruction_MoveNext(realtime)) << c.time;
    }
}

TEST_F(EngineObjectTest, AnOperationRunsItsCompletionCallbackOnce)
{
    auto* operation = static_cast<AsyncOperation*>(managed::ObjectNew(managed::ClassOf<AsyncOperation>()));
    // Operations and coroutines both derive from YieldInstruction.
    EXPECT_TRUE(managed::ObjectIsInstanceOf(operation, managed::ClassOf<YieldInstruction>()));
    EXPECT_TRUE(managed::ClassIsSubclassOf(managed::ClassOf<Coroutine>(), managed::ClassOf<YieldInstruction>()));
    managed::Class* argument = managed::ClassOf<AsyncOperation>();
    // The open generic Action`1 has to be closed over AsyncOperation before a delegate of that
    // type can be created.
    managed::Class* action = managed::ClassInflate(managed::GetCoreClass("System", "Action`1"), &argument, 1);
    managed::Method* count = managed::ClassGetMethodFromName(Fixture("Handler"), "Count", 1);
    ASSERT_NE(nullptr, action);
    ASSERT_NE(nullptr, count);
    // Count is static, so the delegate has no target object.
    operation->m_completeCallback = managed::DelegateNew(action, nullptr, count);
    g_Completions = 0;
    AsyncOperation_InvokeCompletionEvent(operation);
    // The second call finds the callback field already emptied and does nothing, which keeps the
    // count at 1.
    AsyncOperation_InvokeCompletionEvent(operation);
    EXPECT_EQ(1, g_Completions);
    EXPECT_EQ(nullptr, operation->m_completeCallback);
}

TEST_F(EngineObjectTest, ConversionsAndHelpersHandleNullAndWrongClasses)
{
    EXPECT_EQ(0, NoAllocHelpers_SafeLength(nullptr));
    EXPECT_EQ(3, NoAllocHelpers_SafeLength(managed::ArrayNew(managed::GetCoreClass("System", "Int32"), 3)));
    // A strict cast lets null through; it raises only for an object of the wrong class.
    EXPECT_EQ(nullptr, CastStrict<GameObject>(nullptr));
    managed::Object* wait = managed::ObjectNew(Fixture("CountdownWait"));
    EXPECT_EQ("System.InvalidCastException: Unable to cast object of type 'ObjectFixtures.CountdownWait' to type 'VeltoEngine.GameObject'.",
              RaisedBy([&] { (void)CastStrict<GameObject>(wait); }));
    // The as-cast answers null for the same object that made the strict cast raise.
    EXPECT_EQ(nullptr, CastAs<GameObject>(wait));
    // A class without the attribute: no attribute.
    EXPECT_EQ(nullptr, AttributeHelperEngine_FindAttributeOfType<Marker>(managed::ClassGetSystemType(Fixture("CountdownWait"))));
    EXPECT_EQ("System.ArgumentException: The object you want to instantiate is null.", RaisedBy([] { (void)Object_Instantiate(nullptr); }));
    // A ScriptableObject has no place in a scene, so the overload with position and rotation
    // refuses it.
    auto* asset = static_cast<Object*>(managed::ObjectNew(managed::ClassOf<ScriptableObject>()));
    EXPECT_EQ("System.ArgumentException: Cannot instantiate a ScriptableObject with a position and rotation",
              RaisedBy([&] { (void)Object_Instantiate(asset, Vector3{}, Quaternion{0, 0, 0, 1}); }));
}

TEST_F(EngineObjectTest, TheCoroutineEntriesCheckTheirArguments)
{
    managed::Class* setup = managed::ClassFromName(managed::ImageFromName("VeltoEngine.CoreModule.dll"), "VeltoEngine", "SetupCoroutine");
    managed::Method* moveNext = managed::ClassGetMethodFromName(setup, "InvokeMoveNext", 2);
    auto* wait = static_cast<CountdownWait*>(managed::ObjectNew(Fixture("CountdownWait")));
    // One step is available. If the refused call below had already advanced the wait, the valid
    // call after it would answer false, so this value also proves that the address is checked
    // before stepping.
    wait->remaining = 1;
    void* zero = nullptr;
    // The second parameter is an IntPtr passed by address. Here the IntPtr itself holds zero,
    // which is the case that must be refused.
    void* args[] = {wait, &zero};
    managed::Object* exception = nullptr;
    (void)managed::RuntimeInvoke(moveNext, nullptr, args, &exception);
    ASSERT_NE(nullptr, exception);
    EXPECT_STREQ("ArgumentException", managed::ClassGetName(managed::ObjectGetClass(exception)));
    bool more = false;
    void* address = &more;
    // This time the IntPtr holds the address of more, and the entry writes the result of MoveNext
    // there.
    void* stepArgs[] = {wait, &address};
    exception = nullptr;
    (void)managed::RuntimeInvoke(moveNext, nullptr, stepArgs, &exception);
    EXPECT_EQ(nullptr, exception);
    EXPECT_TRUE(more);
}

namespace engine_object_tests
{
    // What the doubles hand back; each part of the test sets it before calling.
    managed::Object* g_Answer = nullptr;
    // The doubles take the calls' own parameter types.
    managed::Object* AnswerByPath(managed::String* const*, managed::Object*) { return g_Answer; }
    managed::Object* AnswerByType(managed::Object*, managed::Object*) { return g_Answer; }
}

// Typed members convert the untyped answer: a strict cast raises on another class, AddComponent<T>'s
// as-cast gives null.
TEST_F(EngineObjectTest, TypedMembersConvertTheUntypedAnswer)
{
    // The names are kept in one array so that the cleanup loop removes exactly the doubles
    // registered here.
    const char* const calls[] = {"VeltoEngine.JsonUtility::FromJson", "VeltoEngine.Resources::Load", "VeltoEngine.GameObject::Internal_AddComponentWithType"};
    managed::AddInternalCall(calls[0], reinterpret_cast<const void*>(&AnswerByPath));
    managed::AddInternalCall(calls[1], reinterpret_cast<const void*>(&AnswerByPath));
    managed::AddInternalCall(calls[2], reinterpret_cast<const void*>(&AnswerByType));
    auto* gameObject = static_cast<GameObject*>(managed::ObjectNew(managed::ClassOf<GameObject>()));
    g_Answer = managed::ObjectNew(managed::ClassOf<Transform>());  // an engine object of another class
    // The first 27 characters are the length of "System.InvalidCastException", which leaves the
    // message out of the comparison.
    EXPECT_EQ("System.InvalidCastException", RaisedBy([] { (void)Resources_Load<GameObject>(managed::StringNew("path")); }).substr(0, 27));
    // The same wrong answer gives null here, because AddComponent converts with the as-cast.
    EXPECT_EQ(nullptr, GameObject_AddComponent<Behaviour>(gameObject));
    EXPECT_EQ("System.InvalidCastException", RaisedBy([] { (void)JsonUtility_FromJson<GameObject>(managed::StringNew("{}")); }).substr(0, 27));
    // An answer of the right class must come back as the same object, not as a copy.
    g_Answer = gameObject;
    EXPECT_EQ(gameObject, Resources_Load<GameObject>(managed::StringNew("path")));
    EXPECT_EQ(gameObject, JsonUtility_FromJson<GameObject>(managed::StringNew("{}")));
    g_Answer = nullptr;
    // Null is a valid answer, for instance when nothing was found, and passes the strict cast.
    EXPECT_EQ(nullptr, Resources_Load<GameObject>(managed::StringNew("path")));
    // The registrations are process-wide, so null is registered over the doubles to keep later
    // tests from receiving g_Answer.
    for (const char* call : calls)
        managed::AddInternalCall(call, nullptr);
}
