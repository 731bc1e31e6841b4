#pragma once
// Per-camera light culling: the lights of the light manager that can light the view become the
// camera's active-light list. Directional lights come first (the main light leading), then local
// lights whose bounding sphere meets the view (with screen rectangles), then local lights just
// outside it with a fade. The records hold counts on the lights' shared data.
#include <cstdint>
#include <vector>

#include "Runtime/Camera/LightCullingParameters.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

class Light;
struct CullingOutput;

struct LightScreenRect
{
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
};

// One light of a camera's active-light list.
struct CulledLight
{
    SharedLightData* lightData = nullptr;  // holds one count
    int32_t probeOcclusionLightIndex = -1;
    int32_t occlusionMaskChannel = -1;
    int32_t lightmapBakeType = kLightBakeRealtime;
    int32_t mixedLightingMode = 2;
    bool isBaked = false;
    int32_t shadowIndex = -1;
    bool castsShadowsHere = false;
    bool onScreen = false;
    int32_t bakeStatus = 0;
    uint32_t cullingMask = 0;
    bool crossesNearPlane = false;
    bool crossesFarPlane = false;
    Vector3f boundsCenter;
    Vector3f boundsExtents;
    LightScreenRect screenRects[2];
    bool twoEyes = false;
    bool hasCookie = false;
    LightCookieRecord cookie;
    int32_t renderMode = 0;
    int32_t type = 0;
    Vector4f sphere;
    Vector3f position;
    float range = 0.0f;
    float importance = 0.0f;
    bool offScreen = false;
    float fade = 1.0f;
};

// A camera's active lights and their counters.
struct ActiveLightList
{
    std::vector<CulledLight> lights;
    std::vector<int32_t> indices;
    bool hasMainLight = false;
    int directionalCount = 0;
    int visibleSpotCount = 0;
    int visiblePointCount = 0;
    int offScreenSpotCount = 0;
    int offScreenPointCount = 0;
    bool anyDirectionalShadows = false;
    bool localMixedSubtractive = false;
    bool directionalMixedSubtractive = false;
    // Entries of the camera's shadowed-light array handed out as shadow indices.
    int shadowedLightCount = 0;

    // Releases every record's count and empties the list.
    void Clear();
};

// The lights callbacks add during culling, with their spot and point counts.
struct CallbackLights
{
    std::vector<CulledLight> lights;
    int spotCount = 0;
    int pointCount = 0;
};

// The per-camera, per-frame work block of light culling.
struct LightCullingJobData
{
    Vector4f plane;  // forward, -(forward . camera position)
    float farDistance = 0.0f;
    bool shadowsPossible = false;
    uint32_t cullingMask = 0;
    CallbackLights callbackLights;
    std::vector<SharedLightData*> sharedData;
    std::vector<float> fades;
    std::vector<Vector4f> spheres;
    std::vector<int32_t> visible;
    std::vector<int32_t> offScreen;
    std::vector<LightScreenRect> screenRects;  // two per light
    std::vector<int32_t> visibilityMasks;
    std::vector<uint8_t> fullShadows;
    int localLightCount = 0;
    const LightCullingParameters* parameters = nullptr;
    // Per range of the parallel culling: the visible and off-screen parts before packing.
    struct RangeOutput
    {
        std::vector<int32_t> visible;
        std::vector<int32_t> offScreen;
        std::vector<float> offScreenFades;
    };
    RangeOutput ranges[16];
    int rangeStarts[17] = {};
    int rangeCount = 0;
};

bool IsLightValidToRender(const SharedLightData& data, uint32_t cameraCullingMask);
void GatherLightsForCamera(std::vector<Light*>& directional, LightCullingJobData& work, const LightCullingParameters& parameters);
void BuildDirectionalCulledLights(Light* const* lights, int count, ActiveLightList& active);
void SetupLightCullingPlane(const LightCullingParameters& parameters, LightCullingJobData& work);
void InvokeCullLightsCallbacks(LightCullingJobData& work, CullingOutput& output, ActiveLightList& active);
// The parallel sphere test of the gathered local lights; nothing for none.
void ScheduleLightCulling(JobFence& fence, const JobFence& dependency, LightCullingJobData& work);
void BuildLocalCulledLights(LightCullingJobData& work, ActiveLightList& active);
CulledLight& AppendCulledLight(std::vector<CulledLight>& lights);
void FillLocalCulledLight(const LightCullingJobData& work, const LightCullingParameters& parameters, const Vector4f& sphere, const LightScreenRect* rects,
                          bool twoEyes, bool onScreen, SharedLightData& data, CulledLight& record, float fade);
void ComputeLightScreenRects(const LightCullingParameters& parameters, const SharedLightData& data, LightScreenRect rects[2], int32_t& mask);
// Distance of the point outside the planes (0 inside).
float DistanceOutsidePlanes(const Vector4f* planes, int count, const Vector3f& point);

// The whole culling of one camera: gathers, culls (jobs when a job queue runs) and fills the list.
// With no lights and no callbacks the list is simply empty. The culling output is handed to the
// light callbacks.
void CullLightsForCamera(const LightCullingParameters& parameters, CullingOutput* output, ActiveLightList& active);
