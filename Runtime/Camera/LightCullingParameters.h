#pragma once
// What a camera's culling hands to light culling: its planes, distances, masks, position and
// view-projection matrices.
#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

struct LightCullingParameters
{
    Vector4f planes[6];  // (normal, distance): n . p + d >= 0 inside
    int planeCount = 0;
    float nearDistance = 0.3f;
    float farDistance = 1000.0f;
    float shadowDistance = 0.0f;
    bool hasShadowCasterSphere = false;
    Vector4f shadowCasterSphere;
    uint32_t cullingMask = 0xFFFFFFFFu;
    Vector3f cameraPosition;
    Vector3f cameraForward;
    uint64_t sceneMask = ~uint64_t(0);
    bool twoEyes = false;
    // Shadows are on for the quality level and the camera (local lights then get shadow indices).
    bool shadowsEnabled = false;
    Matrix4x4f viewProjection;
    Matrix4x4f eyeViewProjection[2];
};
