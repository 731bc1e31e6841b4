// The camera and view tools as script components and records, on frames with set deltas.
#include <cmath>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "GameScripts/StandardAssets/CameraUtilities.h"
#include "GameScripts/StandardAssets/Tests/StandardAssetsTestSupport.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/AnimationCurve.h"
#include "ManagedApi/CoreModule/CameraApi.h"
#include "ManagedApi/CoreModule/LightingQualityApi.h"
#include "ManagedApi/CoreModule/QuaternionMatrix.h"
#include "ManagedApi/PhysicsModule/PhysicsModule.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"

namespace
{
    namespace ve = VeltoEngine;

    // Fixture shared by the tests in this file. A test adds a script to an inactive object, sets
    // its fields, then calls Enable, so the script's first active frame already sees the test's
    // values.
    class CameraUtilitiesTest : public StandardAssetsTest
    {
    protected:
        // T only sets the type of the returned pointer through an unchecked cast. The class that
        // gets instantiated is the one named by className, so T must be that class or one of its
        // bases. Passing a base is useful when just the component is needed.
        template <class T>
        T* AddInactive(const char* className, const char* objectName = "Camera")
        {
            managed::Class* klass = managed::ClassFromName(managed::ImageFromName("Assembly-CSharp.dll"), "", className);
            EXPECT_NE(nullptr, klass) << className;
            return static_cast<T*>(AddScript(NewGameObject(objectName, false), klass)->GetInstance());
        }
        // Activates the whole game object rather than the script alone, undoing the inactive state
        // AddInactive created it in.
        static void Enable(ve::MonoBehaviour* script) { NativeObjectOf(script)->SetActive(true); }
        static ve::Transform* TransformOf(ve::MonoBehaviour* script) { return ve::Component_get_transform(script); }
        // A plain object's transform (a target to follow).
        static ve::Transform* NewTarget(ve::Vector3 position, float yaw)
        {
            ve::Transform* target = ve::GameObject_get_transform(ve::GameObject_New(Name("Target")));
            ve::Transform_set_position(target, position);
            ve::Transform_set_rotation(target, ve::Quaternion_Euler(0.0f, yaw, 0.0f));
            return target;
        }
        // An angle in degrees as -180..180.
        static float Signed(float degrees) { return float(std::remainder(double(degrees), 360.0)); }
    };

    void ExpectNear(ve::Vector3 expected, ve::Vector3 actual, float tolerance = 1e-3f)
    {
        EXPECT_NEAR(expected.x, actual.x, tolerance);
        EXPECT_NEAR(expected.y, actual.y, tolerance);
        EXPECT_NEAR(expected.z, actual.z, tolerance);
    }
}

// Each stage keeps the fields and pose left by the one before, so the order of the steps matters.
// With no damping set, yaw 0 and height 3 stay as they were, while x and z are rebuilt from the
// target: 10 units behind (5, 5) along +z gives (5, -5).
TEST_F(CameraUtilitiesTest, ChaseCameraKeepsItsYawAndHeightWithoutDampingAndSnapsWithAHighOne)
{
    ChaseCamera* chase = AddInactive<ChaseCamera>("ChaseCamera");
    chase->target = NewTarget({5.0f, 0.0f, 5.0f}, 90.0f);
    Enable(chase);
    // The height 3 set here is what the later checks see kept. The x and z values are overwritten
    // on the first step.
    ve::Transform_set_position(TransformOf(chase), {0.0f, 3.0f, -20.0f});
    for (int frame = 0; frame < 3; ++frame)
    {
        Step(1.0f / 30.0f);
        ExpectNear({5.0f, 3.0f, -5.0f}, ve::Transform_get_position(TransformOf(chase)));
        EXPECT_NEAR(0.0f, Signed(ve::Transform_get_eulerAngles(TransformOf(chase)).y), 1e-3f) << "the yaw stays; it looks at the target";
    }

    // Once the yaw has snapped to the target's 90 degrees, backwards means -x, so the camera moves
    // to 5 - 10 = -5 on x and to the target's own z of 5.
    chase->turnDamping = 100.0f;  // 100 x 1/30 clamps to 1
    Step(1.0f / 30.0f);
    ExpectNear({-5.0f, 3.0f, 5.0f}, ve::Transform_get_position(TransformOf(chase)));
    EXPECT_NEAR(90.0f, Signed(ve::Transform_get_eulerAngles(TransformOf(chase)).y), 1e-2f);

    // The blend is 15 x 1/30 = 0.5, and the height goes from 3 to 4, halfway to a goal of 5.
    chase->climbDamping = 15.0f;  // half way at 1/30
    Step(1.0f / 30.0f);
    EXPECT_NEAR(4.0f, ve::Transform_get_position(TransformOf(chase)).y, 1e-3f);

    // The climb damping is still on, so a frame that still followed a target would lift the height
    // from 4 to 4.5. Staying at 4 shows the update was skipped.
    chase->target = nullptr;  // no target: nothing moves
    Step(1.0f / 30.0f);
    EXPECT_NEAR(4.0f, ve::Transform_get_position(TransformOf(chase)).y, 1e-3f);
}

TEST_F(CameraUtilitiesTest, OffsetFollowerAddsItsOffsetWithoutRotation)
{
    OffsetFollower* follower = AddInactive<OffsetFollower>("OffsetFollower");
    follower->target = NewTarget({1.0f, 2.0f, 3.0f}, 45.0f);
    Enable(follower);
    // A zero delta is enough, because the position is set outright and not eased over time. Only
    // the height differs from the target: 2 + 7.5 = 9.5.
    Step(0.0f);
    ExpectNear({1.0f, 9.5f, 3.0f}, ve::Transform_get_position(TransformOf(follower)));
}

TEST_F(CameraUtilitiesTest, PointerRotatorAbsoluteFollowsTheScreenAndRelativeWrapsWholeTurns)
{
    InputWorld().screenWidth = 800;
    InputWorld().screenHeight = 600;
    PointerRotator* rotator = AddInactive<PointerRotator>("PointerRotator");
    rotator->relativeMode = false;
    Enable(rotator);
    struct Case
    {
        float x, y;
        ve::Vector3 goal;
    };
    // The pointer's place on the screen maps to plus or minus 35 degrees around the centre. Mouse
    // x drives the yaw in goalAngles.y and mouse y the pitch in goalAngles.x, so the top left
    // corner (0, 600) gives pitch 35 and yaw -35.
    for (const Case& c : {Case{400.0f, 300.0f, {0.0f, 0.0f, 0.0f}}, Case{800.0f, 300.0f, {0.0f, 35.0f, 0.0f}}, Case{0.0f, 600.0f, {35.0f, -35.0f, 0.0f}}})
    {
        InputWorld().mouse = {c.x, c.y, 0.0f};
        Step(1.0f / 30.0f);
        ExpectNear(c.goal, rotator->goalAngles);
    }

    // Relative: a goal past 180 moves with the shown angle by a whole turn before the input adds.
    PointerRotator* relative = AddInactive<PointerRotator>("PointerRotator", "Relative");
    // Half of 400 is 200, which leaves both 190 and -165 inside the clamp, so the check below sees
    // the wrap alone.
    relative->angleRange = {400.0f, 400.0f};
    Enable(relative);
    // Lets the component run its first frame before its angles are overwritten, so that start-up
    // work can't replace the values set next.
    Step(0.0f);
    relative->goalAngles = {0.0f, 190.0f, 0.0f};
    relative->shownAngles = {0.0f, 190.0f, 0.0f};
    InputWorld().axes = {{StandardAssets::kPointerXAxisName, 0.5f}};
    Step(0.0f);  // a zero delta leaves the shown angles where they are
    // The goal wraps from 190 to 190 - 360 = -170, then the axis value 0.5 adds 5 degrees. The
    // shown angle takes the same whole turn but not the input, so the distance between the two
    // stays short.
    EXPECT_NEAR(-165.0f, relative->goalAngles.y, 1e-4f);
    EXPECT_NEAR(-170.0f, relative->shownAngles.y, 1e-4f);
    // The clamp holds the goal within half the range.
    relative->angleRange = {70.0f, 70.0f};
    // The axis still reads 0.5, so the goal would reach -160 before the clamp brings it to -35.
    Step(0.0f);
    EXPECT_NEAR(-35.0f, relative->goalAngles.y, 1e-4f);
}

TEST_F(CameraUtilitiesTest, CurveBobWalksItsCurveAndWrapsPastTheLastKey)
{
    CurveBob* bob = CurveBob_New();
    // The script serves only as a component with a transform. It stays inactive, so its own follow
    // logic can't move the object.
    ve::MonoBehaviour* camera = AddInactive<ve::MonoBehaviour>("OffsetFollower", "BobCamera");
    ve::Transform_set_localPosition(TransformOf(camera), {0.0f, 0.0f, 4.0f});
    CurveBob_Setup(bob, camera, 1.0f);
    EXPECT_EQ(2.0f, bob->curveEnd);
    // The bob is stepped by direct calls and not through Step, so the frame delta has to be set by
    // hand.
    InputWorld().delta = 0.5f;
    // The curve is read before the time advances, which is why the first value is 0 and not 0.33.
    // Half-second steps sample 0, 0.5, 1 and 1.5, reach the end at 2, and then 2.5 wraps to 0.5
    // and gives 0.33 again.
    const float expected[] = {0.0f, 0.33f, 0.0f, -0.33f, 0.0f, 0.33f};
    for (float y : expected)
    {
        const ve::Vector3 position = CurveBob_Step(bob, 1.0f);
        EXPECT_NEAR(y, position.y, 1e-5f);
        EXPECT_NEAR(y, position.x, 1e-5f);
        EXPECT_EQ(0.0f, position.z) << "never the rest z";
    }
}

namespace
{
    // The field of view of each camera the kick tests use, by managed object.
    std::map<managed::Object*, float> g_KickFieldOfView;
    float KickGetFieldOfView(managed::Object* camera) { return g_KickFieldOfView[camera]; }
    void KickSetFieldOfView(managed::Object* camera, float value) { g_KickFieldOfView[camera] = value; }

    // Replaces the engine's field of view getter and setter with the map above for the length of
    // one test, and adds helpers to build cameras and to run routines by hand.
    class CameraKickTest : public CameraUtilitiesTest
    {
    protected:
        void SetUp() override
        {
            CameraUtilitiesTest::SetUp();
            g_KickFieldOfView.clear();
            // The getter must stay first and the setter second, because TearDown picks the name
            // from the index in m_SavedCalls.
            for (auto [name, standIn] : {std::pair{kGet, reinterpret_cast<const void*>(&KickGetFieldOfView)},
                                         std::pair{kSet, reinterpret_cast<const void*>(&KickSetFieldOfView)}})
            {
                m_SavedCalls.push_back(managed::LookupInternalCall(name));
                managed::AddInternalCall(name, standIn);
            }
        }
        void TearDown() override
        {
            for (size_t i = 0; i < m_SavedCalls.size(); ++i)
                if (m_SavedCalls[i] != nullptr)
                    managed::AddInternalCall(i == 0 ? kGet : kSet, m_SavedCalls[i]);
            g_KickFieldOfView.clear();
            CameraUtilitiesTest::TearDown();
        }
        // A camera component on its own object, as scripts see it.
        ve::Camera* NewCamera(float fieldOfView)
        {
            GameObject* object = NewGameObject("KickCamera");
            ::Camera* camera = CreateObjectOfType<::Camera>();
            object->AddComponentInternal(camera);
            // The managed wrapper, not the native camera, is the map key, since the wrapper is
            // what scripts pass to the calls. The field of view is held in the map alone and isn't
            // set on the native camera.
            auto* wrapper = static_cast<ve::Camera*>(GetScriptingWrapperForInstanceID(camera->GetInstanceID()));
            g_KickFieldOfView[wrapper] = fieldOfView;
            return wrapper;
        }
        // Advances a routine by one step without a scheduler: true means it yielded and waits for
        // a frame, false that it ended. A null result also counts as false, and a raised exception
        // fails the expectation first.
        static bool MoveNext(managed::Object* routine)
        {
            managed::Method* moveNext = managed::ClassGetMethodFromName(managed::ObjectGetClass(routine), "MoveNext", 0);
            managed::Object* exception = nullptr;
            managed::Object* result = managed::RuntimeInvoke(moveNext, routine, nullptr, &exception);
            EXPECT_EQ(nullptr, exception);
            return result != nullptr && *static_cast<bool*>(managed::ObjectUnbox(result));
        }
        static ve::AnimationCurve* LinearCurve()
        {
            // Both tangents are 1 and the keys run from (0, 0) to (1, 1), so the curve returns its
            // own time and 0.5 gives 0.5.
            const ve::Keyframe keys[] = {{0.0f, 0.0f, 1.0f, 1.0f, 0, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f, 1.0f, 0, 0.0f, 0.0f}};
            return ve::NewAnimationCurve(ve::NewKeyframeArray(keys, 2));
        }
        static constexpr const char* kGet = "VeltoEngine.Camera::get_fieldOfView";
        static constexpr const char* kSet = "VeltoEngine.Camera::set_fieldOfView";
        std::vector<const void*> m_SavedCalls;
    };
}

TEST_F(CameraKickTest, SetupRefusesAMissingCameraOrCurveAndTheRoutinesMoveTheView)
{
    FieldOfViewKick* kick = FieldOfViewKick_New();
    // The kick has no curve at this point either, so the message also shows that the camera is
    // checked before the curve.
    EXPECT_EQ(std::string("System.Exception: ") + StandardAssets::kKickNoCameraMessage, ManagedRaisedText([&] { FieldOfViewKick_Setup(kick, nullptr); }));
    ve::Camera* camera = NewCamera(60.0f);
    EXPECT_EQ(std::string("System.Exception: ") + StandardAssets::kKickNoCurveMessage, ManagedRaisedText([&] { FieldOfViewKick_Setup(kick, camera); }));
    kick->kickCurve = LinearCurve();
    FieldOfViewKick_Setup(kick, camera);
    EXPECT_EQ(60.0f, kick->baseFov);

    // At the base view the fall has nothing to undo: the base is set at once, no frame waits.
    g_KickFieldOfView[camera] = 60.0f;
    EXPECT_FALSE(MoveNext(FieldOfViewKick_FallRoutine(kick)));
    EXPECT_EQ(60.0f, g_KickFieldOfView[camera]);

    // The rise walks the curve a frame at a time (riseTime 1, amount 3) and ends without a final write.
    InputWorld().delta = 0.5f;
    // The two writes are 60 + 3 x 0 = 60 and 60 + 3 x 0.5 = 61.5. At time 1 the loop is over, so
    // the full 63 isn't written.
    managed::Object* rise = FieldOfViewKick_RiseRoutine(kick);
    EXPECT_TRUE(MoveNext(rise));
    EXPECT_NEAR(60.0f, g_KickFieldOfView[camera], 1e-4f);
    EXPECT_TRUE(MoveNext(rise));
    EXPECT_NEAR(61.5f, g_KickFieldOfView[camera], 1e-4f);
    EXPECT_FALSE(MoveNext(rise));
    EXPECT_NEAR(61.5f, g_KickFieldOfView[camera], 1e-4f);

    // A fall from part way continues from there: t = |61.5 - 60| / 3 = 0.5.
    managed::Object* fall = FieldOfViewKick_FallRoutine(kick);
    EXPECT_TRUE(MoveNext(fall));
    EXPECT_NEAR(61.5f, g_KickFieldOfView[camera], 1e-4f);
    // The time drops from 0.5 to 0, which ends the loop, and the routine then writes the stored
    // base itself. That is why the next check can ask for exactly 60.
    EXPECT_FALSE(MoveNext(fall));
    EXPECT_EQ(60.0f, g_KickFieldOfView[camera]);
}

TEST_F(CameraKickTest, LerpBobRisesToItsAmountAndBackAndEndsAtZero)
{
    LerpBob* bob = LerpBob_New();
    bob->duration = 1.0f;
    bob->amount = 2.0f;
    InputWorld().delta = 0.5f;
    managed::Object* routine = LerpBob_BobRoutine(bob);
    // The rise yields at times 0 and 0.5 with 0 and 1, and the way back yields 2 and 1. The fifth
    // call ends the routine and sets the offset to exactly 0.
    const float offsets[] = {0.0f, 1.0f, 2.0f, 1.0f};
    for (float expected : offsets)
    {
        EXPECT_TRUE(MoveNext(routine));
        EXPECT_NEAR(expected, LerpBob_CurrentOffset(bob), 1e-5f);
    }
    EXPECT_FALSE(MoveNext(routine));
    EXPECT_EQ(0.0f, LerpBob_CurrentOffset(bob));
}

namespace
{
    // The ray query and the light, quality and main-camera calls of the view tools, answered here.
    struct ViewWorld
    {
        bool hit = false;
        ve::RaycastHit answer{};
        ve::Vector3 origin{}, direction{};
        float maxDistance = 0.0f;
        int32_t layerMask = 0;
        managed::Object* mainCamera = nullptr;
        std::map<managed::Object*, float> strength, bias;
        float shadowDistance = 0.0f;
    } g_View;

    // The signature must match what the engine call's callers pass, since the cast to a plain
    // pointer hides any mismatch from the compiler. On a miss the caller's hit record is left
    // untouched.
    bool ViewRaycast(const ve::Vector3* origin, const ve::Vector3* direction, ve::RaycastHit* hit, float maxDistance, int32_t layerMask, int32_t)
    {
        g_View.origin = *origin;
        g_View.direction = *direction;
        g_View.maxDistance = maxDistance;
        g_View.layerMask = layerMask;
        if (g_View.hit)
            *hit = g_View.answer;
        return g_View.hit;
    }
    managed::Object* ViewMainCamera() { return g_View.mainCamera; }
    float ViewGetStrength(managed::Object* light) { return g_View.strength[light]; }
    void ViewSetStrength(managed::Object* light, float value) { g_View.strength[light] = value; }
    void ViewSetBias(managed::Object* light, float value) { g_View.bias[light] = value; }
    void ViewSetShadowDistance(float value) { g_View.shadowDistance = value; }

    // This array and kViewStandIns are paired by index, so an entry added, removed or moved in one
    // needs the same change in the other.
    const char* const kViewCalls[] = {"VeltoEngine.Physics::INTERNAL_CALL_Internal_Raycast", "VeltoEngine.Camera::get_main",
                                      "VeltoEngine.Light::get_shadowStrength", "VeltoEngine.Light::set_shadowStrength",
                                      "VeltoEngine.Light::set_shadowBias", "VeltoEngine.QualitySettings::set_shadowDistance"};
    const void* const kViewStandIns[] = {reinterpret_cast<const void*>(&ViewRaycast),     reinterpret_cast<const void*>(&ViewMainCamera),
                                         reinterpret_cast<const void*>(&ViewGetStrength), reinterpret_cast<const void*>(&ViewSetStrength),
                                         reinterpret_cast<const void*>(&ViewSetBias),     reinterpret_cast<const void*>(&ViewSetShadowDistance)};

    class ViewProbeTest : public CameraKickTest
    {
    protected:
        void SetUp() override
        {
            CameraKickTest::SetUp();
            g_View = ViewWorld{};
            for (size_t i = 0; i < std::size(kViewCalls); ++i)
            {
                m_SavedView.push_back(managed::LookupInternalCall(kViewCalls[i]));
                managed::AddInternalCall(kViewCalls[i], kViewStandIns[i]);
            }
        }
        void TearDown() override
        {
            for (size_t i = 0; i < m_SavedView.size(); ++i)
                if (m_SavedView[i] != nullptr)
                    managed::AddInternalCall(kViewCalls[i], m_SavedView[i]);
            // Drops the managed pointers kept as main camera and map keys, so none of them carries
            // over into the next test.
            g_View = ViewWorld{};
            CameraKickTest::TearDown();
        }
        std::vector<const void*> m_SavedView;
    };
}

TEST_F(ViewProbeTest, HeightShadowTunerSpreadsTheShadowSettingsOverTheHeight)
{
    ve::Camera* view = NewCamera(60.0f);
    ve::Transform_set_position(ve::Component_get_transform(view), {0.0f, 505.0f, 0.0f});
    g_View.mainCamera = view;
    g_View.hit = true;
    g_View.answer.m_Distance = 505.0f;
    // A light the stand-ins answer for (the tuner reaches it through its calls only).
    auto* light = static_cast<ve::Light*>(managed::ObjectNew(managed::ClassOf<ve::Light>()));
    // Must be set before the tuner runs, because the tuner keeps the light's strength as its base
    // and then writes scaled values to the same entry.
    g_View.strength[light] = 0.8f;

    HeightShadowTuner* tuner = AddInactive<HeightShadowTuner>("HeightShadowTuner", "Tuner");
    tuner->light = light;
    // Equal to the ray distance, so the first frame has no gap to smooth and the expected settings
    // can be checked as fixed numbers.
    tuner->smoothHeight = 505.0f;  // settled
    Enable(tuner);
    Step(1.0f / 30.0f);
    EXPECT_EQ(0.8f, tuner->baseStrength);
    ExpectNear({0.0f, 505.0f, 0.0f}, g_View.origin);
    ExpectNear({0.0f, -1.0f, 0.0f}, g_View.direction);
    EXPECT_NEAR(5040.0f, g_View.shadowDistance, 1e-2f);
    EXPECT_NEAR(0.325f, g_View.bias[light], 1e-5f);
    EXPECT_NEAR(0.4f, g_View.strength[light], 1e-5f) << "half the strength at the start";

    // Within a unit of the smoothed height nothing is smoothed; past it the height settles toward it.
    g_View.answer.m_Distance = 505.9f;
    Step(1.0f / 30.0f);
    EXPECT_EQ(505.0f, tuner->smoothHeight);
    g_View.answer.m_Distance = 1000.0f;
    Step(1.0f / 30.0f);
    EXPECT_GT(tuner->smoothHeight, 505.0f);
    EXPECT_LT(tuner->smoothHeight, 1000.0f);
}

TEST_F(ViewProbeTest, FocusProbeTurnsTheCameraToWhatItsRayHit)
{
    ve::Camera* camera = NewCamera(60.0f);
    ve::Transform* cameraTransform = ve::Component_get_transform(camera);
    ve::Transform_set_position(cameraTransform, {10.0f, 1.0f, 50.0f});
    ve::Transform* pivot = NewTarget({0.0f, 0.0f, 0.0f}, 0.0f);
    // The offset is added to the pivot's position, so the ray starts at (0, 1, 0) and runs along
    // the pivot's forward, +z, and not along the camera's.
    CameraFocusProbe* probe = CameraFocusProbe_New(camera, pivot, {0.0f, 1.0f, 0.0f});

    g_View.hit = true;
    g_View.answer.m_Point = {0.0f, 1.0f, 50.0f};
    CameraFocusProbe_FindFocusPoint(probe);
    EXPECT_TRUE(probe->refocus);
    ExpectNear({0.0f, 1.0f, 0.0f}, g_View.origin);
    ExpectNear({0.0f, 0.0f, 1.0f}, g_View.direction);
    EXPECT_EQ(100.0f, g_View.maxDistance);
    // -5 is every bit set except bit 2, the layer that raycasts ignore by default.
    EXPECT_EQ(-5, g_View.layerMask) << "the default raycast layers";
    CameraFocusProbe_ApplyFocus(probe);
    // From (10, 1, 50) the hit at (0, 1, 50) lies straight along -x at the same height, so the
    // camera turns without any pitch.
    ExpectNear({-1.0f, 0.0f, 0.0f}, ve::Transform_get_forward(cameraTransform));

    // A miss keeps the camera where it looks.
    g_View.hit = false;
    // Turning the camera away from the old hit makes a leftover focus visible: if refocus stayed
    // true, ApplyFocus would swing it back to -x.
    ve::Transform_set_rotation(cameraTransform, ve::Quaternion_Euler(0.0f, 0.0f, 0.0f));
    CameraFocusProbe_FindFocusPoint(probe);
    EXPECT_FALSE(probe->refocus);
    CameraFocusProbe_ApplyFocus(probe);
    ExpectNear({0.0f, 0.0f, 1.0f}, ve::Transform_get_forward(cameraTransform));
}
