// The game's movers, spinners, wobble sphere and small components as script components of the
// script component's world with real transforms and meshes; every frame runs with a set engine
// delta and time scale (the engine's delta is their product) and a set game clock scale.
#include <cmath>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "GameScripts/Game/Core/Movers.h"
#include "GameScripts/Game/Core/SmallComponents.h"
#include "GameScripts/Game/Core/TimeScaler.h"
#include "GameScripts/Game/Core/WobbleSphere.h"
#include "GameScripts/Game/GameScripts.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/Events.h"
#include "ManagedApi/CoreModule/MeshApi.h"
#include "ManagedApi/CoreModule/QuaternionMatrix.h"
#include "ManagedApi/CoreModule/RectTransformApi.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Export/System/ManagedSystemCalls.h"
#include "Runtime/Export/System/SystemCalls.h"
#include "Runtime/Export/Tests/ExportCallTest.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshFilter.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/RectTransform.h"

namespace
{
    namespace ve = VeltoEngine;
    using ve::Vector3;

    // Both hooks run the base version first and then add to it: the mesh and mesh filter
    // implementations go in ahead of the engine classes, while the call tables and the game's own
    // scripts are registered once those classes exist.
    class MoversTestEnvironment : public ExportTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            ExportTestEnvironment::BeforeEngineClasses();
            ProvideMeshClassImplementation();
            ProvideMeshFilterClassImplementation();
        }
        void AfterEngineClasses() override
        {
            ExportTestEnvironment::AfterEngineClasses();
            RegisterManagedSystemCalls();    // mesh arrays
            RegisterRandomMathCurveCalls();  // Euler angles and random values
            RegisterGameScripts();
        }
    };
}
VELTO_TEST_ENVIRONMENT(MoversTestEnvironment);

namespace
{
    // The engine's clock as a frame sees it.
    struct MoversClock
    {
        // The defaults describe a stopped frame at normal speed: no time passes until a test
        // steps, yet the time scale already reads 1.
        float delta = 0.0f;
        float timeScale = 1.0f;
    };
    // The clock sits at file scope because the functions below are handed over as plain code
    // addresses and can carry no state of their own.
    MoversClock g_MoversClock;
    // The scaled delta, so a half-second frame at time scale 0.5 reads as 0.25.
    float MoversDeltaTime() { return g_MoversClock.delta * g_MoversClock.timeScale; }
    float MoversTimeScale() { return g_MoversClock.timeScale; }
    float MoversFixedDeltaTime() { return 0.02f; }  // the game clock reads it

    // Compares axis by axis, so the tolerance bounds each component and not the distance between
    // the points. The label is added to each failed axis, which tells looped checks apart.
    void ExpectNearVector(Vector3 expected, Vector3 actual, const std::string& where, float tolerance = 1e-4f)
    {
        EXPECT_NEAR(expected.x, actual.x, tolerance) << where;
        EXPECT_NEAR(expected.y, actual.y, tolerance) << where;
        EXPECT_NEAR(expected.z, actual.z, tolerance) << where;
    }

    // Replaces the engine's three time calls for the length of one test, so scripts read
    // g_MoversClock. Tests build a script on an inactive object, set its fields, activate it and
    // then advance time with Step. SetGameScale drives the separate game clock, which is itself a
    // script and needs frames to take effect.
    class MoversTest : public ExportCallTest
    {
    protected:
        void SetUp() override
        {
            ExportCallTest::SetUp();
            // The clock is global and outlives a test, so the last Step of an earlier test would
            // otherwise still be its delta and time scale here.
            g_MoversClock = MoversClock{};
            m_Delta = std::make_unique<CallDouble>("VeltoEngine.Time::get_deltaTime()", reinterpret_cast<const void*>(&MoversDeltaTime));
            m_Scale = std::make_unique<CallDouble>("VeltoEngine.Time::get_timeScale()", reinterpret_cast<const void*>(&MoversTimeScale));
            m_Fixed = std::make_unique<CallDouble>("VeltoEngine.Time::get_fixedDeltaTime()", reinterpret_cast<const void*>(&MoversFixedDeltaTime));
        }
        void TearDown() override
        {
            // The replacements are dropped before the base class tears down, the reverse of SetUp,
            // where the base comes first and the replacements after it.
            m_Delta.reset();
            m_Scale.reset();
            m_Fixed.reset();
            ExportCallTest::TearDown();
        }
        // The scene's game clock (made on first use) at the game time scale, from its next Update.
        void SetGameScale(float scale)
        {
            // One clock serves the whole test, so a second call changes the scale of the same
            // object. A new one is made when there is none yet, or when the kept pointer no longer
            // passes the engine's own test for a live object.
            if (m_Clock == nullptr || !ve::Object_op_Implicit(m_Clock))
                m_Clock = AddGameScript<TimeScaler>("TimeScaler", NewGameObject("TimeScaler"));
            TimeScaler_SetTimeScale(m_Clock, scale);
        }
        // One frame of the unscaled delta at the engine's time scale.
        void Step(float delta, float timeScale = 1.0f)
        {
            // Both values must be stored before the frame runs, because scripts ask for them
            // during it. RunFrame gets the same product that MoversDeltaTime returns: Step(0.5f,
            // 0.5f) runs a frame of 0.25 s.
            g_MoversClock = MoversClock{delta, timeScale};
            RunFrame(double(delta * timeScale));
        }
        // Finds the class by name, without a namespace, in the game's assembly. The cast to T is
        // unchecked, so the template argument and the class name must stand for the same type.
        template <class T>
        T* AddGameScript(const char* className, GameObject* object)
        {
            managed::Class* klass = managed::ClassFromName(managed::ImageFromName("Assembly-CSharp.dll"), "", className);
            EXPECT_NE(nullptr, klass) << className;
            return static_cast<T*>(AddScript(object, klass)->GetInstance());
        }
        // The position is in world space. The named object exists only to carry a transform that a
        // mover can use as an end point.
        ve::Transform* Marker(const char* name, Vector3 position)
        {
            ve::Transform* transform = TransformOf(NewGameObject(name));
            ve::Transform_set_position(transform, position);
            return transform;
        }
        static Vector3 PositionOf(ve::Component* component) { return ve::Transform_get_position(ve::Component_get_transform(component)); }

        // A mover between (0, 0, 0) and (8, 0, 0), added inactive and started by the first frame.
        BackAndForthMover* NewBackAndForth(float travelTime)
        {
            // Inactive while its fields are filled in: the end points and the travel time have to
            // be there before the mover starts its loop.
            GameObject* holder = NewGameObject("Mover", false);
            auto* mover = AddGameScript<BackAndForthMover>("BackAndForthMover", holder);
            mover->pointA = Marker("A", {0.0f, 0.0f, 0.0f});
            mover->pointB = Marker("B", {8.0f, 0.0f, 0.0f});
            mover->travelTime = travelTime;
            holder->SetActive(true);
            return mover;
        }

    private:
        std::unique_ptr<CallDouble> m_Delta, m_Scale, m_Fixed;
        TimeScaler* m_Clock = nullptr;
    };
}

TEST_F(MoversTest, BackAndForthMoverWithItsDefaultsTakesEightSecondsALegAndTurnsBack)
{
    GameObject* holder = NewGameObject("Mover", false);
    auto* mover = AddGameScript<BackAndForthMover>("BackAndForthMover", holder);
    // The defaults are read before this test writes any field, so they are the values the script
    // gives itself.
    EXPECT_FLOAT_EQ(8.0f, mover->travelTime);
    EXPECT_TRUE(mover->towardsB);
    // The ends differ in x and z, by 8 and 16, so at each moment z has to be twice x. A mover that
    // handled just one axis would fail.
    mover->pointA = Marker("A", {0.0f, 0.0f, 0.0f});
    mover->pointB = Marker("B", {8.0f, 0.0f, 16.0f});
    holder->SetActive(true);
    // Where the mover stands after so many seconds of half-second frames. A frame writes the position
    // of the time before it, so a frame of no time (a stopped engine clock) shows each one.
    const std::vector<std::pair<float, Vector3>> expected = {
        {1.0f, {1.0f, 0.0f, 2.0f}}, {4.0f, {4.0f, 0.0f, 8.0f}},   {8.0f, {8.0f, 0.0f, 16.0f}}, {8.5f, {7.5f, 0.0f, 15.0f}},
        {12.0f, {4.0f, 0.0f, 8.0f}}, {16.0f, {0.0f, 0.0f, 0.0f}}, {17.0f, {1.0f, 0.0f, 2.0f}},
    };
    // Elapsed time runs on through the whole table and is never reset, so the entries must stay in
    // ascending order. For 8.5 s just one more frame follows the 8 s entry: half a second into the
    // way back covers 0.5 / 8 of it, which gives x = 8 - 0.5 = 7.5 and z = 16 - 1 = 15.
    float elapsed = 0.0f;
    Step(0.0f);  // the first frame starts the loop at A
    ExpectNearVector({0.0f, 0.0f, 0.0f}, PositionOf(mover), "first frame");
    for (const auto& [at, position] : expected)
    {
        // Half seconds add up exactly in floating point, so this comparison stops on the listed
        // time without a tolerance.
        while (elapsed < at)
        {
            Step(0.5f);
            elapsed += 0.5f;
        }
        Step(0.0f);
        ExpectNearVector(position, PositionOf(mover), "after " + std::to_string(at) + " s");
    }
}

TEST_F(MoversTest, BackAndForthMoverFollowsTheEngineClockNotTheGameClock)
{
    // Eight units in eight seconds is one unit a second, so the expected x values below can be
    // read as seconds travelled.
    BackAndForthMover* mover = NewBackAndForth(8.0f);
    Step(0.0f);
    // The engine at half speed: four seconds of frames cover two seconds of the leg.
    for (int frame = 0; frame < 8; ++frame)
        Step(0.5f, 0.5f);
    // Eight frames of 0.5 s at scale 0.5 make 8 * 0.25 = 2 s, and this frame of no time writes the
    // position reached.
    Step(0.0f);
    ExpectNearVector({2.0f, 0.0f, 0.0f}, PositionOf(mover), "engine time scale 0.5");
    // The game clock stopped: the mover goes on.
    SetGameScale(0.0f);
    // Four more half-second frames at full engine speed add 2 s, which takes x from 2 to 4
    // although the game clock's scale is 0.
    for (int frame = 0; frame < 4; ++frame)
        Step(0.5f);
    Step(0.0f);
    ExpectNearVector({4.0f, 0.0f, 0.0f}, PositionOf(mover), "game clock stopped");
    // The engine stopped: it stands.
    for (int frame = 0; frame < 4; ++frame)
        Step(0.5f, 0.0f);
    // No closing frame of no time is needed here, since the four frames at scale 0 were already
    // that.
    ExpectNearVector({4.0f, 0.0f, 0.0f}, PositionOf(mover), "engine time scale 0");
}

TEST_F(MoversTest, BackAndForthMoverWithNoTravelTimeJumpsBetweenTheEndsEveryFrame)
{
    // A travel time of zero leaves no leg to interpolate over: the mover has to change ends on
    // each frame in which time passes.
    BackAndForthMover* mover = NewBackAndForth(0.0f);
    Step(0.1f);
    for (int frame = 0; frame < 6; ++frame)
    {
        // Taken before the frame, so that the check can demand a change of end and not merely a
        // valid end.
        const Vector3 before = PositionOf(mover);
        Step(0.1f);
        const Vector3 after = PositionOf(mover);
        // Exact comparison is meant: the ends are at 0 and 8, and anything between them would be
        // an interpolated position.
        EXPECT_TRUE(after.x == 0.0f || after.x == 8.0f) << "frame " << frame << " at " << after.x;
        EXPECT_NE(before.x, after.x) << "frame " << frame;
    }
    // A stopped engine clock holds it at an end, never at a position made of 0 / 0.
    Step(0.0f);
    // Read after one stopped frame, because that frame may still write the result of the time
    // before it. From here on a further stopped frame must leave x exactly as it is.
    const Vector3 held = PositionOf(mover);
    Step(0.0f);
    EXPECT_FALSE(std::isnan(PositionOf(mover).x));
    EXPECT_EQ(held.x, PositionOf(mover).x);
}

TEST_F(MoversTest, YawSpinnerTurnsHalfAroundInOnePointEightSeconds)
{
    GameObject* holder = NewGameObject("Title", false);
    ve::Transform* transform = TransformOf(holder);
    // The starting yaw is set before the script is added and activated. The later angles include
    // it, so the spinner has to continue from the object's own rotation and not from zero.
    ve::Transform_set_eulerAngles(transform, {0.0f, 30.0f, 0.0f});
    auto* spinner = AddGameScript<YawSpinner>("YawSpinner", holder);
    holder->SetActive(true);
    for (int frame = 0; frame < 18; ++frame)
        Step(0.1f);
    // Eighteen frames of 0.1 s are 1.8 s. The yaw goes from 30 to 210, so 180 / 1.8 gives a speed
    // of 100 degrees a second.
    EXPECT_NEAR(210.0f, spinner->angles.y, 1e-3f);
    // Checks that the angle also reached the transform. Comparing the forward direction avoids
    // depending on which Euler angles are read back, as one rotation can be written with several
    // sets of them.
    ExpectNearVector(ve::Quaternion_op_MultiplyVector(ve::Quaternion_Euler(0.0f, 210.0f, 0.0f), {0.0f, 0.0f, 1.0f}), ve::Transform_get_forward(transform), "forward",
                     1e-3f);
    // Engine time: a half-speed engine turns it half as far.
    for (int frame = 0; frame < 18; ++frame)
        Step(0.1f, 0.5f);
    // Now 18 * 0.05 = 0.9 s pass, which at 100 degrees a second adds 90 to the 210 already
    // reached.
    EXPECT_NEAR(300.0f, spinner->angles.y, 1e-3f);
}

TEST_F(MoversTest, SpinnerTurnsAboutItsOwnAxesThenTheWorldAxes)
{
    GameObject* holder = NewGameObject("Spinner", false);
    ve::Transform* transform = TransformOf(holder);
    // The starting yaw separates the two kinds of axes. Forward is now world +x, which a turn
    // about the world x axis would leave unchanged, so the first check can only pass if the turn
    // is about the object's own x axis.
    const ve::Quaternion yawed = ve::Quaternion_Euler(0.0f, 90.0f, 0.0f);
    ve::Transform_set_rotation(transform, yawed);
    auto* spinner = AddGameScript<Spinner>("Spinner", holder);
    spinner->localAngularVelocity = {90.0f, 0.0f, 0.0f};
    holder->SetActive(true);
    // One second in a single frame at 90 degrees a second is the whole quarter turn.
    Step(1.0f);
    // A quarter turn about its own x axis (world -z): its forward turns from +x to world -y.
    ExpectNearVector({0.0f, -1.0f, 0.0f}, ve::Transform_get_forward(transform), "local", 1e-3f);
    // The local velocity is cleared so that the second turn comes from the world velocity alone.
    // It starts from the rotation left by the first one.
    spinner->localAngularVelocity = {0.0f, 0.0f, 0.0f};
    spinner->worldAngularVelocity = {0.0f, 0.0f, 90.0f};
    Step(1.0f);
    // A quarter turn about world z takes world -y to +x.
    ExpectNearVector({1.0f, 0.0f, 0.0f}, ve::Transform_get_forward(transform), "world", 1e-3f);
}

TEST_F(MoversTest, PingPongMoverRunsOnTheChosenClockAndMovesWhatItIsSetTo)
{
    // One setting of the mover with the positions it must show. All cases share the same path,
    // from the origin to (4, 2, 0) in two seconds, so a difference in position comes from the
    // clock, the loop flag or the kind of target.
    struct Case
    {
        const char* name;
        bool loop;
        bool gameTime;
        // Applied in each case, but it matters only where gameTime is set; the other cases use 1.
        float gameScale;
        bool useRect;
        // After a first frame of no time, then 2 s and 3 s of quarter-second frames.
        Vector3 afterTwoSeconds;
        Vector3 afterThreeSeconds;
    };
    // At half game speed, 2 s of frames are 1 s of the 2 s duration, so the mover is halfway at
    // (2, 1, 0); after 3 s it has covered 1.5 / 2 = 0.75 of the path, (3, 1.5, 0). With the loop
    // on and full speed, 3 s is one second into the way back, halfway again.
    const Case cases[] = {
        {"loop off ends at the end point", false, false, 1.0f, false, {4.0f, 2.0f, 0.0f}, {4.0f, 2.0f, 0.0f}},
        {"loop on turns back", true, false, 1.0f, false, {4.0f, 2.0f, 0.0f}, {2.0f, 1.0f, 0.0f}},
        {"game clock stopped stands at the start", true, true, 0.0f, false, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
        {"game clock at half speed", false, true, 0.5f, false, {2.0f, 1.0f, 0.0f}, {3.0f, 1.5f, 0.0f}},
        {"rectangle's anchored position", false, false, 1.0f, true, {4.0f, 2.0f, 0.0f}, {4.0f, 2.0f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The game clock is shared by all cases of this test and keeps its last scale, so each
        // case has to set its own.
        SetGameScale(c.gameScale);
        GameObject* holder = NewGameObject("PingPong", false);
        auto* mover = AddGameScript<PingPongMover>("PingPongMover", holder);
        // Checked on a fresh script in each case, before the lines below overwrite these three
        // fields.
        EXPECT_TRUE(mover->gameTime);
        EXPECT_TRUE(mover->loop);
        EXPECT_FLOAT_EQ(1.0f, mover->duration);
        mover->startPoint = {0.0f, 0.0f, 0.0f};
        mover->endPoint = {4.0f, 2.0f, 0.0f};
        mover->duration = 2.0f;
        mover->loop = c.loop;
        mover->gameTime = c.gameTime;
        mover->useRect = c.useRect;
        // Local space goes together with the rectangle here; the cases that move a plain target
        // run in world space.
        mover->localSpace = c.useRect;
        GameObject* moved = NewGameObject("Moved");
        RectTransform* nativeRect = nullptr;
        if (c.useRect)
        {
            // The rectangle case builds its object by hand: a native RectTransform is created,
            // reset and attached to a bare game object, which replaces the plain one made above.
            // The script is then given the managed wrapper of that transform.
            nativeRect = CreateObjectOfType<RectTransform>();
            nativeRect->Reset();
            moved = CreateObjectOfType<GameObject>();
            moved->AddComponentInternal(nativeRect);
            moved->SetActive(true);
            mover->rect = Wrap<ve::RectTransform>(nativeRect);
        }
        else
            mover->target = TransformOf(moved);
        holder->SetActive(true);
        // Reads whichever target this case moves. The anchored position has two components, so z
        // is filled with 0 to share the same comparison.
        auto where = [&]() -> Vector3 {
            if (!c.useRect)
                return ve::Transform_get_position(mover->target);
            const ve::Vector2 anchored = ve::RectTransform_get_anchoredPosition(mover->rect);
            return {anchored.x, anchored.y, 0.0f};
        };
        // A frame of no time lets the script start without using up any of the duration, so the
        // frames after it count from zero.
        Step(0.0f);
        ExpectNearVector({0.0f, 0.0f, 0.0f}, where(), "at start");
        // Eight frames of 0.25 s make 2 s. Unlike the back-and-forth mover, this one is read
        // straight after its last frame: a position one frame behind would be (3.5, 1.75, 0) and
        // fail.
        for (int frame = 0; frame < 8; ++frame)
            Step(0.25f);
        ExpectNearVector(c.afterTwoSeconds, where(), "after 2 s");
        for (int frame = 0; frame < 4; ++frame)
            Step(0.25f);
        ExpectNearVector(c.afterThreeSeconds, where(), "after 3 s");
        // Put away, so the next case's frames leave this one alone.
        holder->SetActive(false);
    }
}

TEST_F(MoversTest, WobbleSphereBuildsItsSphereAndReversesItsDriftEachInterval)
{
    GameObject* holder = NewGameObject("Sphere", false);
    // The object gets its mesh filter before the script is added and activated, so the filter is
    // already there when the sphere is built.
    holder->AddComponentInternal(CreateObjectOfType<MeshFilter>());
    auto* sphere = AddGameScript<WobbleSphere>("WobbleSphere", holder);
    EXPECT_FLOAT_EQ(1.0f, sphere->interval);
    EXPECT_FLOAT_EQ(3.0f, sphere->speed);
    SetGameScale(0.0f);  // the sphere holds still while the build is checked
    holder->SetActive(true);
    Step(0.25f);
    // The following checks read through the mesh, so the test stops here if the first frame built
    // none.
    ASSERT_NE(nullptr, sphere->mesh);
    managed::Array* vertices = ve::Mesh_get_vertices(sphere->mesh);
    ASSERT_EQ(size_t(GameCore::kWobbleSphereVertexCount), managed::ArrayGetLength(vertices));
    const auto* v = static_cast<const Vector3*>(managed::ArrayElementAddress(vertices, sizeof(Vector3), 0));
    // The layout is one pole, 16 rings of 25 vertices and the other pole: 1 + 16 * 25 + 1 = 402,
    // which puts the poles at indices 0 and 401.
    ExpectNearVector({0.0f, 1.0f, 0.0f}, v[0], "north pole");
    ExpectNearVector({0.0f, -1.0f, 0.0f}, v[401], "south pole");
    // Each vertex must lie on the unit sphere, which also shows that no drift has been added while
    // the game clock stands.
    for (int i = 0; i < 402; ++i)
        EXPECT_NEAR(1.0f, std::sqrt(v[i].x * v[i].x + v[i].y * v[i].y + v[i].z * v[i].z), 1e-4f) << i;

    managed::Array* triangles = ve::Mesh_GetTriangles(sphere->mesh, 0);
    // Each ring has 24 segments, as its 25th vertex repeats the first. Two caps of 24 triangles
    // and 15 bands of 24 * 2 give 48 + 720 = 768.
    ASSERT_EQ(size_t(768 * 3), managed::ArrayGetLength(triangles));
    const auto* index = static_cast<const int32_t*>(managed::ArrayElementAddress(triangles, sizeof(int32_t), 0));
    std::set<std::tuple<int, int, int>> seen;
    for (int t = 0; t < 768; ++t)
    {
        const int a = index[3 * t], b = index[3 * t + 1], c = index[3 * t + 2];
        // Indices must lie within the 402 vertices.
        ASSERT_TRUE(a >= 0 && a < 402 && b >= 0 && b < 402 && c >= 0 && c < 402) << t;
        EXPECT_TRUE(a != b && b != c && a != c) << "degenerate triangle " << t;
        // The set compares corners in order, so it finds exact repeats; the same three corners in
        // another order would count as a different triangle.
        EXPECT_TRUE(seen.insert({a, b, c}).second) << "repeated triangle " << t;
    }

    managed::Array* uvs = ve::Mesh_get_uv(sphere->mesh);
    const auto* uv = static_cast<const ve::Vector2*>(managed::ArrayElementAddress(uvs, sizeof(ve::Vector2), 0));
    // The v coordinate falls from 1 at the north pole to 0 at the south pole in 17 equal steps, so
    // ring r of 16 lies at 1 - r / 17.
    EXPECT_FLOAT_EQ(1.0f, uv[0].y);
    EXPECT_FLOAT_EQ(0.0f, uv[401].y);
    EXPECT_FLOAT_EQ(1.0f - 1.0f / 17.0f, uv[1].y);        // the first ring
    EXPECT_FLOAT_EQ(1.0f - 16.0f / 17.0f, uv[400].y);     // the last ring
    EXPECT_FLOAT_EQ(1.0f, uv[25].x);                      // the seam's repeat

    // Each vertex drifts along its direction by the game clock's delta times the speed.
    auto directions = [&]() {
        // Returns a copy, so that the directions kept from before a reversal do not change when
        // the script rewrites its array.
        const auto* d = static_cast<const Vector3*>(managed::ArrayElementAddress(sphere->directions, sizeof(Vector3), 0));
        return std::vector<Vector3>(d, d + 402);
    };
    const std::vector<Vector3> first = directions();
    SetGameScale(1.0f);
    Step(0.25f);  // the clock's own Update may come after the sphere's in this frame
    // The starting positions are taken after the frame in which the game clock is set going again.
    // It makes no difference to the check whether that frame already moved the vertices.
    managed::Array* before = ve::Mesh_get_vertices(sphere->mesh);
    const std::vector<Vector3> start(static_cast<const Vector3*>(managed::ArrayElementAddress(before, sizeof(Vector3), 0)),
                                     static_cast<const Vector3*>(managed::ArrayElementAddress(before, sizeof(Vector3), 0)) + 402);
    // This frame alone is measured: 0.25 s at speed 3 moves each vertex by 0.75 of its direction.
    Step(0.25f);
    managed::Array* moved = ve::Mesh_get_vertices(sphere->mesh);
    const auto* m = static_cast<const Vector3*>(managed::ArrayElementAddress(moved, sizeof(Vector3), 0));
    // Samples both poles and one vertex from a ring.
    for (int i : {0, 100, 401})
        ExpectNearVector(ve::Vector3_op_Addition(start[size_t(i)], ve::Vector3_op_Multiply(first[size_t(i)], 0.75f)), m[i], "drift of " + std::to_string(i));
    // After the interval the directions are reversed, after the next one restored.
    for (int frame = 0; frame < 2; ++frame)
        Step(0.25f);
    std::vector<Vector3> reversed = directions();
    for (int i : {0, 100, 401})
        ExpectNearVector(ve::Vector3_op_Multiply(first[i], -1.0f), reversed[i], "reversed " + std::to_string(i));
    // Four frames of 0.25 s make one more full interval of 1 s, after which a second reversal
    // brings the first directions back.
    for (int frame = 0; frame < 4; ++frame)
        Step(0.25f);
    std::vector<Vector3> restored = directions();
    for (int i : {0, 100, 401})
        ExpectNearVector(first[i], restored[i], "restored " + std::to_string(i));
}

TEST_F(MoversTest, SmallRecordsHaveTheirDefaultsAndTheGameEventIsTheEnginesEvent)
{
    managed::Image* image = managed::ImageFromName("Assembly-CSharp.dll");
    // Runs the managed constructor, which has to supply the default count of 2.
    auto* entry = static_cast<ItemCountEntry*>(managed::ObjectNewAndConstruct(managed::ClassFromName(image, "", "ItemCountEntry"), nullptr));
    EXPECT_EQ(2, entry->count);
    // The helper's own count, 5, has to win over that default.
    ItemCountEntry* copied = NewItemCountEntry(managed::StringNew("shield"), 5);
    EXPECT_TRUE(managed::StringEquals(copied->key, "shield"));
    EXPECT_EQ(5, copied->count);

    managed::Class* gameEvent = managed::ClassFromName(image, "", "GameEvent");
    // The lookup by name and the accessor must give the very same class object, not merely two
    // classes alike.
    ASSERT_EQ(GameEventClass(), gameEvent);
    EXPECT_TRUE(managed::ClassIsSubclassOf(gameEvent, ve::Events::VeltoEventClass()));
    auto* event = static_cast<ve::Events::VeltoEvent*>(managed::ObjectNewAndConstruct(gameEvent, nullptr));
    ve::Events::VeltoEvent_Invoke(event);  // no listener: nothing happens

    // The component has nothing to observe. The test is that it can be added and taken through two
    // frames.
    GameObject* holder = NewGameObject("Empty");
    AddGameScript<EmptyComponent>("EmptyComponent", holder);
    Step(0.1f);
    Step(0.1f);
}
