// The managed engine-object members over the real engine calls: binding rules, game-object
// construction, delayed calls and coroutine checks, the transform's composed members and the typed
// queries.
#include <cmath>
#include <cstring>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/QuaternionMatrix.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Export/Tests/ExportCallTest.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Scripting/ClassTables/ScriptingClassTable.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/Transform.h"

namespace ve = VeltoEngine;

namespace object_api_tests
{
    // The Euler conversions and the inverse that the quaternion members ask the engine for
    // (registered by the system calls in the player), done here with the engine's math.
    void FromEulerRad(const void* euler, void* result)
    {
        *static_cast<Quaternionf*>(result) = EulerToQuaternion(*static_cast<const Vector3f*>(euler));
    }
    // Both pointers are untyped storage of the caller, so the managed quaternion must have the
    // same layout as Quaternionf; the casts check nothing.
    void InverseOf(const void* rotation, void* result) { *static_cast<Quaternionf*>(result) = Inverse(*static_cast<const Quaternionf*>(rotation)); }
    // The rotation is normalised before the conversion, so a quaternion whose length has drifted
    // from 1 still gives the angles of its direction.
    void ToEulerRad(const void* rotation, void* result)
    {
        *static_cast<Vector3f*>(result) = QuaternionToEuler(Normalize(*static_cast<const Quaternionf*>(rotation)));
    }

    // Supplies the three quaternion calls that the transform's Euler and rotation members need.
    // Each one is added only when the lookup finds none, so an existing registration is kept and
    // later tests do not register again.
    class ManagedObjectApiTest : public ExportCallTest
    {
    protected:
        void SetUp() override
        {
            ExportCallTest::SetUp();
            if (managed::LookupInternalCall("VeltoEngine.Quaternion::Internal_FromEulerRad_Injected") == nullptr)
                managed::AddInternalCall("VeltoEngine.Quaternion::Internal_FromEulerRad_Injected", reinterpret_cast<const void*>(&FromEulerRad));
            if (managed::LookupInternalCall("VeltoEngine.Quaternion::Internal_ToEulerRad_Injected") == nullptr)
                managed::AddInternalCall("VeltoEngine.Quaternion::Internal_ToEulerRad_Injected", reinterpret_cast<const void*>(&ToEulerRad));
            if (managed::LookupInternalCall("VeltoEngine.Quaternion::Inverse_Injected") == nullptr)
                managed::AddInternalCall("VeltoEngine.Quaternion::Inverse_Injected", reinterpret_cast<const void*>(&InverseOf));
        }
    };

    // Compares each axis on its own with an absolute tolerance of 0.0001; the optional text names
    // the case when a table or loop calls this.
    void ExpectNearVector(const ve::Vector3& value, float x, float y, float z, const char* what = "")
    {
        EXPECT_NEAR(value.x, x, 1e-4f) << what;
        EXPECT_NEAR(value.y, y, 1e-4f) << what;
        EXPECT_NEAR(value.z, z, 1e-4f) << what;
    }

    // Plain globals carry the results because the doubles are installed as bare function addresses
    // and cannot capture anything. Each test sets them to a known value before use.
    int g_LayerCalls = 0;
    int32_t CountingLayer(managed::Object*)
    {
        ++g_LayerCalls;
        return 0;
    }
    // Leaves the result storage untouched, so whatever the caller reads back is the value the
    // managed member put there before the call.
    void WritesNothing(managed::Object*, void*) {}
    // Starts at -1, which no expected call passes, so a recorded 0 proves that the double ran.
    int32_t g_Options = -1;
    void RecordOptions(managed::Object*, managed::String*, managed::Object*, int32_t options) { g_Options = options; }

}
using namespace object_api_tests;

TEST_F(ManagedObjectApiTest, ANullReceiverNeverReachesTheEngineAndAnEmptyResultIsZero)
{
    CallDouble layer("VeltoEngine.GameObject::get_layer", reinterpret_cast<const void*>(&CountingLayer));
    g_LayerCalls = 0;
    // The null check has to come before the engine call: the exception is raised and the counter
    // is still 0.
    EXPECT_EQ("System.NullReferenceException", CatchManaged([] { (void)ve::GameObject_get_layer(nullptr); }).className);
    EXPECT_EQ(0, g_LayerCalls);
    (void)ve::GameObject_get_layer(Wrap<ve::GameObject>(NewGameObject("Counted")));
    // The live receiver raises the counter to 1, which shows that the double really was in the
    // path and that the 0 above was not an accident.
    EXPECT_EQ(1, g_LayerCalls);

    GameObject* moved = NewGameObject("Moved");
    // The engine's real position is made non-zero first, so the zeros read below cannot come from
    // the transform itself.
    ve::Transform_set_position(TransformOf(moved), ve::Vector3{1, 2, 3});
    // Installed only after the position is set; from here on the getter's engine call writes no
    // result.
    CallDouble position("VeltoEngine.Transform::INTERNAL_get_position", reinterpret_cast<const void*>(&WritesNothing));
    ExpectNearVector(ve::Transform_get_position(TransformOf(moved)), 0, 0, 0);
}

TEST_F(ManagedObjectApiTest, GameObjectsAreCreatedBeforeTheirComponentsAreAdded)
{
    // ObjectNew only allocates the managed object. The constructor is called separately, as a
    // script's new would do, and it is what creates the engine object.
    auto* unnamed = static_cast<ve::GameObject*>(managed::ObjectNew(managed::ClassOf<ve::GameObject>()));
    ve::GameObject_ctor(unnamed);
    EXPECT_EQ(NativeText(ve::Object_get_name(unnamed)), "New Game Object");
    EXPECT_EQ(ve::GameObject_get_gameObject(unnamed), unnamed);

    auto* bare = static_cast<ve::GameObject*>(managed::ObjectNew(managed::ClassOf<ve::GameObject>()));
    // The type array is empty but not null: the constructor reads it, finds nothing to add, and
    // leaves the object with its transform alone.
    ve::GameObject_ctor(bare, ManagedText("Bare"), managed::ArrayNew(managed::GetCoreClass("System", "Type"), 0));
    // The leading colons choose the engine's Object, not the managed one in ve; the cast goes
    // through that base before it reaches GameObject.
    GameObject* native = static_cast<GameObject*>(static_cast<::Object*>(bare->m_CachedPtr));
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(native->GetComponentCount(), 1);  // its transform only

    auto* refused = static_cast<ve::GameObject*>(managed::ObjectNew(managed::ClassOf<ve::GameObject>()));
    // The null array raises only when the components are due, after the engine object exists, so a
    // failed constructor still leaves a bound object behind.
    const RaisedException raised = CatchManaged([&] { ve::GameObject_ctor(refused, ManagedText("Refused"), nullptr); });
    EXPECT_EQ(raised.className, "System.NullReferenceException");
    EXPECT_NE(refused->m_CachedPtr, nullptr);  // created before the array was read

    // A component's one-argument SendMessage passes options 0 (a receiver is required).
    {
        // The inner scope limits the double to this one check, so later sends in the test are not
        // recorded.
        CallDouble send("VeltoEngine.Component::SendMessage", reinterpret_cast<const void*>(&RecordOptions));
        g_Options = -1;
        ve::Component_SendMessage(TransformOf(NewGameObject("Silent")), ManagedText("Anything"));
        EXPECT_EQ(0, g_Options);
    }

    // A detached component has no transform.
    MonoBehaviour* detached = AddScript(nullptr, export_fixtures::ReceiverClass());
    // The script was added with no game object, so the lookup has no owner to ask and raises the
    // engine's own exception with its message, not a null reference.
    const RaisedException noTransform = CatchManaged([&] { (void)ve::Component_get_transform(Wrap<ve::Component>(detached)); });
    EXPECT_EQ(noTransform.className, "VeltoEngine.VeltoException");
    EXPECT_EQ(noTransform.message, "The component is not attached to any game object!");

    // The first object of a type is element 0 of the full search; a destroyed template reaches the engine.
    managed::Object* gameObjectType = managed::ClassGetSystemType(managed::ClassOf<ve::GameObject>());
    // Comparing the two searches with each other avoids any assumption about the search order or
    // about which other objects exist.
    EXPECT_EQ(ve::Object_FindObjectOfType(gameObjectType), managed::ArrayGetRef(ve::Object_FindObjectsOfType(gameObjectType), 0));
    GameObject* gone = NewGameObject("Gone");
    // The handle is taken while the object lives. After the destroy it is a non-null managed
    // object with no engine object, which gives a different exception from a null template.
    ve::Object* goneHandle = Wrap<ve::Object>(gone);
    ve::Object_DestroyImmediate(goneHandle);
    EXPECT_EQ(CatchManaged([&] { (void)ve::Object_Instantiate(goneHandle); }).className, "System.NullReferenceException");

    // A scriptable object made with new is bound during its constructor.
    auto* asset = static_cast<ve::ScriptableObject*>(managed::ObjectNew(managed::ClassOf<ve::ScriptableObject>()));
    {
        // The capture is open only around the constructor and collects what it logs; the text is
        // not compared, only the binding afterwards.
        ScriptLogCapture warnings;
        ve::ScriptableObject_ctor(asset);
    }
    EXPECT_NE(asset->m_CachedPtr, nullptr);

    // Checked before the destroy as well, so the equality with null below shows a change of state
    // and not a handle that was dead from the start.
    EXPECT_TRUE(ve::Object_op_Implicit(unnamed));
    ve::Object_DestroyImmediate(unnamed);
    // The managed pointer is still non-null here. The operator compares the engine object behind
    // it, so a destroyed object equals null and its instance id reads 0.
    EXPECT_TRUE(ve::Object_op_Equality(unnamed, nullptr));
    EXPECT_EQ(0, ve::Object_GetInstanceID(unnamed));
}

TEST_F(ManagedObjectApiTest, InvokeRepeatingRefusesTinyRepeatRates)
{
    // One row gives a repeat rate, whether it is refused, and how many calls arrive in eight
    // frames of 0.25 seconds with a first delay of 0.5 seconds.
    struct Case
    {
        float repeatRate;
        bool raises;
        size_t callsAfterTwoSeconds;
    };
    // Exactly 0 is accepted and means a single call, while a tiny positive or a negative rate is
    // refused. A rate of 0.5 fires at 0.5, 1.0, 1.5 and 2.0 seconds, which makes 4 calls.
    const Case cases[] = {{0.0f, false, 1}, {0.000005f, true, 0}, {-1.0f, true, 0}, {0.5f, false, 4}};
    for (const Case& c : cases)
    {
        // The call list is shared by all scripts of the fixture class, so it is emptied before
        // each case is counted.
        export_fixtures::Calls().clear();
        MonoBehaviour* script = AddScript(NewGameObject("Gun"), export_fixtures::ReceiverClass());
        ve::MonoBehaviour* self = Wrap<ve::MonoBehaviour>(script);
        const RaisedException raised = CatchManaged([&] { ve::MonoBehaviour_InvokeRepeating(self, ManagedText("Fire"), 0.5f, c.repeatRate); });
        EXPECT_EQ(c.raises, raised.raised) << c.repeatRate;
        if (c.raises)
            EXPECT_EQ(raised.className, "VeltoEngine.VeltoException") << c.repeatRate;
        // A refused rate must leave nothing scheduled, and an accepted one must be pending before
        // the first frame runs.
        EXPECT_EQ(!c.raises, ve::MonoBehaviour_IsInvoking(self)) << c.repeatRate;
        for (int frame = 0; frame < 8; ++frame)
            RunFrame(0.25);
        EXPECT_EQ(c.callsAfterTwoSeconds, export_fixtures::Calls().size()) << c.repeatRate;
        // Without this the script with the 0.5 rate would go on firing, and its calls would land
        // in the shared list of any case added after it.
        ve::MonoBehaviour_CancelInvoke(self);
    }
}

TEST_F(ManagedObjectApiTest, CoroutineStartsCheckTheirArgumentsBeforeTheEngine)
{
    MonoBehaviour* script = AddScript(NewGameObject("Runner"), export_fixtures::ReceiverClass());
    ve::MonoBehaviour* self = Wrap<ve::MonoBehaviour>(script);
    // The count is compared with this starting value, not with zero, so coroutines alive from
    // elsewhere do not disturb the check.
    const int before = LiveCoroutines();
    // An empty method name is treated like a missing one and raises a null reference, before any
    // coroutine is made.
    EXPECT_EQ(CatchManaged([&] { (void)ve::MonoBehaviour_StartCoroutine(self, ManagedText("")); }).className, "System.NullReferenceException");
    // The cast picks the overload that takes an enumerator object; a bare nullptr would also fit
    // the one that takes a name.
    EXPECT_EQ(CatchManaged([&] { (void)ve::MonoBehaviour_StartCoroutine(self, static_cast<managed::Object*>(nullptr)); }).className,
              "System.NullReferenceException");
    EXPECT_EQ(before, LiveCoroutines());
    // A receiver that is no script behaviour: its transform, seen as one.
    auto* notAScript = reinterpret_cast<ve::MonoBehaviour*>(TransformOf(NewGameObject("Plain")));
    // The cast changes only the C++ type. The object is still a transform at run time, so the call
    // has to look at its real class and refuse it with an argument exception.
    EXPECT_EQ(CatchManaged([&] { (void)ve::MonoBehaviour_StartCoroutine(notAScript, ManagedText("Walk")); }).className, "System.ArgumentException");
}

// A coroutine that yields a custom wait goes on in the frame whose check first answers false.
TEST_F(ManagedObjectApiTest, ACustomWaitEndsOnTheFirstFrameItStopsWaiting)
{
    export_fixtures::Calls().clear();
    MonoBehaviour* script = AddScript(NewGameObject("Waiter"), export_fixtures::WaiterClass());
    // The countdown is the wait's state: it starts at 3, stays at 0 or above while the wait goes
    // on, and stands at -1 once the wait has answered false.
    export_fixtures::SetCountdown(3);
    ASSERT_NE(nullptr, ve::MonoBehaviour_StartCoroutine(Wrap<ve::MonoBehaviour>(script), ManagedText("WaitForCountdown")));
    int frames = 0;
    // The limit of ten frames keeps a wait that never ends from hanging the test; the bound on the
    // frames below then fails instead.
    while (export_fixtures::Calls().empty() && frames < 10)
    {
        // Checked before each frame: if the countdown were already below 0 while no call was
        // recorded, the coroutine would have missed the frame in which its wait ended.
        EXPECT_GE(export_fixtures::Countdown(), 0) << frames;  // still waiting: no false answer yet
        RunFrame();
        ++frames;
    }
    EXPECT_EQ(export_fixtures::Calls(), (std::vector<std::string>{"Waiter.WaitForCountdown"}));
    // A value below -1 would mean that the wait was asked again after it had already answered
    // false.
    EXPECT_EQ(-1, export_fixtures::Countdown());  // the first false answer ended it
    EXPECT_LE(frames, 3);
}

TEST_F(ManagedObjectApiTest, TranslateAndRotateFollowTheirSpace)
{
    ve::Transform* turned = TransformOf(NewGameObject("Turned"));
    ve::Transform_set_eulerAngles(turned, ve::Vector3{0, 90, 0});
    // The expected point is taken from the transform's own right axis, so the test does not fix
    // which way a turn of 90 degrees about y points it.
    const ve::Vector3 right = ve::Transform_get_right(turned);
    // Without a space argument the move follows the transform's own axes. It starts at the origin,
    // so the new position equals the right axis itself.
    ve::Transform_Translate(turned, ve::Vector3{1, 0, 0});
    ExpectNearVector(ve::Transform_get_position(turned), right.x, right.y, right.z, "self");
    // Back to the origin while the turn stays, so the world move is measured from zero and would
    // differ if it still followed the turned axes.
    ve::Transform_set_position(turned, ve::Vector3{0, 0, 0});
    ve::Transform_Translate(turned, ve::Vector3{1, 0, 0}, int32_t(ve::Space::World));
    ExpectNearVector(ve::Transform_get_position(turned), 1, 0, 0, "world");

    // Self and world space agree on an unrotated transform and differ on a tilted one.
    for (float tilt : {0.0f, 30.0f})
    {
        ve::Transform* self = TransformOf(NewGameObject("Self"));
        ve::Transform* world = TransformOf(NewGameObject("World"));
        ve::Transform_set_eulerAngles(self, ve::Vector3{tilt, 0, 0});
        ve::Transform_set_eulerAngles(world, ve::Vector3{tilt, 0, 0});
        // The self turn is applied about the tilted y axis and the world turn about the upright
        // one. At tilt 0 both axes are the same; at 30 degrees the results differ, with a dot
        // product of about 0.93 (the squared cosine of 15 degrees).
        ve::Transform_Rotate(self, ve::Vector3{0, 90, 0});
        ve::Transform_Rotate(world, ve::Vector3{0, 90, 0}, int32_t(ve::Space::World));
        const float dot = ve::Quaternion_Dot(ve::Transform_get_rotation(self), ve::Transform_get_rotation(world));
        // The absolute value is needed because a quaternion and its negative are the same
        // rotation. The comparison expects agreement for tilt 0 and a difference for tilt 30.
        EXPECT_EQ(tilt == 0.0f, std::fabs(dot) > 0.99999f) << tilt;
    }

    ve::Transform* wrapped = TransformOf(NewGameObject("Wrapped"));
    // Angles come back from the stored rotation, not from the numbers passed in, so 370 degrees
    // reads as 10.
    ve::Transform_set_eulerAngles(wrapped, ve::Vector3{0, 370, 0});
    ExpectNearVector(ve::Transform_get_eulerAngles(wrapped), 0, 10, 0);
}

TEST_F(ManagedObjectApiTest, ParentingKeepsTheLocalOrTheWorldPose)
{
    ve::Transform* parent = TransformOf(NewGameObject("Parent"));
    // The parent stands away from the origin so that the two rules give different results. A child
    // at (1, 1, 1) that keeps its world pose gets the local position (-4, 1, 1); one that keeps
    // its local pose moves to (6, 1, 1).
    ve::Transform_set_position(parent, ve::Vector3{5, 0, 0});
    struct Case
    {
        const char* how;
        // A plain function pointer is enough because the lambdas in the table capture nothing;
        // child and parent are passed in.
        void (*parentTo)(ve::Transform*, ve::Transform*);
        bool keepsWorld;
    };
    const Case cases[] = {
        {"SetParent(p, false)", [](ve::Transform* t, ve::Transform* p) { ve::Transform_SetParent(t, p, false); }, false},
        {"SetParent(p)", [](ve::Transform* t, ve::Transform* p) { ve::Transform_SetParent(t, p); }, true},
        {"parent", [](ve::Transform* t, ve::Transform* p) { ve::Transform_set_parent(t, p); }, true},
    };
    for (const Case& c : cases)
    {
        // Each case needs its own child, since a child that already has this parent would not show
        // what attaching does to its pose.
        ve::Transform* child = TransformOf(NewGameObject("Child"));
        ve::Transform_set_position(child, ve::Vector3{1, 1, 1});
        c.parentTo(child, parent);
        EXPECT_EQ(ve::Transform_get_parent(child), parent) << c.how;
        // Only the pose that the rule keeps is compared: the world position in one case, the local
        // position in the other.
        if (c.keepsWorld)
            ExpectNearVector(ve::Transform_get_position(child), 1, 1, 1, c.how);
        else
            ExpectNearVector(ve::Transform_get_localPosition(child), 1, 1, 1, c.how);
    }

    // LookAt a destroyed target: nothing happens.
    GameObject* targetObject = NewGameObject("Target");
    ve::Transform* target = TransformOf(targetObject);
    ve::Transform* looker = TransformOf(NewGameObject("Looker"));
    const ve::Quaternion before = ve::Transform_get_rotation(looker);
    // Destroying the game object takes its transform with it, so target is now a non-null handle
    // with no engine object behind it.
    ve::Object_DestroyImmediate(Wrap<ve::Object>(targetObject));
    EXPECT_FALSE(CatchManaged([&] { ve::Transform_LookAt(looker, target); }).raised);
    // Exact equality is right here, because a rotation that was not written must read back bit for
    // bit.
    EXPECT_EQ(before.w, ve::Transform_get_rotation(looker).w);
}

TEST_F(ManagedObjectApiTest, TheChildWalkIsLiveAndRestartsOnReset)
{
    GameObject* parent = NewGameObject("Parent");
    ve::TransformChildEnumerator* empty = ve::Transform_GetEnumerator(TransformOf(NewGameObject("Lonely")));
    // The walk starts before the first child, so on a transform without children the very first
    // step already answers false.
    EXPECT_FALSE(ve::TransformChildEnumerator_MoveNext(empty));
    GameObject* first = NewChild("First", parent);
    NewChild("Second", parent);
    ve::TransformChildEnumerator* walk = ve::Transform_GetEnumerator(TransformOf(parent));
    ASSERT_TRUE(ve::TransformChildEnumerator_MoveNext(walk));
    ASSERT_TRUE(ve::TransformChildEnumerator_MoveNext(walk));
    // After two steps the walk stands on the second child. Without the reset the next step would
    // run off the end; with it the step lands on the first child again.
    ve::TransformChildEnumerator_Reset(walk);
    ASSERT_TRUE(ve::TransformChildEnumerator_MoveNext(walk));
    EXPECT_EQ(ve::TransformChildEnumerator_get_Current(walk), TransformOf(first));
    // The index equals the child count, the smallest one out of range: with two children the valid
    // indices are 0 and 1, and 2 is asked for.
    const RaisedException outside = CatchManaged([&] { (void)ve::Transform_GetChild(TransformOf(parent), ve::Transform_get_childCount(TransformOf(parent))); });
    EXPECT_EQ(outside.message, "Transform child out of bounds");
}

TEST_F(ManagedObjectApiTest, TypedQueriesConvertByTheirRule)
{
    GameObject* root = NewGameObject("Root");
    ve::GameObject* rootHandle = Wrap<ve::GameObject>(root);
    // No such component: null, not a dead handle.
    EXPECT_EQ(nullptr, ve::GameObject_GetComponent<ve::Behaviour>(rootHandle));
    // Handles are compared by address, so a query has to give back the same managed object that
    // Wrap gives for the engine component.
    EXPECT_EQ(ve::GameObject_GetComponent<ve::Transform>(rootHandle), TransformOf(root));
    EXPECT_EQ(ve::Component_GetComponent<ve::Transform>(TransformOf(root)), TransformOf(root));

    GameObject* hidden = NewChild("Hidden", root);
    MonoBehaviour* script = AddScript(hidden, export_fixtures::ReceiverClass());
    // Switching the child off keeps its script attached but hides it from the default search;
    // passing true below brings inactive objects back in.
    ve::GameObject_SetActive(Wrap<ve::GameObject>(hidden), false);
    EXPECT_EQ(nullptr, ve::GameObject_GetComponentInChildren<ve::MonoBehaviour>(rootHandle));
    EXPECT_EQ(ve::GameObject_GetComponentInChildren<ve::MonoBehaviour>(rootHandle, true), Wrap<ve::MonoBehaviour>(script));

    // A list gatherer: a filled list is emptied when nothing matches; found ones fill it exactly,
    // the list grown when too small and the slots past the count cleared.
    managed::Class* definition = managed::GetCoreClass("System.Collections.Generic", "List`1");
    managed::Class* elementClass = managed::ClassOf<ve::Component>();
    // The list class is built at run time from the open generic definition and one element class,
    // passed as an array of length 1.
    managed::Object* list = managed::ObjectNew(managed::ClassInflate(definition, &elementClass, 1));
    // The view works on the list object itself, so the count read after a query shows what the
    // query did to it.
    managed::ListOf<managed::Object*> view(list);
    for (int i = 0; i < 5; ++i)
        view.Add(TransformOf(root));
    // The list starts with five transforms and the query matches nothing, so anything left over
    // from before would show in the count or in the slots.
    ve::GameObject_GetComponents<ve::Behaviour>(rootHandle, list);
    EXPECT_EQ(0, view.Count());
    // Reads the backing array past the count. A slot that still held its old reference would keep
    // that object reachable for the garbage collector.
    EXPECT_EQ(nullptr, managed::ArrayGetRef(static_cast<managed::ListObject*>(list)->m_Items, 0));

    GameObject* leaf = NewChild("Leaf", hidden);
    // A new list with no elements, so the query has to grow the backing array to hold its three
    // results.
    managed::Object* small = managed::ObjectNew(managed::ClassInflate(definition, &elementClass, 1));
    // The list holds Component while the query asks for Transform: a list of a base class can take
    // the results. True is passed because the walk goes through the inactive child.
    ve::GameObject_GetComponentsInParent<ve::Transform>(Wrap<ve::GameObject>(leaf), true, small);
    managed::ListOf<managed::Object*> parents(small);
    ASSERT_EQ(3, parents.Count());  // the leaf, the hidden child and the root: the parents are walked
    EXPECT_EQ(parents[0], TransformOf(leaf));
    EXPECT_EQ(parents[2], TransformOf(root));

    // The one behaviour added in this test sits on the inactive child and does not count. With no
    // match the array form returns an empty array of the asked class, and the single form returns
    // null.
    managed::Array* none = ve::Object_FindObjectsOfType<ve::Behaviour>();
    ASSERT_NE(nullptr, none);
    EXPECT_EQ(0u, managed::ArrayGetLength(none));
    EXPECT_EQ(managed::ClassOf<ve::Behaviour>(), managed::ArrayGetElementClass(none));
    EXPECT_EQ(nullptr, ve::Object_FindObjectOfType<ve::Behaviour>());

    // The as-cast: a component of another class gives null.
    EXPECT_EQ(nullptr, ve::CastAs<ve::Behaviour>(TransformOf(root)));
    // The strict cast raises for the same object for which the as-cast quietly gives null.
    EXPECT_EQ(CatchManaged([&] { (void)ve::CastStrict<ve::Behaviour>(TransformOf(root)); }).className, "System.InvalidCastException");
    // A null template is refused as an argument, unlike a destroyed one, which raises a null
    // reference. The cast is needed to name the overload.
    EXPECT_EQ(CatchManaged([] { (void)ve::Object_Instantiate(static_cast<ve::Object*>(nullptr)); }).className, "System.ArgumentException");
}

// The core table over the real core module: every member of the engine-object, coroutine and wait
// classes is found, FailedToLoadScriptObject included.
TEST_F(ManagedObjectApiTest, TheCoreTableFindsEveryMemberOfTheObjectClasses)
{
    const char* const classes[] = {"Object",    "Component",        "Behaviour",     "MonoBehaviour",         "ScriptableObject",
                                   "GameObject", "Transform",        "Coroutine",     "AsyncOperation",        "YieldInstruction",
                                   "WaitForSeconds", "WaitForFixedUpdate", "WaitForEndOfFrame", "CustomYieldInstruction", "SetupCoroutine",
                                   "FailedToLoadScriptObject", "NoAllocHelpers"};
    const ScriptingClassTableDescription& description = GetScriptingClassTableDescription(kScriptingTableCore);
    // The table is read as a plain array of pointers that runs parallel to the description: slot i
    // belongs to member i.
    const auto* slots = static_cast<const void* const*>(GetScriptingClassTable(kScriptingTableCore));
    ASSERT_NE(nullptr, slots);
    int checked = 0;
    for (size_t i = 0; i < description.count; ++i)
    {
        const ScriptingClassTableMember& member = description.members[i];
        // The namespace is compared first because a short name such as Object also exists in other
        // namespaces.
        if (std::strcmp(member.nameSpace, "VeltoEngine") != 0)
            continue;
        for (const char* name : classes)
            if (std::strcmp(member.className, name) == 0)
            {
                ++checked;
                // A member without a method name stands for the class itself, so the message
                // prints a marker instead of passing a null string on.
                EXPECT_NE(nullptr, slots[i]) << member.className << "::" << (member.methodName != nullptr ? member.methodName : "(class)");
            }
    }
    // Without this lower bound the test would pass with nothing checked if none of the names
    // matched the table.
    EXPECT_GT(checked, 10);
}
