// The motion, physics and lifetime tools as script components, on frames with set deltas and the
// engine's clocks replaced by the test's.
#include <iterator>
#include <string>
#include <vector>

#include "GameScripts/StandardAssets/MotionUtilities.h"
#include "GameScripts/StandardAssets/Tests/StandardAssetsTestSupport.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/QuaternionMatrix.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Objects/GameObject.h"

namespace
{
    namespace ve = VeltoEngine;

    // The engine's game time and real time as the tests set them.
    float g_MotionGameTime = 0.0f;
    float g_MotionRealTime = 0.0f;
    float MotionGameTime() { return g_MotionGameTime; }
    float MotionRealTime() { return g_MotionRealTime; }
    // The destructions asked of the engine (the test world has no destroy rules): object and delay.
    struct MotionDestroyRequest
    {
        managed::Object* object;
        float delay;
    };
    std::vector<MotionDestroyRequest> g_MotionDestroyed;
    void MotionDestroy(managed::Object* object, float delay) { g_MotionDestroyed.push_back({object, delay}); }
    const char* const kMotionCalls[] = {"VeltoEngine.Time::get_time", "VeltoEngine.Time::get_realtimeSinceStartup", "VeltoEngine.Object::Destroy"};
    const void* const kMotionStandIns[] = {reinterpret_cast<const void*>(&MotionGameTime), reinterpret_cast<const void*>(&MotionRealTime),
                                           reinterpret_cast<const void*>(&MotionDestroy)};
    static_assert(std::size(kMotionCalls) == std::size(kMotionStandIns));

    void MotionExpectNear(ve::Vector3 expected, ve::Vector3 actual, float tolerance = 1e-3f)
    {
        EXPECT_NEAR(expected.x, actual.x, tolerance);
        EXPECT_NEAR(expected.y, actual.y, tolerance);
        EXPECT_NEAR(expected.z, actual.z, tolerance);
    }

    class MotionUtilitiesTest : public StandardAssetsTest
    {
    protected:
        void SetUp() override
        {
            StandardAssetsTest::SetUp();
            g_MotionGameTime = g_MotionRealTime = 0.0f;
            g_MotionDestroyed.clear();
            for (size_t i = 0; i < std::size(kMotionCalls); ++i)
            {
                m_SavedMotion.push_back(managed::LookupInternalCall(kMotionCalls[i]));
                managed::AddInternalCall(kMotionCalls[i], kMotionStandIns[i]);
            }
        }
        void TearDown() override
        {
            for (size_t i = 0; i < m_SavedMotion.size(); ++i)
                if (m_SavedMotion[i] != nullptr)
                    managed::AddInternalCall(kMotionCalls[i], m_SavedMotion[i]);
            g_MotionDestroyed.clear();
            StandardAssetsTest::TearDown();
        }
        // One frame of the delta: the game clock moves by it, the real clock by realStep.
        void Advance(float delta, float realStep)
        {
            g_MotionGameTime += delta;
            g_MotionRealTime += realStep;
            Step(delta);
        }
        template <class T>
        T* AddMotion(const char* className, GameObject* object)
        {
            managed::Class* klass = managed::ClassFromName(managed::ImageFromName("Assembly-CSharp.dll"), "", className);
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
        std::vector<const void*> m_SavedMotion;
    };
}

TEST_F(MotionUtilitiesTest, ConstantMoverWithRealTimeMovesWhileTheGameIsStopped)
{
    GameObject* holder = NewGameObject("Mover", false);
    ConstantMover* mover = AddMotion<ConstantMover>("ConstantMover", holder);
    mover->moveRate->value = {2.0f, 0.0f, 0.0f};
    mover->useRealTime = true;
    g_MotionRealTime = 10.0f;
    holder->SetActive(true);
    Advance(0.0f, 0.0f);  // start: the real clock's reading is the first mark
    const ve::Vector3 start = ve::Transform_get_position(TransformOf(mover));
    // Time scale 0: the frame delta is 0, the real time runs on by 0.5 a frame.
    Advance(0.0f, 0.5f);
    Advance(0.0f, 0.5f);
    MotionExpectNear({start.x + 2.0f, 0.0f, 0.0f}, ve::Transform_get_position(TransformOf(mover)));

    // By the frame delta, the same stop holds it still.
    mover->useRealTime = false;
    Advance(0.0f, 0.5f);
    MotionExpectNear({start.x + 2.0f, 0.0f, 0.0f}, ve::Transform_get_position(TransformOf(mover)));
}

TEST_F(MotionUtilitiesTest, ConstantMoverTranslatesInWorldSpaceAndSpinsAboutItsOwnAxes)
{
    GameObject* holder = NewGameObject("Mover", false);
    ConstantMover* mover = AddMotion<ConstantMover>("ConstantMover", holder);
    const ve::Quaternion turned = ve::Quaternion_Euler(0.0f, 90.0f, 0.0f);
    ve::Transform_set_rotation(TransformOf(mover), turned);
    mover->moveRate->value = {1.0f, 0.0f, 0.0f};
    mover->moveRate->space = ve::Space::World;
    mover->spinRate->value = {90.0f, 0.0f, 0.0f};  // self space, the default
    EXPECT_EQ(ve::Space::Self, mover->spinRate->space);
    holder->SetActive(true);
    Advance(0.0f, 0.0f);
    Advance(1.0f, 1.0f);
    // Along world +x although the object faces +x (its own +x is world -z).
    MotionExpectNear({1.0f, 0.0f, 0.0f}, ve::Transform_get_position(TransformOf(mover)));
    // A quarter turn about its own x axis (world -z): its forward turns from +x to world -y.
    const ve::Vector3 expectedForward = ve::Quaternion_op_MultiplyVector(ve::Quaternion_op_Multiply(turned, ve::Quaternion_Euler(90.0f, 0.0f, 0.0f)), {0.0f, 0.0f, 1.0f});
    MotionExpectNear(expectedForward, ve::Transform_get_forward(TransformOf(mover)));
    MotionExpectNear({0.0f, -1.0f, 0.0f}, ve::Transform_get_forward(TransformOf(mover)));
}

TEST_F(MotionUtilitiesTest, TransformRestorerDetachesNewChildrenAndRestoresItsPose)
{
    GameObject* holder = NewGameObject("Restored", false);
    TransformRestorer* restorer = AddMotion<TransformRestorer>("TransformRestorer", holder);
    ve::Transform* own = TransformOf(restorer);
    ve::Transform_set_position(own, {1.0f, 2.0f, 3.0f});
    ve::Transform* kept = NewChild(own, "Kept");
    ve::Transform* hidden = NewChild(own, "Hidden");
    holder->SetActive(true);
    Advance(0.1f, 0.1f);  // start: the snapshot
    ASSERT_EQ(3u, managed::ArrayGetLengthOrZero(restorer->startChildren));
    EXPECT_EQ(nullptr, restorer->body);

    ve::Transform* added = NewChild(own, "Trail");
    ve::Transform_set_position(added, {5.0f, 5.0f, 5.0f});
    // Deactivated after start: the search at the reset does not find it, so it stays attached.
    ve::GameObject_SetActive(ve::Component_get_gameObject(hidden), false);
    ve::Transform_set_position(own, {9.0f, 9.0f, 9.0f});
    ve::Transform_set_rotation(own, ve::Quaternion_Euler(0.0f, 45.0f, 0.0f));
    const ve::Vector3 addedPlace = ve::Transform_get_position(added);
    TransformRestorer_ScheduleReset(restorer, 0.25f);
    Advance(0.1f, 0.1f);
    EXPECT_EQ(own, ve::Transform_get_parent(added)) << "not before the delay";
    for (int frame = 0; frame < 3; ++frame)
        Advance(0.1f, 0.1f);
    EXPECT_EQ(nullptr, ve::Transform_get_parent(added));
    MotionExpectNear(addedPlace, ve::Transform_get_position(added));  // it stays where it was in the world
    EXPECT_EQ(own, ve::Transform_get_parent(kept));
    EXPECT_EQ(own, ve::Transform_get_parent(hidden));
    MotionExpectNear({1.0f, 2.0f, 3.0f}, ve::Transform_get_position(own));
    MotionExpectNear({0.0f, 0.0f, 1.0f}, ve::Transform_get_forward(own));
}

TEST_F(MotionUtilitiesTest, ParticleGroupDestroyerStopsOnTheFirstFrameAtItsLife)
{
    GameObject* holder = NewGameObject("Sparks", false);
    ParticleGroupDestroyer* destroyer = AddMotion<ParticleGroupDestroyer>("ParticleGroupDestroyer", holder);
    EXPECT_EQ(8.0f, destroyer->minLife);
    EXPECT_EQ(10.0f, destroyer->maxLife);
    destroyer->maxLife = 8.0f;
    holder->SetActive(true);
    const std::string stopped = std::string(StandardAssets::kParticleGroupStoppingText) + "Sparks";
    // Frames of 3 s: 0 (start), 3, 6 go on; 9 is the first at or after 8.
    for (int frame = 0; frame < 3; ++frame)
    {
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
    EXPECT_EQ(0.0f, g_MotionDestroyed[0].delay);
}

TEST_F(MotionUtilitiesTest, KeptAliveParticleGroupIsNeverStopped)
{
    GameObject* holder = NewGameObject("Sparks", false);
    ParticleGroupDestroyer* destroyer = AddMotion<ParticleGroupDestroyer>("ParticleGroupDestroyer", holder);
    destroyer->maxLife = 8.0f;
    holder->SetActive(true);
    Advance(0.0f, 0.0f);
    ParticleGroupDestroyer_KeepAlive(destroyer);
    for (int frame = 0; frame < 5; ++frame)
        Advance(3.0f, 0.0f);
    EXPECT_EQ(0, CountLogged(StandardAssets::kParticleGroupStoppingText));
    EXPECT_TRUE(g_MotionDestroyed.empty());
}

TEST_F(MotionUtilitiesTest, SelfDestructTimerLeavesDetachedChildrenAsRoots)
{
    for (bool detach : {true, false})
    {
        g_MotionDestroyed.clear();
        GameObject* holder = NewGameObject("Timed", false);
        SelfDestructTimer* timer = AddMotion<SelfDestructTimer>("SelfDestructTimer", holder);
        ve::Transform* child = NewChild(TransformOf(timer), "Child");
        EXPECT_EQ(1.0f, timer->timeout);
        timer->detachChildren = detach;
        holder->SetActive(true);  // awake schedules the destruction
        Advance(0.5f, 0.5f);
        EXPECT_TRUE(g_MotionDestroyed.empty()) << detach;
        Advance(0.6f, 0.6f);
        ASSERT_EQ(1u, g_MotionDestroyed.size()) << detach;
        EXPECT_EQ(ve::Component_get_gameObject(timer), g_MotionDestroyed[0].object);
        EXPECT_EQ(detach ? nullptr : TransformOf(timer), ve::Transform_get_parent(child)) << "a detached child is a root when its parent goes";
    }
}
