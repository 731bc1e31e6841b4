#pragma once
// Corner construction of stretched, horizontal and vertical billboards, called by the billboard
// writers once per call (set-up) and once per particle (corners). Corners are world positions in
// the order top left, top right, bottom right, bottom left; o0 and o1 are the offsets the vertex
// normals bend by.
#include "Modules/ParticleSystem/Rendering/ParticleRenderTypes.h"

// The camera axes scaled per world component by the emitter scale as (x·sx, y·sz, z·sy).
struct ScaledCameraAxes
{
    Vector3f right;
    Vector3f up;
    Vector3f z;
};
ScaledCameraAxes ComputeScaledCameraAxes(const ParticleRenderContext& context);

// Once per call of a stretched writer.
struct StretchSetup
{
    float cameraInverse[9];       // the camera rotation's inverse, row-major
    Vector3f cameraVelocity;      // cameraVelocity × m_CameraVelocityScale × sx
    float lengthFactor = 0.0f;    // m_LengthScale × sx
    float pivotX2 = 0.0f;         // 2 × pivot x (pivoted set), else 0
    float pivotY2 = 0.0f;
    ScaledCameraAxes axes;
};
void PrepareStretchSetup(const ParticleRenderContext& context, const ParticleRendererSettings& settings, bool pivoted, StretchSetup& setup);

// One stretched particle: world position W, simulation-space velocity V, size y after the sprite
// factors, half width hx after the size limits, age fraction.
void StretchQuadCorners(const StretchSetup& setup, const ParticleRenderContext& context, const ParticleRendererSettings& settings,
                        const Vector3f& worldPosition, const Vector3f& velocity, float sizeY, float halfWidth, float ageFraction,
                        Vector3f corners[4], Vector3f& o0, Vector3f& o1);

// One horizontal or vertical particle: half extents hx, hy (0 when expired), z rotation, pivot
// offsets px, py, pz (sprite pivot included; 0 for the plain set).
void PlaneQuadCorners(const ParticleRenderContext& context, const ScaledCameraAxes& axes, const Vector3f& worldPosition, float halfX, float halfY,
                      float rotation, float px, float py, float pz, Vector3f corners[4], Vector3f& o0, Vector3f& o1);

// The cosines and sines a plane quad is laid out with: of its z rotation θ and of θ + π/4, the
// angle of its first corner.
struct PlaneQuadAngles
{
    float cosRotation = 1.0f;
    float sinRotation = 0.0f;
    float cosCorner = 0.70710677f;
    float sinCorner = 0.70710677f;
};
// Both pairs through ParticleSinCos.
PlaneQuadAngles PlaneQuadAnglesOf(float rotation);
// PlaneQuadCorners with the angles already evaluated.
void PlaneQuadCornersAt(const ParticleRenderContext& context, const ScaledCameraAxes& axes, const Vector3f& worldPosition, float halfX, float halfY,
                        const PlaneQuadAngles& angles, float px, float py, float pz, Vector3f corners[4], Vector3f& o0, Vector3f& o1);

// The stretched quads' reciprocal square root of a positive normal value: the processor-style
// 8-bit estimate, times 1.0019569 so it is exact at powers of 4 and within about 0.5% elsewhere.
float StretchReciprocalSqrt(float value);

// The four-lane sine and cosine polynomial the writers share, for one value (with the scaled axes,
// part of the billboard writers).
void ParticleSinCos(float angle, float& sine, float& cosine);
