#pragma once
// A shadowed light's shadow map in the making: the self-contained job argument the main thread fills
// (cascade splits, map size and format, a copy of the camera's shadow culling input, the casters'
// render nodes) and the job that gathers the casters' materials and bounds and computes the view,
// projection and world-to-shadow matrices of every cascade, cube face or the spot frustum.
#include <cstddef>
#include <cstdint>

#include "Runtime/Camera/CullingJobs.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/dynamic_array.h"

class SharedLightData;
class Shader;
struct SharedMaterialData;
struct CullResults;
struct CulledLight;

// One material of a caster: the sub-mesh it draws, the subshader whose shadow caster pass draws it,
// the shader to draw with (the camera's replacement shader when it has one) and the material.
struct CasterMaterialRecord
{
    int32_t subsetIndex = 0;
    int32_t subShaderIndex = 0;
    Shader* shader = nullptr;
    SharedMaterialData* material = nullptr;
};

// One directional cascade as the job computes it.
struct CascadeRecord
{
    bool valid = false;
    Matrix4x4f lightToWorld;
    Matrix4x4f worldToLightView;  // lightToWorld with its Z axis negated, inverted
    Matrix4x4f projection;        // orthographic, before the device's depth convention
    Matrix4x4f worldToShadow;     // texture space, before atlas placement
    Vector3f splitCenter = Vector3f(0, 0, 0);
    float splitRadius = -1e9f;
    float texelSizeX = 0, texelSizeY = 0;  // world units per texel
    float nearDistance = 0, farDistance = 0;  // from the camera
    float orthoNear = 0, orthoFar = 0;
};

enum { kShadowCubeFaceCount = 6 };

// The argument of one light's shadow map job, owned by whoever holds its last reference.
class ShadowMapJobHeader : public GfxDeviceAsyncCommandArg
{
public:
    // Takes one reference on the light data; the caster queue lives in the temporary job label.
    ShadowMapJobHeader(SharedLightData& lightData, const MinMaxAABB* receiverBounds);
    // Waits for the caster preparation's fences, drops the light data's reference.
    ~ShadowMapJobHeader() override;
    ShadowMapJobHeader(const ShadowMapJobHeader&) = delete;
    ShadowMapJobHeader& operator=(const ShadowMapJobHeader&) = delete;

    // Headers live in the temporary job label, 16-byte aligned, whoever frees them.
    static void* operator new(size_t size);
    static void operator delete(void* memory);

    SharedLightData* lightData = nullptr;
    const MinMaxAABB* receiverBounds = nullptr;
    int32_t projection = 0;  // 0 box fit, 1 sphere fit
    int32_t width = 0, height = 0;
    bool isCube = false;
    int32_t resolutionShift = 0;
    int32_t customResolution = 0;
    float nearPlaneOffset = 0;
    int32_t format = 0;      // render texture format of the map
    int32_t depthBits = 1;
    Matrix4x4f cameraProjection;   // sphere fit
    Matrix4x4f cameraToWorld;      // sphere fit
    MinMaxAABB casterBounds;
    ShadowCullingInput cullData;
    dynamic_array<CasterNodeRecord> casterNodes;
    dynamic_array<CasterMaterialRecord> casterMaterials;

    // The light as the job and the renderer read it.
    int32_t lightType = 1;
    float lightRange = 0;    // the area range for area lights
    int32_t shadowType = 0;
    float bias = 0, normalBias = 0, nearPlane = 0;
    Vector3f lightPosition = Vector3f(0, 0, 0);
    Vector3f lightForward = Vector3f(0, 0, 1);  // third column of the light's local-to-world

    RenderNodeQueue casterQueue;
    Matrix4x4f worldToShadow[kMaxShadowCascades];  // final, after atlas placement
    JobFence jobFence;
    CascadeRecord cascades[kMaxShadowCascades];
    Vector4f splitSpheres[kMaxShadowCascades];  // centre, squared radius
    float splits[kMaxShadowCascades + 1] = {};
    float splitFractions[kMaxShadowCascades + 1] = {};
    int32_t columns = 1, rows = 1;
    int32_t cellWidth = 0, cellHeight = 0;
    int32_t cascadeRecordCount = 0;
    int32_t cascadeCount = 0;
    Matrix4x4f cubeViews[kShadowCubeFaceCount];
    Matrix4x4f cubeProjections[kShadowCubeFaceCount];
    Vector3f cubeDirections[kShadowCubeFaceCount];
    Matrix4x4f spotView;
    Matrix4x4f spotProjection;
    bool useCascadedShadowMaps = false;
    bool hasShadows = false;
    bool hasSoftShadows = false;
    bool reversedDepth = false;
    int32_t qualityShadows = 0;
    float qualityShadowDistance = 0;

    // The receivers' box as the caller passed it; receiverBounds points here, so the caller's box
    // need not outlive the job.
    MinMaxAABB receiverBoundsCopy;
    // The light's rotation and position (and its inverse) and spot cotangent, copied by the job.
    Matrix4x4f lightToWorld;
    Matrix4x4f worldToLight;
    float spotCotangent = 1;
    // The camera's replacement shader, resolved on the main thread (null without one).
    Shader* replacementShader = nullptr;
};

// The map size for a light; projectedSize is its screen rectangle as fractions of the viewport.
int ChooseShadowMapSize(const ShadowCullingInput& cullData, int lightType, const Vector2f& projectedSize, int resolutionShift,
                        int customResolution);
// The upper bound ChooseShadowMapSize clamps to.
int GetShadowMapSizeLimit(int lightType, int customResolution, int resolutionShift);

// The shadow-caster culling of a visible shadowed light for receivers in the given bounds (already
// widened by the caller), scheduled on the job system; null when the light casts nothing here.
// Freed by ReleaseShadowCasterCulling once its shadow map job has been prepared.
[[nodiscard]] ShadowCasterCullRecord* CullShadowCasters(CullResults& results, const CulledLight& light, const MinMaxAABB& receiverBounds);
void ReleaseShadowCasterCulling(ShadowCasterCullRecord* record);

// Prepares and schedules the shadow map job of a visible light from its caster culling and the
// receivers' bounds; null when the light gets no shadow map this frame.
[[nodiscard]] ShadowMapJobHeader* PrepareShadowMapJob(CullResults& results, const CulledLight& light, ShadowCasterCullRecord& casters,
                                                      const MinMaxAABB& receiverBounds);
// The job itself (scheduled by the preparation; tests run it directly).
void ShadowMapJob(ShadowMapJobHeader* header);
