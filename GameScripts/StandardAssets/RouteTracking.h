#pragma once
// The standard assets' waypoint route and route progress tracker, in "Assembly-CSharp.dll" (global
// namespace):
// - WaypointRoute: a closed loop through its waypoints (cached at awake), sampled at any distance
//   along it (wrapped into one lap) as straight segments or as a uniform Catmull-Rom spline.
// - RouteProgressTracker: measures how far along its route its object has come and keeps a target
//   transform ahead of it on the route (further ahead the faster it goes), or, hopping, at the next
//   waypoint once the object comes within arrivalRadius of the current one.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"

namespace StandardAssets
{
    // Appended to the tracker's object name for the target it makes when it has none.
    inline constexpr const char* kRouteTargetSuffix = " Route Target";
}

class WaypointRoute;

// The route's waypoints (a serialized record of the route).
class WaypointSet : public managed::Object
{
public:
    WaypointRoute* route;
    managed::Array* items;  // Transform[]
};

class WaypointRoute : public VeltoEngine::MonoBehaviour
{
public:
    WaypointSet* waypoints;
    bool smooth;
    int32_t pointCount;
    managed::Array* cachedPositions;  // Vector3[]
    managed::Array* cachedDistances;  // float[]
    float previewSteps;
    float totalLength;
    int32_t index0, index1, index2, index3;
    float blend;
    VeltoEngine::Vector3 control0, control1, control2, control3;
};

// A point on the route and the route's direction there (unit length, or zero).
struct RouteSample
{
    VeltoEngine::Vector3 position;
    VeltoEngine::Vector3 direction;
};

void WaypointRoute_Awake(WaypointRoute* self);
RouteSample WaypointRoute_SampleAt(WaypointRoute* self, float distance);
VeltoEngine::Vector3 WaypointRoute_PositionAt(WaypointRoute* self, float distance);
VeltoEngine::Vector3 WaypointRoute_SplinePoint(VeltoEngine::Vector3 p0, VeltoEngine::Vector3 p1, VeltoEngine::Vector3 p2, VeltoEngine::Vector3 p3, float t);
float WaypointRoute_get_totalLength(WaypointRoute* self);
void WaypointRoute_set_totalLength(WaypointRoute* self, float value);
managed::Array* WaypointRoute_get_Waypoints(WaypointRoute* self);
void WaypointRoute_OnDrawGizmos(WaypointRoute* self);
void WaypointRoute_OnDrawGizmosSelected(WaypointRoute* self);

enum class ProgressMode : int32_t
{
    Continuous = 0,
    WaypointHopping = 1,
};

class RouteProgressTracker : public VeltoEngine::MonoBehaviour
{
public:
    WaypointRoute* route;
    float targetLeadOffset;
    float targetLeadFactor;
    float headingLeadOffset;
    float headingLeadFactor;
    ProgressMode mode;
    float arrivalRadius;
    RouteSample progressSample;
    VeltoEngine::Transform* target;
    float distanceDone;
    int32_t progressIndex;
    VeltoEngine::Vector3 previousPosition;
    float speed;
};
void RouteProgressTracker_Start(RouteProgressTracker* self);
void RouteProgressTracker_RestartProgress(RouteProgressTracker* self);
void RouteProgressTracker_Update(RouteProgressTracker* self);
RouteSample RouteProgressTracker_get_progressSample(RouteProgressTracker* self);
void RouteProgressTracker_OnDrawGizmos(RouteProgressTracker* self);

void DeclareRouteTrackingClasses(managed::Image* image);
