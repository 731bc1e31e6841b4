#pragma once
// Per-object light and reflection-probe lists: for every node of a render node queue, the lights
// that touch it (most important first) and the reflection probes whose boxes overlap it, computed
// in range jobs and joined into one compact output read by node index.
#include <cstdint>
#include <memory>

#include "Runtime/Camera/LightTypes.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Utilities/dynamic_array.h"

class RenderNodeQueue;
struct RenderNodeMaterial;
struct ActiveLightList;

// One light of the active-lights list, with the values culling and the per-object lists read.
struct ActiveLightRecord
{
    int32_t type = kLightPoint;
    int32_t shadowType = 0;            // 0: no shadows
    Vector3f position = Vector3f(0, 0, 0);
    float range = 10;
    float spotCotangent = 1;           // cotangent of half the spot angle
    Matrix4x4f worldToLight;
    int32_t bakeValue = 0;             // non-zero: baked into lightmaps
    uint32_t cullingMask = 0xFFFFFFFFu;
    AABB bounds;
    Sphere sphere;                     // centre and range
    float importance = 1;              // intensity x luminance of the colour
    int32_t renderMode = 0;            // 0 auto, 1 important, 2 not important
};

enum ActiveLightRun
{
    kRunDirectional = 0,
    kRunSpot = 1,
    kRunPoint = 2,
    kRunSpotLate = 3,
    kRunPointLate = 4,
    kActiveLightRunCount = 5,
};

// The lights in five consecutive runs whose lengths are recorded.
struct ActiveLights
{
    dynamic_array<ActiveLightRecord> lights;
    int32_t runCounts[kActiveLightRunCount] = {};
    bool hasMainLight = false;
    // The lighting layer's full records of the same lights, in the same order (with the references
    // on their light data that the render loops read colours, directions and cookies from); null
    // when light culling did not run. The last holder releases them.
    std::shared_ptr<const ActiveLightList> culledLights;
};

// A reflection probe as the per-object lists read it: its box and identifier.
struct ReflectionProbeRecord
{
    AABB box;
    int32_t identifier = -1;
};

struct LightEntry
{
    int32_t lightIndex;
    float importance;
};

// The joined lists: node i's lights are entries [offset[i] & 0x7FFFFFFF, offset[i + 1] & 0x7FFFFFFF)
// (bit 31: a light of the late spot or point run touches it); its probes [probeOffsets[i],
// probeOffsets[i + 1]).
struct PerObjectLightingLists
{
    PerObjectLightingLists();
    JobFence lightFence;
    JobFence probeFence;
    dynamic_array<LightEntry> lightEntries;
    dynamic_array<uint32_t> lightOffsets;
    dynamic_array<int32_t> probeIndices;
    dynamic_array<uint32_t> probeOffsets;
};

inline constexpr uint32_t kLightOffsetLateRunBit = 0x80000000u;

// What decides which nodes need lights on the deferred paths.
struct PerObjectLightingSettings
{
    int32_t renderingPath = 1;         // 0 vertex-lit, 1 forward, 2 legacy deferred, 3 deferred
    int32_t maxColorTargets = 8;       // the device's simultaneous colour targets
};

// Nothing for an empty queue or light list; otherwise the light jobs and their join (output's light
// fence).
void SchedulePerObjectLightCulling(const PerObjectLightingSettings& settings, const RenderNodeQueue& queue, const ActiveLights& lights,
                                   PerObjectLightingLists& output);
void SchedulePerObjectReflectionProbeCulling(const RenderNodeQueue& queue, const dynamic_array<ReflectionProbeRecord>& probes, PerObjectLightingLists& output);

// The importance of a light for a node whose world-bounds centre is given.
float CalculateLightImportance(const ActiveLightRecord& light, const Vector3f& nodeCenter);
// The job count a computation of `pairs` per job uses for nodeCount nodes and itemCount lights or
// probes.
int CalculatePerObjectMinNodesPerJob(int nodeCount, int itemCount, int pairsPerJob);
