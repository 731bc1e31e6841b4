// The motion, physics and lifetime tools as script components, on frames with set deltas and the
// engine's clocks replaced by the test's.
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "GameScripts/StandardAssets/MotionUtilities.h"
#include "GameScripts/StandardAssets/Tests/StandardAssetsTestSupport.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/CameraApi.h"
#include "ManagedApi/CoreModule/QuaternionMatrix.h"
#include "ManagedApi/PhysicsModule/PhysicsModule.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Objects/GameObject.h"

namespace
{
    namespace ve = VeltoEngine;

    // The engine's game time and real time as the tests set them.
    float g_MotionGameTime = 0.0f;
    // Kept apart from the game clock so that a test can let real time run on while game time
    // stands still. Both are globals and carry over from test to test unless SetUp zeroes them.
    float g_MotionRealTime = 0.0f;
    float MotionGameTime() { return g_MotionGameTime; }
    float MotionRealTime() { return g_MotionRealTime; }
    // The destructions asked of the engine (the test world has no destroy rules): object and delay.
    struct MotionDestroyRequest
    {
        // Only recorded, nothing is destroyed, so a test can still compare this pointer and look
        // at the object afterwards.
        managed::Object* object;
        float delay;
    };
    std::vector<MotionDestroyRequest> g_MotionDestroyed;
    void MotionDestroy(managed::Object* object, float delay) { g_MotionDestroyed.push_back({object, delay}); }
    // Paired by index with kMotionStandIns: a name added or moved here needs the same change
    // there.
    const char* const kMotionCalls[] = {"VeltoEngine.Time::get_time", "VeltoEngine.Time::get_realtimeSinceStartup", "VeltoEngine.Object::Destroy"};
    const void* const kMotionStandIns[] = {reinterpret_cast<const void*>(&MotionGameTime), reinterpret_cast<const void*>(&MotionRealTime),
                                           reinterpret_cast<const void*>(&MotionDestroy)};
    static_assert(std::size(kMotionCalls) == std::size(kMotionStandIns));

    // The tolerance holds for each axis by itself, not for the distance between the points.
    void MotionExpectNear(ve::Vector3 expected, ve::Vector3 actual, float tolerance = 1e-3f)
    {
        EXPECT_NEAR(expected.x, actual.x, tolerance);
        EXPECT_NEAR(expected.y, actual.y, tolerance);
        EXPECT_NEAR(expected.z, actual.z, tolerance);
    }

    // Puts the test's clocks and the destroy recorder in place of the engine's calls for one test
    // and puts the earlier functions back after it. Scripts are added to an object, usually an
    // inactive one, set up by their fields, woken, and then run frame by frame through Advance.
    class MotionUtilitiesTest : public StandardAssetsTest
    {
    protected:
        void SetUp() override
        {
            // The base is set up first here and torn down last, so the calls are swapped only
            // while its world exists.
            StandardAssetsTest::SetUp();
            g_MotionGameTime = g_MotionRealTime = 0.0f;
            g_MotionDestroyed.clear();
            for (size_t i = 0; i < std::size(kMotionCalls); ++i)
            {
                // Looked up before the next line overwrites the entry. A null result is stored as
                // well, which keeps the indices in step with kMotionCalls.
                m_SavedMotion.push_back(managed::LookupInternalCall(kMotionCalls[i]));
                managed::AddInternalCall(kMotionCalls[i], kMotionStandIns[i]);
            }
        }
        void TearDown() override
        {
            // Index i here is the same call as in SetUp. A null means that nothing was registered
            // before, so there is nothing to put back.
            for (size_t i = 0; i < m_SavedMotion.size(); ++i)
                if (m_SavedMotion[i] != nullptr)
                    managed::AddInternalCall(kMotionCalls[i], m_SavedMotion[i]);
            g_MotionDestroyed.clear();
            StandardAssetsTest::TearDown();
        }
        // One frame of the delta: the game clock moves by it, the real clock by realStep.
        void Advance(float delta, float realStep)
        {
            // Both clocks move before the step, so scripts running in this frame already read the
            // new time.
            g_MotionGameTime += delta;
            g_MotionRealTime += realStep;
            Step(delta);
        }
        // T must be the native type of the script class named by className: the static_cast does
        // not check it. On an inactive object the fields can still be set before the script wakes.
        template <class T>
        T* AddMotion(const char* className, GameObject* object)
        {
            managed::Class* klass = managed::ClassFromName(managed::ImageFromName("Assembly-CSharp.dll"), "", className);
            // An EXPECT, since gtest's ASSERT macros return without a value and cannot stand in a
            // function that returns one.
            EXPECT_NE(nullptr, klass) << className;
            return static_cast<T*>(AddScript(object, klass)->GetInstance());
        }
        static ve::Transform* TransformOf(ve::Component* component) { return ve::Component_get_transform(component); }
        static ve::Transform* NewChild(ve::Transform* parent, const char* name)
        {
            ve::Transform* child = ve::GameObject_get_transform(ve::GameObject_New(Name(name)));
            ve::Transform_SetParent(child, parent);
            return child;
        }

    private:
        // What was registered before SetUp, one entry for each name in kMotionCalls.
        std::vector<const void*> m_SavedMotion;
    };
}

TEST_F(MotionUtilitiesTest, ConstantMoverWithRealTimeMovesWhileTheGameIsStopped)
{
    // Made inactive so that the rate and the clock choice are in place before the script starts.
    GameObject* holder = NewGameObject("Mover", false);
    ConstantMover* mover = AddMotion<ConstantMover>("ConstantMover", holder);
    mover->moveRate->value = {2.0f, 0.0f, 0.0f};
    mover->useRealTime = true;
    // A reading other than zero shows that the mover takes its first mark from the clock: measured
    // from 0, the first step would be 10 s x 2 = 20 units.
    g_MotionRealTime = 10.0f;
    holder->SetActive(true);
    Advance(0.0f, 0.0f);  // start: the real clock's reading is the first mark
    const ve::Vector3 start = ve::Transform_get_position(TransformOf(mover));
    // Time scale 0: the frame delta is 0, the real time runs on by 0.5 a frame.
    Advance(0.0f, 0.5f);
    Advance(0.0f, 0.5f);
    // Two frames of 0.5 s real time at 2 units a second make 2 units.
    MotionExpectNear({start.x + 2.0f, 0.0f, 0.0f}, ve::Transform_get_position(TransformOf(mover)));

    // By the frame delta, the same stop holds it still.
    mover->useRealTime = false;
    // Real time still runs on by 0.5 here, so a mover that kept using it would end at start.x + 3.
    Advance(0.0f, 0.5f);
    MotionExpectNear({start.x + 2.0f, 0.0f, 0.0f}, ve::Transform_get_position(TransformOf(mover)));
}

TEST_F(MotionUtilitiesTest, ConstantMoverTranslatesInWorldSpaceAndSpinsAboutItsOwnAxes)
{
    GameObject* holder = NewGameObject("Mover", false);
    ConstantMover* mover = AddMotion<ConstantMover>("ConstantMover", holder);
    // The quarter turn makes the object's axes differ from the world's. Without it, moving or
    // spinning in the wrong space would go unnoticed.
    const ve::Quaternion turned = ve::Quaternion_Euler(0.0f, 90.0f, 0.0f);
    ve::Transform_set_rotation(TransformOf(mover), turned);
    mover->moveRate->value = {1.0f, 0.0f, 0.0f};
    mover->moveRate->space = ve::Space::World;
    mover->spinRate->value = {90.0f, 0.0f, 0.0f};  // self space, the default
    EXPECT_EQ(ve::Space::Self, mover->spinRate->space);
    holder->SetActive(true);
    // A start frame of zero length, so that all the motion checked below comes from the single 1 s
    // frame after it.
    Advance(0.0f, 0.0f);
    Advance(1.0f, 1.0f);
    // Along world +x although the object faces +x (its own +x is world -z).
    MotionExpectNear({1.0f, 0.0f, 0.0f}, ve::Transform_get_position(TransformOf(mover)));
    // A quarter turn about its own x axis (world -z): its forward turns from +x to world -y.
    const ve::Vector3 expectedForward = ve::Quaternion_op_MultiplyVector(ve::Quaternion_op_Multiply(turned, ve::Quaternion_Euler(90.0f, 0.0f, 0.0f)), {0.0f, 0.0f, 1.0f});
    // The spin stands on the right of the product, which applies it in the turned object's own
    // frame. About the world x axis instead, the forward would stay at +x, since it lies on that
    // axis.
    MotionExpectNear(expectedForward, ve::Transform_get_forward(TransformOf(mover)));
    // The same direction in plain numbers, so the check does not rest on the quaternion functions
    // alone.
    MotionExpectNear({0.0f, -1.0f, 0.0f}, ve::Transform_get_forward(TransformOf(mover)));
}

TEST_F(MotionUtilitiesTest, TransformRestorerDetachesNewChildrenAndRestoresItsPose)
{
    GameObject* holder = NewGameObject("Restored", false);
    TransformRestorer* restorer = AddMotion<TransformRestorer>("TransformRestorer", holder);
    ve::Transform* own = TransformOf(restorer);
    // Set before the object wakes, because this is the pose the snapshot has to hold.
    ve::Transform_set_position(own, {1.0f, 2.0f, 3.0f});
    ve::Transform* kept = NewChild(own, "Kept");
    ve::Transform* hidden = NewChild(own, "Hidden");
    holder->SetActive(true);
    Advance(0.1f, 0.1f);  // start: the snapshot
    // Three entries for two children: the object's own transform is counted too.
    ASSERT_EQ(3u, managed::ArrayGetLengthOrZero(restorer->startChildren));
    // The object was given no rigidbody, so the restorer has none to handle.
    EXPECT_EQ(nullptr, restorer->body);

    ve::Transform* added = NewChild(own, "Trail");
    ve::Transform_set_position(added, {5.0f, 5.0f, 5.0f});
    // Deactivated after start: the search at the reset does not find it, so it stays attached.
    ve::GameObject_SetActive(ve::Component_get_gameObject(hidden), false);
    // Moving and turning the parent carries the new child along: the move alone takes it from (5,
    // 5, 5) to (13, 12, 11), and the turn shifts it again.
    ve::Transform_set_position(own, {9.0f, 9.0f, 9.0f});
    ve::Transform_set_rotation(own, ve::Quaternion_Euler(0.0f, 45.0f, 0.0f));
    // Read only after the parent has moved and turned, so it is the child's world place just
    // before the reset.
    const ve::Vector3 addedPlace = ve::Transform_get_position(added);
    TransformRestorer_ScheduleReset(restorer, 0.25f);
    Advance(0.1f, 0.1f);
    EXPECT_EQ(own, ve::Transform_get_parent(added)) << "not before the delay";
    // With the frame above this makes 0.4 s since the call, past the delay of 0.25 s.
    for (int frame = 0; frame < 3; ++frame)
        Advance(0.1f, 0.1f);
    EXPECT_EQ(nullptr, ve::Transform_get_parent(added));
    MotionExpectNear(addedPlace, ve::Transform_get_position(added));  // it stays where it was in the world
    // It was in the snapshot, so the reset leaves it attached.
    EXPECT_EQ(own, ve::Transform_get_parent(kept));
    EXPECT_EQ(own, ve::Transform_get_parent(hidden));
    MotionExpectNear({1.0f, 2.0f, 3.0f}, ve::Transform_get_position(own));
    // Forward at +z again: the turn of 45 degrees is undone along with the move.
    MotionExpectNear({0.0f, 0.0f, 1.0f}, ve::Transform_get_forward(own));
}

TEST_F(MotionUtilitiesTest, ParticleGroupDestroyerStopsOnTheFirstFrameAtItsLife)
{
    GameObject* holder = NewGameObject("Sparks", false);
    ParticleGroupDestroyer* destroyer = AddMotion<ParticleGroupDestroyer>("ParticleGroupDestroyer", holder);
    EXPECT_EQ(8.0f, destroyer->minLife);
    EXPECT_EQ(10.0f, destroyer->maxLife);
    // With both limits at 8 the life can only be 8 s, whatever is drawn between them.
    destroyer->maxLife = 8.0f;
    holder->SetActive(true);
    const std::string stopped = std::string(StandardAssets::kParticleGroupStoppingText) + "Sparks";
    // Frames of 3 s: 0 (start), 3, 6 go on; 9 is the first at or after 8.
    for (int frame = 0; frame < 3; ++frame)
    {
        // Only the game clock moves in this test, so the life has to be counted in game time.
        Advance(frame == 0 ? 0.0f : 3.0f, 0.0f);
        EXPECT_EQ(0, CountLogged(stopped)) << "at " << g_MotionGameTime;
    }
    Advance(3.0f, 0.0f);
    EXPECT_EQ(1, CountLogged(stopped));
    // No particle systems: the object goes after no further wait.
    Advance(0.1f, 0.0f);
    Advance(0.1f, 0.0f);
    ASSERT_EQ(1u, g_MotionDestroyed.size());
    EXPECT_EQ(ve::Component_get_gameObject(destroyer), g_MotionDestroyed[0].object);
    // The waiting is over before the request is made, so the engine is asked for no delay of its
    // own.
    EXPECT_EQ(0.0f, g_MotionDestroyed[0].delay);
}

TEST_F(MotionUtilitiesTest, KeptAliveParticleGroupIsNeverStopped)
{
    GameObject* holder = NewGameObject("Sparks", false);
    ParticleGroupDestroyer* destroyer = AddMotion<ParticleGroupDestroyer>("ParticleGroupDestroyer", holder);
    destroyer->maxLife = 8.0f;
    holder->SetActive(true);
    Advance(0.0f, 0.0f);
    // Called after the start frame, so it has to take effect on a destroyer that is already
    // running.
    ParticleGroupDestroyer_KeepAlive(destroyer);
    // 5 x 3 s = 15 s, well past the life of 8 s at which the group would otherwise be stopped.
    for (int frame = 0; frame < 5; ++frame)
        Advance(3.0f, 0.0f);
    EXPECT_EQ(0, CountLogged(StandardAssets::kParticleGroupStoppingText));
    EXPECT_TRUE(g_MotionDestroyed.empty());
}

TEST_F(MotionUtilitiesTest, SelfDestructTimerLeavesDetachedChildrenAsRoots)
{
    for (bool detach : {true, false})
    {
        // SetUp runs once for both rounds. Without this the first round's request would still be
        // listed and the second would count two.
        g_MotionDestroyed.clear();
        GameObject* holder = NewGameObject("Timed", false);
        SelfDestructTimer* timer = AddMotion<SelfDestructTimer>("SelfDestructTimer", holder);
        ve::Transform* child = NewChild(TransformOf(timer), "Child");
        EXPECT_EQ(1.0f, timer->timeout);
        timer->detachChildren = detach;
        holder->SetActive(true);  // awake schedules the destruction
        Advance(0.5f, 0.5f);
        EXPECT_TRUE(g_MotionDestroyed.empty()) << detach;
        // 0.5 + 0.6 = 1.1 s, past the timeout of 1 s; the frame before ended short of it.
        Advance(0.6f, 0.6f);
        ASSERT_EQ(1u, g_MotionDestroyed.size()) << detach;
        EXPECT_EQ(ve::Component_get_gameObject(timer), g_MotionDestroyed[0].object);
        // The destruction is only recorded, so the parent still exists here and a child left
        // attached can be seen under it.
        EXPECT_EQ(detach ? nullptr : TransformOf(timer), ve::Transform_get_parent(child)) << "a detached child is a root when its parent goes";
    }
}

namespace
{
    // The dragger's world: the pointer, the main camera, the ray's answer, the bodies' settings and
    // the joint, all answered here (the test world has no physics).
    struct DragWorld
    {
        // pressed is true for the frame of the press alone, held from that frame until the
        // release.
        bool pressed = false, held = false;
        managed::Object* camera = nullptr;
        // The ray hits unless a test says otherwise.
        bool hit = true;
        managed::Object* collider = nullptr;
        // Null stands for a static collider, one without a body.
        managed::Object* attached = nullptr;  // the collider's rigidbody
        // Keyed by body, since the dragged body and the joint's own body go through the same
        // calls. A body without an entry reads as 0.
        std::map<managed::Object*, float> drag, angularDrag;
        std::map<managed::Object*, bool> kinematic;
        std::vector<managed::Object*> added;       // components made by AddComponent, in order
        std::map<managed::Object*, managed::Object*> transforms;  // a made component's transform
        managed::Object* connected = nullptr;
        float spring = 0, damper = 0, maxDistance = 0;
        // Starts away from zero, so the zero anchor checked later can only come from a call that
        // set it.
        ve::Vector3 anchor{1.0f, 1.0f, 1.0f};
        // DragGetTransform passes on to this for components that were not made here.
        const void* realGetTransform = nullptr;
    } g_Drag;
    constexpr int32_t kDragColliderID = 4242;
    // Only its address is used, as a native pointer that is not null.
    int s_DragNative = 0;

    // Makes a managed object with no engine object behind it. The cached pointer is filled so that
    // it does not look destroyed, but nothing may use it as a real engine object.
    managed::Object* DragStandIn(managed::Class* klass)
    {
        managed::Object* object = managed::ObjectNew(klass);
        static_cast<ve::Object*>(object)->m_CachedPtr = &s_DragNative;
        return object;
    }
    bool DragMouseDown(int32_t button) { return button == 0 && g_Drag.pressed; }
    bool DragMouseHeld(int32_t button) { return button == 0 && g_Drag.held; }
    managed::Object* DragMainCamera() { return g_Drag.camera; }
    // Through the pointer straight along +z, from z = -10.
    void DragPointerRay(managed::Object*, const ve::Vector2* position, ve::Ray* ray) { *ray = ve::Ray{{position->x, position->y, -10.0f}, {0.0f, 0.0f, 1.0f}}; }
    // Every ray meets the plane z = 0. A pointer at (3, 4) gives the origin (3, 4, -10), the point
    // (3, 4, 0) and the distance 10; the direction, range and layers passed in are ignored.
    bool DragRaycast(const ve::Vector3* origin, const ve::Vector3*, ve::RaycastHit* hit, float, int32_t, int32_t)
    {
        if (!g_Drag.hit)
            return false;
        *hit = ve::RaycastHit{};
        hit->m_Point = {origin->x, origin->y, 0.0f};
        hit->m_Distance = 10.0f;
        hit->m_ColliderID = kDragColliderID;
        return true;
    }
    managed::Object* DragFindObject(int32_t id) { return id == kDragColliderID ? g_Drag.collider : nullptr; }
    managed::Object* DragAttached(managed::Object*) { return g_Drag.attached; }
    bool DragGetKinematic(managed::Object* body) { return g_Drag.kinematic[body]; }
    void DragSetKinematic(managed::Object* body, bool value) { g_Drag.kinematic[body] = value; }
    float DragGetDrag(managed::Object* body) { return g_Drag.drag[body]; }
    void DragSetDrag(managed::Object* body, float value) { g_Drag.drag[body] = value; }
    float DragGetAngularDrag(managed::Object* body) { return g_Drag.angularDrag[body]; }
    void DragSetAngularDrag(managed::Object* body, float value) { g_Drag.angularDrag[body] = value; }
    // Records the component instead of attaching it to the object, and remembers the object's
    // transform so that DragGetTransform can answer for it.
    managed::Object* DragAddComponent(managed::Object* gameObject, managed::Object* type)
    {
        managed::Object* component = DragStandIn(managed::ClassFromSystemType(type));
        g_Drag.added.push_back(component);
        g_Drag.transforms[component] = ve::GameObject_get_transform(static_cast<ve::GameObject*>(gameObject));
        return component;
    }
    // A made component's transform is its object's; every other component's is the engine's.
    managed::Object* DragGetTransform(managed::Object* component)
    {
        if (auto found = g_Drag.transforms.find(component); found != g_Drag.transforms.end())
            return found->second;
        // The replacement catches this call for all components, the scripts' own included, so the
        // rest must reach the engine's function.
        return reinterpret_cast<managed::Object* (*)(managed::Object*)>(const_cast<void*>(g_Drag.realGetTransform))(component);
    }
    // One slot serves whichever joint asks, which is enough while the dragger makes a single
    // joint.
    managed::Object* DragGetConnected(managed::Object*) { return g_Drag.connected; }
    void DragSetConnected(managed::Object*, managed::Object* body) { g_Drag.connected = body; }
    void DragSetAnchor(managed::Object*, const ve::Vector3* value) { g_Drag.anchor = *value; }
    void DragSetSpring(managed::Object*, float value) { g_Drag.spring = value; }
    void DragSetDamper(managed::Object*, float value) { g_Drag.damper = value; }
    void DragSetMaxDistance(managed::Object*, float value) { g_Drag.maxDistance = value; }

    const char* const kDragCalls[] = {
        "VeltoEngine.Input::GetMouseButtonDown", "VeltoEngine.Input::GetMouseButton", "VeltoEngine.Camera::get_main",
        "VeltoEngine.Camera::ScreenPointToRay_Injected", "VeltoEngine.Physics::INTERNAL_CALL_Internal_Raycast",
        "VeltoEngine.Object::FindObjectFromInstanceID", "VeltoEngine.Collider::get_attachedRigidbody", "VeltoEngine.Rigidbody::get_isKinematic",
        "VeltoEngine.Rigidbody::set_isKinematic", "VeltoEngine.Rigidbody::get_drag", "VeltoEngine.Rigidbody::set_drag",
        "VeltoEngine.Rigidbody::get_angularDrag", "VeltoEngine.Rigidbody::set_angularDrag", "VeltoEngine.GameObject::Internal_AddComponentWithType",
        "VeltoEngine.Component::get_transform", "VeltoEngine.Joint::get_connectedBody", "VeltoEngine.Joint::set_connectedBody",
        "VeltoEngine.Joint::INTERNAL_set_anchor", "VeltoEngine.SpringJoint::set_spring", "VeltoEngine.SpringJoint::set_damper",
        "VeltoEngine.SpringJoint::set_maxDistance",
    };
    const void* const kDragStandIns[] = {
        reinterpret_cast<const void*>(&DragMouseDown),      reinterpret_cast<const void*>(&DragMouseHeld),
        reinterpret_cast<const void*>(&DragMainCamera),     reinterpret_cast<const void*>(&DragPointerRay),
        reinterpret_cast<const void*>(&DragRaycast),        reinterpret_cast<const void*>(&DragFindObject),
        reinterpret_cast<const void*>(&DragAttached),       reinterpret_cast<const void*>(&DragGetKinematic),
        reinterpret_cast<const void*>(&DragSetKinematic),   reinterpret_cast<const void*>(&DragGetDrag),
        reinterpret_cast<const void*>(&DragSetDrag),        reinterpret_cast<const void*>(&DragGetAngularDrag),
        reinterpret_cast<const void*>(&DragSetAngularDrag), reinterpret_cast<const void*>(&DragAddComponent),
        reinterpret_cast<const void*>(&DragGetTransform),   reinterpret_cast<const void*>(&DragGetConnected),
        reinterpret_cast<const void*>(&DragSetConnected),   reinterpret_cast<const void*>(&DragSetAnchor),
        reinterpret_cast<const void*>(&DragSetSpring),      reinterpret_cast<const void*>(&DragSetDamper),
        reinterpret_cast<const void*>(&DragSetMaxDistance),
    };
    static_assert(std::size(kDragCalls) == std::size(kDragStandIns));

    class RigidbodyDraggerTest : public MotionUtilitiesTest
    {
    protected:
        void SetUp() override
        {
            MotionUtilitiesTest::SetUp();
            // Must come before the next line, since a fresh DragWorld would wipe the saved
            // function.
            g_Drag = DragWorld{};
            // Read before the loop replaces the entry. Taken afterwards it would be
            // DragGetTransform itself, which would then call itself without end.
            g_Drag.realGetTransform = managed::LookupInternalCall("VeltoEngine.Component::get_transform");
            for (size_t i = 0; i < std::size(kDragCalls); ++i)
            {
                m_SavedDrag.push_back(managed::LookupInternalCall(kDragCalls[i]));
                managed::AddInternalCall(kDragCalls[i], kDragStandIns[i]);
            }
            g_Drag.camera = DragStandIn(managed::ClassOf<ve::Camera>());
            g_Drag.collider = DragStandIn(managed::ClassOf<ve::Collider>());
        }
        void TearDown() override
        {
            for (size_t i = 0; i < m_SavedDrag.size(); ++i)
                if (m_SavedDrag[i] != nullptr)
                    managed::AddInternalCall(kDragCalls[i], m_SavedDrag[i]);
            // Drops the pointers to this test's managed objects before the base is torn down.
            g_Drag = DragWorld{};
            MotionUtilitiesTest::TearDown();
        }
        // One press, n held frames at the pointer, the release.
        void Drag(ve::Vector3 pointer, int heldFrames)
        {
            InputWorld().mouse = pointer;
            // Both are set, as on a real press frame, where the button is newly down and also
            // held.
            g_Drag.pressed = g_Drag.held = true;
            Advance(1.0f / 30.0f, 1.0f / 30.0f);
            g_Drag.pressed = false;
            for (int frame = 0; frame < heldFrames; ++frame)
                Advance(1.0f / 30.0f, 1.0f / 30.0f);
            // The frame after this lets the dragger see the button up and finish the drag.
            g_Drag.held = false;
            Advance(1.0f / 30.0f, 1.0f / 30.0f);
        }

    private:
        std::vector<const void*> m_SavedDrag;
    };
}

TEST_F(RigidbodyDraggerTest, DraggedBodyDragsMoreUntilReleaseAndTheJointIsReused)
{
    managed::Object* body = DragStandIn(managed::ClassOf<ve::Rigidbody>());
    g_Drag.attached = body;
    // Neither drag equals the dragger's own 10 and 5, so taking them over and giving them back
    // both show.
    g_Drag.drag[body] = 0.5f;
    g_Drag.angularDrag[body] = 0.05f;
    RigidbodyDragger* dragger = AddMotion<RigidbodyDragger>("RigidbodyDragger", NewGameObject("Dragger"));
    Advance(0.0f, 0.0f);

    // The press: the joint object is made (kinematic body, then the joint) and hangs the body.
    InputWorld().mouse = {3.0f, 4.0f, 0.0f};
    g_Drag.pressed = g_Drag.held = true;
    Advance(1.0f / 30.0f, 1.0f / 30.0f);
    ASSERT_EQ(2u, g_Drag.added.size());
    managed::Object* anchorBody = g_Drag.added[0];
    // Kinematic, so the spring pulls the dragged body toward the joint object and not the other
    // way round.
    EXPECT_TRUE(g_Drag.kinematic[anchorBody]);
    EXPECT_EQ(g_Drag.added[1], dragger->springJoint);
    ve::Transform* jointTransform = static_cast<ve::Transform*>(g_Drag.transforms[dragger->springJoint]);
    EXPECT_EQ(StandardAssets::kDraggerJointObjectName, Text(ve::Object_get_name(jointTransform)));
    EXPECT_EQ(body, g_Drag.connected);
    EXPECT_EQ(50.0f, g_Drag.spring);
    EXPECT_EQ(5.0f, g_Drag.damper);
    EXPECT_EQ(0.2f, g_Drag.maxDistance);
    MotionExpectNear({0.0f, 0.0f, 0.0f}, g_Drag.anchor);
    EXPECT_EQ(10.0f, g_Drag.drag[body]);
    EXPECT_EQ(5.0f, g_Drag.angularDrag[body]);

    // Held: the joint follows the pointer at the hit's distance along the ray.
    g_Drag.pressed = false;
    InputWorld().mouse = {6.0f, 1.0f, 0.0f};
    Advance(1.0f / 30.0f, 1.0f / 30.0f);
    // The ray now starts at (6, 1, -10); 10 units along +z, the distance of the first hit, lead to
    // (6, 1, 0).
    MotionExpectNear({6.0f, 1.0f, 0.0f}, ve::Transform_get_position(jointTransform));
    EXPECT_EQ(10.0f, g_Drag.drag[body]);

    // Released: the drags come back and the body is let go.
    g_Drag.held = false;
    Advance(1.0f / 30.0f, 1.0f / 30.0f);
    // Compared exactly, because the saved value is put back and not worked out anew.
    EXPECT_EQ(0.5f, g_Drag.drag[body]);
    EXPECT_EQ(0.05f, g_Drag.angularDrag[body]);
    EXPECT_EQ(nullptr, g_Drag.connected);

    // A second drag uses the same joint object.
    Drag({1.0f, 1.0f, 0.0f}, 1);
    // Still the two components of the first drag: nothing was added for the second.
    EXPECT_EQ(2u, g_Drag.added.size());
    // Back at 0.5 once more, so the second drag also saved the body's own value and not the 10 of
    // the first.
    EXPECT_EQ(0.5f, g_Drag.drag[body]);
}

TEST_F(RigidbodyDraggerTest, ClicksOnNothingStaticOrKinematicAreIgnored)
{
    managed::Object* body = DragStandIn(managed::ClassOf<ve::Rigidbody>());
    // A drag that started by mistake would raise this to 10 or add components; both are checked in
    // each round.
    g_Drag.drag[body] = 0.5f;
    (void)AddMotion<RigidbodyDragger>("RigidbodyDragger", NewGameObject("Dragger"));
    Advance(0.0f, 0.0f);
    struct Case
    {
        bool hit;
        managed::Object* attached;
        bool kinematic;
    };
    // Each case has one reason to be ignored: the ray misses, the collider has no body, or the
    // body is kinematic. The other conditions would allow a drag.
    for (const Case& c : {Case{false, body, false}, Case{true, nullptr, false}, Case{true, body, true}})
    {
        g_Drag.hit = c.hit;
        g_Drag.attached = c.attached;
        // Written in every round, so that only the last case meets a kinematic body.
        g_Drag.kinematic[body] = c.kinematic;
        Drag({2.0f, 2.0f, 0.0f}, 1);
        EXPECT_TRUE(g_Drag.added.empty());
        EXPECT_EQ(0.5f, g_Drag.drag[body]);
    }
}
