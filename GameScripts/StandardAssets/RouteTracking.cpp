/*
 * Addresses a closed loop of waypoints by distance and moves a target along it as an object
 * progresses. BuildCache tabulates each waypoint's position and running distance from the start;
 * PositionAt looks a distance up in those tables, and SampleAt adds a direction. The tracker's
 * Update samples the route ahead of distanceDone to place the target, then AdvancePastObject moves
 * distanceDone on once the object has passed that point. The cache must exist before a route is
 * sampled: Awake builds it, and DrawRoute rebuilds it for the gizmos. The last function declares
 * everything to the managed runtime.
 */
#include "GameScripts/StandardAssets/RouteTracking.h"

#include <string>

#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/ImmediateDrawingApi.h"
#include "ManagedApi/CoreModule/Mathf.h"
#include "ManagedApi/CoreModule/QuaternionMatrix.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "ManagedApi/CoreModule/ValueRecords.h"
#include "ManagedApi/CoreModule/VectorTypes.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;
    using ve::Vector3;

    // The up vector given to LookRotation, so the target turns and pitches with the route but does
    // not roll.
    constexpr Vector3 kRouteWorldUp{0.0f, 1.0f, 0.0f};

    Vector3& CachedPosition(WaypointRoute* self, int32_t index)
    {
        return *static_cast<Vector3*>(managed::ArrayElementAddress(self->cachedPositions, sizeof(Vector3), size_t(index)));
    }
    float& CachedDistance(WaypointRoute* self, int32_t index)
    {
        return *static_cast<float*>(managed::ArrayElementAddress(self->cachedDistances, sizeof(float), size_t(index)));
    }
    // A route without a waypoint set counts as having no waypoints, which Awake and DrawRoute take
    // as "build no cache".
    int32_t WaypointCount(WaypointRoute* self)
    {
        return self->waypoints != nullptr ? int32_t(managed::ArrayGetLengthOrZero(self->waypoints->items)) : 0;
    }
    ve::Transform* Waypoint(WaypointRoute* self, int32_t index) { return static_cast<ve::Transform*>(managed::ArrayGetRef(self->waypoints->items, size_t(index))); }

    // Needs at least one waypoint because of the modulo by n; both callers go further and enter
    // only with two or more.
    void BuildCache(WaypointRoute* self)
    {
        const int32_t n = WaypointCount(self);
        // One entry more than there are waypoints: the extra one repeats the first waypoint at the
        // end of the lap. Four waypoints in a square of side 10 give the distances 0, 10, 20, 30,
        // 40, and the last entry is the lap length.
        self->cachedPositions = managed::ArrayNew(managed::ClassOf<Vector3>(), size_t(n) + 1);
        self->cachedDistances = managed::ArrayNew(managed::ClassOf<float>(), size_t(n) + 1);
        float sum = 0.0f;
        for (int32_t k = 0; k <= n; ++k)
        {
            ve::Transform* a = Waypoint(self, k % n);
            ve::Transform* b = Waypoint(self, (k + 1) % n);
            // A missing waypoint leaves its two entries at zero and its segments out of the length.
            if (!ve::Object_op_Implicit(a) || !ve::Object_op_Implicit(b))
                continue;
            const Vector3 from = ve::Transform_get_position(a);
            CachedPosition(self, k) = from;
            CachedDistance(self, k) = sum;
            // Added after the entry is stored, so entry k holds the distance up to waypoint k. The
            // pass for k == n adds the first segment a second time, but no entry receives that
            // sum.
            sum += ve::Vector3_Distance(from, ve::Transform_get_position(b));
        }
    }

    // Starts with an empty set and an empty array rather than null, so the count of a new route
    // reads as zero.
    void RouteCtor(WaypointRoute* self)
    {
        self->waypoints = static_cast<WaypointSet*>(managed::ObjectNew(managed::ClassOf<WaypointSet>()));
        self->waypoints->items = managed::ArrayNew(managed::ClassOf<ve::Transform>(), 0);
        self->smooth = true;
        self->previewSteps = 100.0f;
    }
    void WaypointSetCtor(WaypointSet* self) { self->items = managed::ArrayNew(managed::ClassOf<ve::Transform>(), 0); }
    // With these defaults an object moving at speed 10 has its target 5 + 0.1 * 10 = 6 units ahead
    // and takes its heading from 10 + 0.2 * 10 = 12 units ahead.
    void TrackerCtor(RouteProgressTracker* self)
    {
        self->targetLeadOffset = 5.0f;
        self->targetLeadFactor = 0.1f;
        self->headingLeadOffset = 10.0f;
        self->headingLeadFactor = 0.2f;
        self->mode = ProgressMode::Continuous;
        self->arrivalRadius = 4.0f;
    }

    // Rebuilds the cache on each draw, so moved, added or removed waypoints show at once while two
    // or more remain.
    void DrawRoute(WaypointRoute* self, bool selected)
    {
        self->waypoints->route = self;
        const int32_t n = WaypointCount(self);
        if (n > 1)
        {
            // Set before any sampling below, since PositionAt wraps its indices by pointCount.
            self->pointCount = n;
            BuildCache(self);
            // Assigned outright because PositionAt fills in the length only while it is zero and
            // would otherwise keep the length of an earlier layout.
            self->totalLength = CachedDistance(self, n);
        }
        ve::Gizmos_set_color(selected ? ve::Color_get_yellow() : ve::Color{1.0f, 1.0f, 0.0f, 0.5f});
        if (n < 1)
            return;
        const Vector3 first = ve::Transform_get_position(Waypoint(self, 0));
        if (self->smooth && n > 1)
        {
            Vector3 previous = first;
            // With the default 100 steps a lap of 40 units advances by 0.4 at a time. A lap of
            // length zero skips the loop, leaving only the closing line.
            for (float dist = 0.0f; dist < self->totalLength; dist += self->totalLength / self->previewSteps)
            {
                const Vector3 next = WaypointRoute_PositionAt(self, dist + 1.0f);
                ve::Gizmos_DrawLine(previous, next);
                previous = next;
            }
            // The last sampled point need not fall on the first waypoint, so this line closes the
            // loop.
            ve::Gizmos_DrawLine(previous, first);
        }
        else
            for (int32_t k = 0; k < n; ++k)
                ve::Gizmos_DrawLine(ve::Transform_get_position(Waypoint(self, k)), ve::Transform_get_position(Waypoint(self, (k + 1) % n)));
    }

    // The progress point passed (behind the object along the route): the progress moves on by the
    // share of the gap.
    void AdvancePastObject(RouteProgressTracker* self, Vector3 position, float share)
    {
        // Sampled afresh at the current distanceDone; the sample is also what get_progressSample
        // hands out until the next update.
        self->progressSample = WaypointRoute_SampleAt(self->route, self->distanceDone);
        // The gap runs from the object to the progress point, so a negative dot product means the
        // point lies behind. On a route along +x with the point at 10 and the object at 12, the
        // gap is -2 and a share of 0.5 adds 1. With the object at 8 nothing changes: progress does
        // not run backwards here.
        const Vector3 gap = ve::Vector3_op_Subtraction(self->progressSample.position, position);
        if (ve::Vector3_Dot(gap, self->progressSample.direction) < 0.0f)
            self->distanceDone += ve::Vector3_Magnitude(gap) * share;
        // Stored last, as Update measures the next frame's speed from it.
        self->previousPosition = position;
    }
}

// Fills the tables once; waypoints that move afterwards do not change the sampled route unless the
// cache is built again.
void WaypointRoute_Awake(WaypointRoute* self)
{
    const int32_t n = WaypointCount(self);
    if (n > 1)
        BuildCache(self);
    self->pointCount = n;
}

// Takes the direction from a second point 0.1 further along, so it works alike for straight
// segments and the spline. Both lookups overwrite the route's index, blend and control fields.
RouteSample WaypointRoute_SampleAt(WaypointRoute* self, float distance)
{
    const Vector3 p = WaypointRoute_PositionAt(self, distance);
    const Vector3 q = WaypointRoute_PositionAt(self, distance + 0.1f);
    const Vector3 delta = ve::Vector3_op_Subtraction(q, p);
    const float length = ve::Vector3_Magnitude(delta);
    // Two points that practically coincide give a zero direction instead of a division by nearly
    // zero.
    return RouteSample{p, length > 1e-5f ? ve::Vector3_op_Division(delta, length) : Vector3{0.0f, 0.0f, 0.0f}};
}

// Finds the segment that holds the distance, then blends between its ends. On the square of side
// 10, distance 25 stops at entry 3 (30), so the segment runs from waypoint 2 to 3 and the blend is
// (25 - 20) / 10 = 0.5.
Vector3 WaypointRoute_PositionAt(WaypointRoute* self, float distance)
{
    ve::RequireReceiver(self);
    // A route of fewer than two waypoints has no cache: sampling it is the caller's error.
    ve::RequireReceiver(self->cachedDistances);
    const int32_t entries = int32_t(managed::ArrayGetLength(self->cachedDistances));
    // Zero stands for "not yet known": the length is read from the closing entry at first use and
    // kept.
    if (self->totalLength == 0.0f)
        self->totalLength = CachedDistance(self, entries - 1);
    // Wraps any distance into one lap, negative ones too: on a lap of 40, 45 becomes 5 and -5
    // becomes 35.
    const float dist = ve::Mathf_Repeat(distance, self->totalLength);
    int32_t point = 0;
    // Stops at the first entry not below dist. The bound keeps point on the closing entry at the
    // most.
    while (point < entries - 1 && CachedDistance(self, point) < dist)
        ++point;
    const int32_t count = self->pointCount;
    // Adding count before the modulo keeps the index from going negative. At distance 0, point is
    // 0 and index1 becomes the last waypoint; the blend then comes out as 1, which is the first
    // waypoint itself.
    self->index1 = (point - 1 + count) % count;
    self->index2 = point;
    // Computed while index2 is still unwrapped. On the closing segment of the square, distance 35
    // lies between 30 and entry 4's 40, giving 0.5; wrapped to entry 0 the upper end would be 0
    // and the blend wrong.
    self->blend = ve::Mathf_InverseLerp(CachedDistance(self, self->index1), CachedDistance(self, self->index2), dist);
    if (self->smooth)
    {
        // The spline needs a neighbour on either side of the segment. On that closing segment,
        // point 4 of 4 waypoints gives the indices 2, 3, 0, 1.
        self->index0 = (point - 2 + count) % count;
        self->index3 = (point + 1) % count;
        self->index2 = point % count;
        self->control0 = CachedPosition(self, self->index0);
        self->control1 = CachedPosition(self, self->index1);
        self->control2 = CachedPosition(self, self->index2);
        self->control3 = CachedPosition(self, self->index3);
        return WaypointRoute_SplinePoint(self->control0, self->control1, self->control2, self->control3, self->blend);
    }
    // Uses point directly, as the closing entry holds a copy of the first waypoint's position.
    return ve::Vector3_Lerp(CachedPosition(self, self->index1), CachedPosition(self, point), self->blend);
}

// Passes through p1 at t = 0 and p2 at t = 1; p0 and p3 only shape the tangents. For one axis with
// 0, 0, 10, 20 and t = 0.5 it gives 4.375.
Vector3 WaypointRoute_SplinePoint(Vector3 p0, Vector3 p1, Vector3 p2, Vector3 p3, float t)
{
    auto axis = [t](float a, float b, float c, float d) {
        return 0.5f * ((2.0f * b) + (-a + c) * t + (2.0f * a - 5.0f * b + 4.0f * c - d) * t * t + (-a + 3.0f * b - 3.0f * c + d) * t * t * t);
    };
    return Vector3{axis(p0.x, p1.x, p2.x, p3.x), axis(p0.y, p1.y, p2.y, p3.y), axis(p0.z, p1.z, p2.z, p3.z)};
}

float WaypointRoute_get_totalLength(WaypointRoute* self) { return self->totalLength; }
// Replaces the length PositionAt wraps by; setting zero makes the next lookup read it from the
// cache again.
void WaypointRoute_set_totalLength(WaypointRoute* self, float value) { self->totalLength = value; }
managed::Array* WaypointRoute_get_Waypoints(WaypointRoute* self) { return self->waypoints->items; }
void WaypointRoute_OnDrawGizmos(WaypointRoute* self) { DrawRoute(self, false); }
void WaypointRoute_OnDrawGizmosSelected(WaypointRoute* self) { DrawRoute(self, true); }

// Makes a target of its own when none is assigned, so the rest of the tracker can write to one
// without checking.
void RouteProgressTracker_Start(RouteProgressTracker* self)
{
    if (!ve::Object_op_Implicit(self->target))
    {
        char* name = managed::StringToUtf8(ve::Object_get_name(self));
        const std::string targetName = std::string(name) + StandardAssets::kRouteTargetSuffix;
        // The text has been copied into targetName by now, so the buffer can go back.
        managed::FreeText(name);
        self->target = ve::GameObject_get_transform(ve::GameObject_New(managed::StringNew(targetName.c_str())));
    }
    // Comes after the target exists, because a restart in hopping mode moves it.
    RouteProgressTracker_RestartProgress(self);
}

// Puts the distance and index back to the start, while speed and previousPosition keep their
// values.
void RouteProgressTracker_RestartProgress(RouteProgressTracker* self)
{
    self->distanceDone = 0.0f;
    self->progressIndex = 0;
    if (self->mode == ProgressMode::WaypointHopping)
    {
        // Puts the target on waypoint 0 so that the next Update measures arrival against that
        // waypoint, not against wherever the target stood.
        ve::Transform* first = static_cast<ve::Transform*>(managed::ArrayGetRef(WaypointRoute_get_Waypoints(self->route), 0));
        ve::Transform_set_position(self->target, ve::Transform_get_position(first));
        ve::Transform_set_rotation(self->target, ve::Transform_get_rotation(first));
    }
}

void RouteProgressTracker_Update(RouteProgressTracker* self)
{
    const Vector3 position = ve::Transform_get_position(ve::Component_get_transform(self));
    if (self->mode == ProgressMode::Continuous)
    {
        // With no time passed there is no speed to measure, and the division is skipped. The blend
        // factor is dt itself, which smooths jumps: from speed 0, moving 0.5 units in 0.02 s
        // measures 25 and raises the speed to 0.5.
        const float dt = ve::Time_get_deltaTime();
        if (dt > 0.0f)
            self->speed = ve::Mathf_Lerp(self->speed, ve::Vector3_Magnitude(ve::Vector3_op_Subtraction(self->previousPosition, position)) / dt, dt);
        // Both samples use the distanceDone left by the previous frame, since progress moves on
        // only at the end.
        const RouteSample lead = WaypointRoute_SampleAt(self->route, self->distanceDone + self->targetLeadOffset + self->targetLeadFactor * self->speed);
        ve::Transform_set_position(self->target, lead.position);
        const RouteSample heading = WaypointRoute_SampleAt(self->route, self->distanceDone + self->headingLeadOffset + self->headingLeadFactor * self->speed);
        ve::Transform_set_rotation(self->target, ve::Quaternion_LookRotation(heading.direction, kRouteWorldUp));
        // Half the gap per frame lets the progress point catch up gradually.
        AdvancePastObject(self, position, 0.5f);
        return;
    }
    managed::Array* waypoints = WaypointRoute_get_Waypoints(self->route);
    // The target still stands on the current waypoint here. Arrival moves the index on, and the
    // modulo starts a new lap after the last waypoint.
    if (ve::Vector3_Magnitude(ve::Vector3_op_Subtraction(ve::Transform_get_position(self->target), position)) < self->arrivalRadius)
        self->progressIndex = (self->progressIndex + 1) % int32_t(managed::ArrayGetLength(waypoints));
    auto* next = static_cast<ve::Transform*>(managed::ArrayGetRef(waypoints, size_t(self->progressIndex)));
    ve::Transform_set_position(self->target, ve::Transform_get_position(next));
    ve::Transform_set_rotation(self->target, ve::Transform_get_rotation(next));
    // Hopping takes the whole gap at once; distanceDone is kept up here too, though the target
    // follows progressIndex.
    AdvancePastObject(self, position, 1.0f);
}

RouteSample RouteProgressTracker_get_progressSample(RouteProgressTracker* self) { return self->progressSample; }

void RouteProgressTracker_OnDrawGizmos(RouteProgressTracker* self)
{
    // Outside play, Start may not have made the target nor Awake the cache that is sampled below.
    if (!ve::Application_get_isPlaying())
        return;
    const Vector3 own = ve::Transform_get_position(ve::Component_get_transform(self));
    const Vector3 aim = ve::Transform_get_position(self->target);
    ve::Gizmos_set_color(ve::Color_get_green());
    ve::Gizmos_DrawLine(own, aim);
    ve::Gizmos_DrawWireSphere(WaypointRoute_PositionAt(self->route, self->distanceDone), 1.0f);
    ve::Gizmos_set_color(ve::Color_get_yellow());
    ve::Gizmos_DrawLine(aim, ve::Vector3_op_Addition(aim, ve::Transform_get_forward(self->target)));
}

// Each type is declared before a field or method names it through Get().
void DeclareRouteTrackingClasses(managed::Image* image)
{
    using namespace managed;
    Class* behaviour = ClassOf<ve::MonoBehaviour>();
    // Marks what the code computes while running, as opposed to the settings saved with a scene.
    constexpr uint32_t kState = kFieldPrivate | kFieldNotSerialized;

    // Classes first: the set and the route refer to each other.
    auto set = DeclareClass<WaypointSet>(image, "", "WaypointSet", nullptr, kClassPublic | kClassSerializable);
    auto route = DeclareClass<WaypointRoute>(image, "", "WaypointRoute", behaviour);
    auto sample = DeclareValueType<RouteSample>(image, "", "RouteSample", kClassPublic | kClassSealed);
    set.FieldOf("route", &WaypointSet::route, TypeRef{route.Get()}, kState);
    set.FieldOf("items", &WaypointSet::items, ArrayOf(ClassOf<ve::Transform>()));
    set.InstanceMethod<&WaypointSetCtor>(".ctor");

    route.FieldOf("waypoints", &WaypointRoute::waypoints, TypeRef{set.Get()});
    route.Field("smooth", &WaypointRoute::smooth);
    route.Field("pointCount", &WaypointRoute::pointCount, kState);
    route.FieldOf("cachedPositions", &WaypointRoute::cachedPositions, ArrayOf(ClassOf<Vector3>()), kState);
    route.FieldOf("cachedDistances", &WaypointRoute::cachedDistances, ArrayOf(ClassOf<float>()), kState);
    route.Field("previewSteps", &WaypointRoute::previewSteps);
    route.Field("totalLength", &WaypointRoute::totalLength, kState);
    for (auto [name, member] : {std::pair{"index0", &WaypointRoute::index0}, std::pair{"index1", &WaypointRoute::index1},
                                std::pair{"index2", &WaypointRoute::index2}, std::pair{"index3", &WaypointRoute::index3}})
        route.Field(name, member, kState);
    route.Field("blend", &WaypointRoute::blend, kState);
    for (auto [name, member] : {std::pair{"control0", &WaypointRoute::control0}, std::pair{"control1", &WaypointRoute::control1},
                                std::pair{"control2", &WaypointRoute::control2}, std::pair{"control3", &WaypointRoute::control3}})
        route.Field(name, member, kState);
    route.InstanceMethod<&RouteCtor>(".ctor");
    route.InstanceMethod<&WaypointRoute_Awake>("Awake", kMethodPrivate);
    route.InstanceMethod<&WaypointRoute_SampleAt>("SampleAt").Returns(sample.Get());
    route.InstanceMethod<&WaypointRoute_PositionAt>("PositionAt");
    // Takes no route, hence Method rather than InstanceMethod.
    route.Method<&WaypointRoute_SplinePoint>("SplinePoint", kMethodPrivate);
    route.InstanceMethod<&WaypointRoute_get_totalLength>("get_totalLength");
    route.InstanceMethod<&WaypointRoute_set_totalLength>("set_totalLength");
    // The native return type is a bare array, so the element type has to be stated here.
    route.InstanceMethod<&WaypointRoute_get_Waypoints>("get_Waypoints").Returns(ArrayClassOf(ClassOf<ve::Transform>(), 1));
    route.InstanceMethod<&WaypointRoute_OnDrawGizmos>("OnDrawGizmos", kMethodPrivate);
    route.InstanceMethod<&WaypointRoute_OnDrawGizmosSelected>("OnDrawGizmosSelected", kMethodPrivate);

    sample.Field("position", &RouteSample::position);
    sample.Field("direction", &RouteSample::direction);

    // Declared ahead of the tracker, whose mode field refers to it.
    auto mode = DeclareEnum<ProgressMode>(image, "", "ProgressMode");
    mode.Constant("Continuous", ProgressMode::Continuous, mode.Get());
    mode.Constant("WaypointHopping", ProgressMode::WaypointHopping, mode.Get());

    auto tracker = DeclareClass<RouteProgressTracker>(image, "", "RouteProgressTracker", behaviour);
    tracker.FieldOf("route", &RouteProgressTracker::route, TypeRef{route.Get()});
    for (auto [name, member] : {std::pair{"targetLeadOffset", &RouteProgressTracker::targetLeadOffset},
                                std::pair{"targetLeadFactor", &RouteProgressTracker::targetLeadFactor},
                                std::pair{"headingLeadOffset", &RouteProgressTracker::headingLeadOffset},
                                std::pair{"headingLeadFactor", &RouteProgressTracker::headingLeadFactor}})
        tracker.Field(name, member);
    tracker.FieldOf("mode", &RouteProgressTracker::mode, TypeRef{mode.Get()});
    tracker.Field("arrivalRadius", &RouteProgressTracker::arrivalRadius);
    tracker.FieldOf("progressSample", &RouteProgressTracker::progressSample, TypeRef{sample.Get()}, kState);
    tracker.Field("target", &RouteProgressTracker::target);
    tracker.Field("distanceDone", &RouteProgressTracker::distanceDone, kState);
    tracker.Field("progressIndex", &RouteProgressTracker::progressIndex, kState);
    tracker.Field("previousPosition", &RouteProgressTracker::previousPosition, kState);
    tracker.Field("speed", &RouteProgressTracker::speed, kState);
    tracker.InstanceMethod<&TrackerCtor>(".ctor");
    tracker.InstanceMethod<&RouteProgressTracker_Start>("Start", kMethodPrivate);
    tracker.InstanceMethod<&RouteProgressTracker_RestartProgress>("RestartProgress");
    tracker.InstanceMethod<&RouteProgressTracker_Update>("Update", kMethodPrivate);
    tracker.InstanceMethod<&RouteProgressTracker_get_progressSample>("get_progressSample").Returns(sample.Get());
    tracker.InstanceMethod<&RouteProgressTracker_OnDrawGizmos>("OnDrawGizmos", kMethodPrivate);
}
