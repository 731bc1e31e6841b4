// The waypoint route and the progress tracker as script components, on a square loop.
#include <cmath>
#include <vector>

#include "GameScripts/StandardAssets/RouteTracking.h"
#include "GameScripts/StandardAssets/Tests/StandardAssetsTestSupport.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/QuaternionMatrix.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Objects/GameObject.h"

namespace
{
    namespace ve = VeltoEngine;

    void RouteExpectNear(ve::Vector3 expected, ve::Vector3 actual, float tolerance = 1e-3f)
    {
        EXPECT_NEAR(expected.x, actual.x, tolerance);
        EXPECT_NEAR(expected.y, actual.y, tolerance);
        EXPECT_NEAR(expected.z, actual.z, tolerance);
    }

    class RouteTrackingTest : public StandardAssetsTest
    {
    protected:
        // A route (inactive until woken) through transforms at the corners; a null corner is a
        // missing waypoint.
        WaypointRoute* NewRoute(const std::vector<const ve::Vector3*>& corners, bool smooth)
        {
            GameObject* holder = NewGameObject("Route", false);
            auto* route = static_cast<WaypointRoute*>(AddScript(holder, RouteClass("WaypointRoute"))->GetInstance());
            managed::Array* items = managed::ArrayNew(managed::ClassOf<ve::Transform>(), corners.size());
            for (size_t i = 0; i < corners.size(); ++i)
            {
                if (corners[i] == nullptr)
                    continue;
                ve::Transform* point = ve::GameObject_get_transform(ve::GameObject_New(Name("Waypoint")));
                ve::Transform_set_position(point, *corners[i]);
                managed::ArraySetRef(items, i, point);
            }
            route->waypoints->items = items;
            route->smooth = smooth;
            holder->SetActive(true);  // awake caches the waypoints
            return route;
        }
        WaypointRoute* Square(bool smooth) { return NewRoute({&kCorners[0], &kCorners[1], &kCorners[2], &kCorners[3]}, smooth); }
        static managed::Class* RouteClass(const char* name) { return managed::ClassFromName(managed::ImageFromName("Assembly-CSharp.dll"), "", name); }
        static float Distance(WaypointRoute* route, int32_t index)
        {
            return *static_cast<float*>(managed::ArrayElementAddress(route->cachedDistances, sizeof(float), size_t(index)));
        }
        static ve::Vector3 Position(WaypointRoute* route, int32_t index)
        {
            return *static_cast<ve::Vector3*>(managed::ArrayElementAddress(route->cachedPositions, sizeof(ve::Vector3), size_t(index)));
        }

        // A tracker on its own object at the place, following the route, woken.
        RouteProgressTracker* NewTracker(WaypointRoute* route, ProgressMode mode, ve::Vector3 place)
        {
            GameObject* holder = NewGameObject("Runner", false);
            auto* tracker = static_cast<RouteProgressTracker*>(AddScript(holder, RouteClass("RouteProgressTracker"))->GetInstance());
            tracker->route = route;
            tracker->mode = mode;
            ve::Transform_set_position(ve::Component_get_transform(tracker), place);
            holder->SetActive(true);
            return tracker;
        }

        static constexpr ve::Vector3 kCorners[4] = {{0.0f, 0.0f, 0.0f}, {10.0f, 0.0f, 0.0f}, {10.0f, 0.0f, 10.0f}, {0.0f, 0.0f, 10.0f}};
    };
}

TEST_F(RouteTrackingTest, StraightSquareWrapsEveryDistanceIntoOneLap)
{
    WaypointRoute* route = Square(false);
    EXPECT_EQ(4, route->pointCount);
    for (int32_t k = 0; k <= 4; ++k)
        EXPECT_EQ(10.0f * float(k), Distance(route, k)) << k;
    RouteExpectNear(kCorners[0], Position(route, 4));
    struct Case
    {
        float distance;
        ve::Vector3 expected;
    };
    for (const Case& c : {Case{15.0f, {10.0f, 0.0f, 5.0f}}, Case{55.0f, {10.0f, 0.0f, 5.0f}}, Case{-5.0f, {0.0f, 0.0f, 5.0f}},
                          Case{0.0f, {0.0f, 0.0f, 0.0f}}, Case{40.0f, {0.0f, 0.0f, 0.0f}}})
        RouteExpectNear(c.expected, WaypointRoute_PositionAt(route, c.distance));
    EXPECT_EQ(40.0f, WaypointRoute_get_totalLength(route));

    const RouteSample start = WaypointRoute_SampleAt(route, 0.0f);
    RouteExpectNear({0.0f, 0.0f, 0.0f}, start.position);
    RouteExpectNear({1.0f, 0.0f, 0.0f}, start.direction, 1e-4f);
}

TEST_F(RouteTrackingTest, SmoothSquarePassesThroughTheWaypointsAndBulgesOutward)
{
    WaypointRoute* route = Square(true);
    RouteExpectNear({10.0f, 0.0f, 0.0f}, WaypointRoute_PositionAt(route, 10.0f));
    RouteExpectNear({11.25f, 0.0f, 5.0f}, WaypointRoute_PositionAt(route, 15.0f));
    RouteExpectNear({0.0f, 0.0f, 0.0f}, WaypointRoute_PositionAt(route, 0.0f));
    // The spline's own terms: its ends are the middle control points.
    const ve::Vector3 p0{0.0f, 0.0f, 0.0f}, p1{1.0f, 2.0f, 3.0f}, p2{4.0f, 5.0f, 6.0f}, p3{7.0f, 1.0f, 0.0f};
    RouteExpectNear(p1, WaypointRoute_SplinePoint(p0, p1, p2, p3, 0.0f));
    RouteExpectNear(p2, WaypointRoute_SplinePoint(p0, p1, p2, p3, 1.0f));
}

TEST_F(RouteTrackingTest, AMissingWaypointLeavesItsEntriesAtZeroAndShortensTheLoop)
{
    const ve::Vector3 fifth{5.0f, 0.0f, 20.0f};
    // Waypoint 2 missing: entries 1 and 2 stay zero; the segments 1-2 and 2-3 drop out.
    WaypointRoute* route = NewRoute({&kCorners[0], &kCorners[1], nullptr, &kCorners[3], &fifth}, false);
    for (int32_t k : {1, 2})
    {
        EXPECT_EQ(0.0f, Distance(route, k)) << k;
        RouteExpectNear({0.0f, 0.0f, 0.0f}, Position(route, k));
    }
    const float segment34 = std::sqrt(25.0f + 100.0f), segment40 = std::sqrt(25.0f + 400.0f);
    EXPECT_NEAR(10.0f + segment34 + segment40, Distance(route, 5), 1e-4f);
    EXPECT_NEAR(10.0f, Distance(route, 3), 1e-4f);
}

TEST_F(RouteTrackingTest, ContinuousTrackerLeadsByItsOffsetsAndTheSpeed)
{
    WaypointRoute* route = Square(false);
    RouteProgressTracker* tracker = NewTracker(route, ProgressMode::Continuous, {0.0f, 0.0f, 0.0f});
    Step(0.0f);  // start: the target is made and named after the object
    ASSERT_TRUE(ve::Object_op_Implicit(tracker->target));
    EXPECT_EQ("Runner Route Target", Text(ve::Object_get_name(tracker->target)));

    // Speed 0: 5 ahead, heading sampled 10 ahead; a zero delta keeps the speed.
    tracker->previousPosition = {0.0f, 0.0f, 0.0f};
    Step(0.0f);
    EXPECT_EQ(0.0f, tracker->speed);
    RouteExpectNear({5.0f, 0.0f, 0.0f}, ve::Transform_get_position(tracker->target));
    RouteExpectNear({0.0f, 0.0f, 1.0f}, ve::Transform_get_forward(tracker->target), 1e-4f);  // heading at 10 turns toward +z

    // Speed 20: 5 + 0.1 x 20 = 7 ahead, heading 10 + 0.2 x 20 = 14 ahead (along the second side).
    tracker->speed = 20.0f;
    Step(0.0f);
    RouteExpectNear({7.0f, 0.0f, 0.0f}, ve::Transform_get_position(tracker->target));
    RouteExpectNear({0.0f, 0.0f, 1.0f}, ve::Transform_get_forward(tracker->target), 1e-4f);
    EXPECT_EQ(20.0f, tracker->speed) << "delta 0 keeps the speed";

    // Moving 1 unit in 0.5 s: the speed eases by the delta toward 2 units a second.
    tracker->speed = 0.0f;
    tracker->previousPosition = {0.0f, 0.0f, 0.0f};
    ve::Transform_set_position(ve::Component_get_transform(tracker), {1.0f, 0.0f, 0.0f});
    Step(0.5f);
    EXPECT_NEAR(1.0f, tracker->speed, 1e-5f);
    // Past the progress point by 1: half the gap is added.
    EXPECT_NEAR(0.5f, tracker->distanceDone, 1e-5f);
    RouteExpectNear({1.0f, 0.0f, 0.0f}, tracker->previousPosition);
}

TEST_F(RouteTrackingTest, HoppingTrackerAdvancesOnlyInsideTheArrivalRadius)
{
    WaypointRoute* route = Square(false);
    RouteProgressTracker* tracker = NewTracker(route, ProgressMode::WaypointHopping, {0.0f, 0.0f, -4.0f});
    Step(0.0f);
    RouteExpectNear(kCorners[0], ve::Transform_get_position(tracker->target));  // restart puts the target at waypoint 0
    // Exactly arrivalRadius away: no advance.
    Step(1.0f / 30.0f);
    EXPECT_EQ(0, tracker->progressIndex);
    RouteExpectNear(kCorners[0], ve::Transform_get_position(tracker->target));
    // Inside it: the next waypoint becomes the target.
    ve::Transform_set_position(ve::Component_get_transform(tracker), {0.0f, 0.0f, -3.9f});
    Step(1.0f / 30.0f);
    EXPECT_EQ(1, tracker->progressIndex);
    RouteExpectNear(kCorners[1], ve::Transform_get_position(tracker->target));
    // Standing 2 past the progress point along +x: the full gap is added.
    ve::Transform_set_position(ve::Component_get_transform(tracker), {2.0f, 0.0f, 0.0f});
    const float before = tracker->distanceDone;
    Step(1.0f / 30.0f);
    EXPECT_NEAR(before + 2.0f, tracker->distanceDone, 1e-4f);
}
