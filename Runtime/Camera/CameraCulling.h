#pragma once
// What a camera's cull is made of: the key by which LOD managers and scene culling know the camera,
// the full culling record of one pass, and the culling request.
#include <cstdint>

#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Transform/Rectf.h"

class Camera;

struct CameraCullingKey
{
    uint32_t cullingMask = 0;
    int32_t cameraInstanceID = 0;
    int32_t flag = 0;  // 0 when a camera fills the key
};

// The camera described completely for one culling pass. `common` is the part the culling results
// keep for the render loop.
struct CameraCullingParameters
{
    SceneCullingParameters common;
    float farClip = 0;
    uint32_t cullingOptions = 0;       // 4 always, 2 with occlusion culling
    int32_t reserved = 0;
    Rectf pixelRect;
    Vector3f viewDirection = Vector3f(0, 0, 0);
    float projectionNear = 0;
    float projectionFar = 0;
    float nearClip = 0;
    float farClipPlane = 0;
    float aspect = 0;
    Matrix4x4f cameraToWorld;
    Matrix4x4f worldToClip;
    Matrix4x4f clipToWorld;
    Matrix4x4f shadowCullingMatrix;
    Matrix4x4f rebuiltProjection;
    Matrix4x4f stereoWorldToClip[2];
    Matrix4x4f worldToCamera;
    Vector3f up = Vector3f(0, 0, 0);
    Vector3f right = Vector3f(0, 0, 0);
    Vector3f forward = Vector3f(0, 0, 0);
    Vector3f eulerAngles = Vector3f(0, 0, 0);
    Vector3f velocity = Vector3f(0, 0, 0);
    float farPlaneWorldWidth = 0;
    Plane shadowCullingPlanes[6];
    Plane shadowReceiverPlanes[6];
    float shadowFarBase = 0;
    float layerCullDistances[kCullingLayerCount] = {};
    uint32_t sphericalLayerCulling = 0;
    CameraCullingKey key;
    int32_t cameraKind = 0;
};

enum CameraCullingFlags
{
    kCullFlagForceEvenIfCameraIsNotActive = 1,
    kCullFlagOcclusionCull = 2,
    kCullFlagNeedsLighting = 4,
    kCullFlagStereo = 8,
};

struct CameraCullingRequest
{
    Camera* camera = nullptr;
    int32_t replacementShader = 0;     // instance id, 0 none
    int32_t replacementTag = 0;
    uint32_t flags = 0;
};

struct CullResults;
// Hands the camera's culling record to the results' shadow culling data (the shadow distance is
// the smaller of the far clip plane and the quality level's shadow distance).
void FillCameraCullingProperties(const CameraCullingParameters& record, CullResults& results);

// The gathering's range count for a group of visible renderers (at least 500 per range).
int CalculateGatherRangeCount(int visibleCount, int workerThreadCount);
