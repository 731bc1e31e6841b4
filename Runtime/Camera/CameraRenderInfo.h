#pragma once
// The render information handed to the will-render callbacks of renderer types.
#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

class Camera;

struct CameraRenderInfo
{
    int32_t kind = 0;               // the camera kind; 1 for a light's view
    Matrix4x4f viewMatrix;          // the matrix the caller renders with
    Matrix4x4f worldToCamera;
    Matrix4x4f cullingMatrix;
    Vector3f velocity = Vector3f(0, 0, 0);
    float viewWidth = 0;            // between the pixel rectangle's left and right edges at the far plane
    float farDistance = 0;
    uint8_t orthographic = 0;

    static CameraRenderInfo FromCamera(Camera& camera, const Matrix4x4f& viewMatrix);
};
