#pragma once
// The job layer of scene culling and the camera side of shadow-caster culling: the range jobs over
// the renderer scene's five lists with their in-order join, the camera's shadow culling input, the
// caster volume planes of a light, the caster culling of one light, and the receivers' shadow fade
// values.
#include <cstdint>

#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Vector4.h"

class Camera;
struct CameraCullingParameters;
struct CullResults;
struct CameraRenderInfo;

enum { kMinNodesPerSceneCullingJob = 256, kMinNodesPerCasterCullingJob = 4096 };

// Culls the five groups into the output lists (already allocated): per group with nodes, range jobs
// of at least 256 nodes and a join that makes the survivors contiguous in node order. outFence
// completes when every group is joined.
void ScheduleSceneListCulling(JobFence& outFence, const JobFence& dependency, const SceneCullingParameters& parameters,
                              const SceneCullingGroup groups[kSceneCullingListCount], CullingOutput& output);
// What one range of one group runs: the basic test (shadows-only dropped), the frustum, the layer
// distance and the custom callback, writing the survivors from the range's first index.
void CullSceneListRange(const SceneCullingParameters& parameters, const SceneCullingGroup& group, int first, int end, IndexList& output);

// The camera's shadow culling input from its culling record.
void FillShadowCullingInput(const CameraCullingParameters& cullingInfo, int32_t replacementShader, int32_t replacementTag,
                            const SceneCullingParameters& sceneParameters, bool sphereFit, ShadowCullingInput& out, float shadowDistance);

// Caster volume planes of a light: up to 10 planes into out; the count.
int BuildCasterVolumePlanes(bool orthographic, const Plane planes[6], const Matrix4x4f& inverseViewProjection, const Vector3f& cameraPosition,
                            int lightType, const Vector3f& lightVector, Plane out[kMaxCullingPlanes], const bool skip[6], float nearFraction,
                            float farFraction);

// A light as caster culling reads it.
struct ShadowCasterLight
{
    int32_t type = 1;                  // 0 spot, 1 directional, 2 point
    Matrix4x4f localToWorld;
    Matrix4x4f worldToLocal;
    float range = 10;
    float spotCotangent = 1;
    uint32_t cullingMask = 0xFFFFFFFFu;
    bool excludeLightmapped = false;   // its baked shadows cover static casters
};

// One shadow-casting light's caster culling: its parameters, five caster lists and boxes, and the
// fence of its jobs.
struct ShadowCasterCullRecord
{
    int32_t lightIndex = 0;
    SceneCullingParameters parameters;
    CullingOutput casters;
    MinMaxAABB listBounds[kSceneCullingListCount];
    MinMaxAABB bounds;
    bool wantsBounds = true;
    JobFence fence;
};

// The light's caster planes and parameters: the camera's scene parameters with the caster volume.
void PrepareLightCasterCulling(const ShadowCasterLight& light, const ShadowCullingInput& input, SceneCullingParameters& outParameters);
// Culls the casters of one light over the groups after the dependency; the record's lists are
// allocated here and freed by FreeShadowCasterCullRecord.
void ScheduleLightCasterCulling(const ShadowCasterLight& light, const ShadowCullingInput& input, const SceneCullingParameters& sceneParameters,
                                const SceneCullingGroup groups[kSceneCullingListCount], const JobFence& dependency, ShadowCasterCullRecord& record);
void FreeShadowCasterCullRecord(ShadowCasterCullRecord& record);

// ---- Directional cascades --------------------------------------------------------------------------

enum { kMaxShadowCascades = 4 };

// One caster node of a light's shadow map: its world box, the cascades it is drawn in (bit k), its
// node in the shadow map's caster queue and the range of its material records there.
struct CasterNodeRecord
{
    const AABB* bounds = nullptr;
    uint32_t passMask = 1;
    uint32_t nodeIndex = 0;
    uint32_t firstMaterial = 0;
    uint32_t endMaterial = 0;
};

// What the cascade culling reads of one directional cascade: whether it is used, its split sphere
// and its near and far distances from the camera.
struct ShadowCascade
{
    bool valid = false;
    Vector3f splitCenter = Vector3f(0, 0, 0);
    float splitRadius = -1e9f;
    float nearDistance = 0;
    float farDistance = 0;
};

// Fills each caster's cascade mask (directional lights; also whenever cascadeCount is not 1):
// swept-sphere tests against the cascades' split spheres in light space, then, with several
// cascades, the cascades' caster volumes. worldToLight rotates world directions into light space.
void ComputeCascadeCasterMasks(CasterNodeRecord* casters, int casterCount, const ShadowCascade* cascades, int cascadeCount,
                               const Matrix4x4f& worldToLight, const Vector3f& lightForward, const ShadowCullingInput& input, int lightType);
// How far a caster of radius r at the centre may reach along the direction and still shadow the
// receiver volume; 0 when the ray hits no plane.
float DistanceToReceiverVolume(const Vector3f& direction, const Vector3f& center, const Plane* planes, int planeCount, float radius);
// The sphere swept from a to b with radius r lies inside the sphere (c, R).
bool IsSweptSphereInsideSphere(const Vector3f& a, const Vector3f& b, float r, const Vector3f& c, float R);

// Hands each renderer type with will-render callbacks the casters of that type in the five lists.
void InvokeShadowCasterTypeCallbacks(const CullingOutput& casters, const SceneCullingGroup groups[kSceneCullingListCount], const CameraRenderInfo& info);

// 0.4 for orthographic cameras, else 0.4 x min(1 - fov / 180, 1), 0 when that is negative.
float GetShadowFadeFraction(bool orthographic, float fieldOfView);
// (fade centre, 1 with sphere fit), the shadow distance, and the fade radius (the shadow distance
// without sphere fit).
void GetShadowFadeCenterAndType(const ShadowCullingInput& input, Vector4f& outVector, float& outShadowDistance, float& outFadeRadius);
// The "_LightShadowData" vector.
void ComputeLightShadowFadeVector(float farClip, Vector4f& out, float strength, float shadowDistance, float fadeRadius);
