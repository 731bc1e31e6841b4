#pragma once
// The sizes, weights, matrices and choices of the stack's depth, temporal and debug effects, as
// plain functions of their inputs: motion blur and frame blending, temporal antialiasing,
// screen-space reflections, ambient occlusion, depth of field, eye adaptation, deferred fog and the
// debug views. The components read the camera and the settings and call these.
#include <cstdint>
#include <vector>

#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"

namespace postfx
{
    // Camera depth-texture flags.
    enum : int32_t
    {
        kDepthFlag = 1,
        kDepthNormalsFlag = 2,
        kMotionVectorsFlag = 4,
    };
    // Camera events the effects record at.
    enum : int32_t
    {
        kEventBeforeImageEffectsOpaque = 12,
        kEventAfterImageEffectsOpaque = 13,
        kEventBeforeImageEffects = 18,
        kEventAfterFinalPass = 9,
        kEventBeforeReflections = 21,
    };
    // Render-texture formats used here.
    enum : int32_t
    {
        kFormatARGB32 = 0,
        kFormatARGBHalf = 2,
        kFormatDefault = 7,
        kFormatARGB2101010 = 8,
        kFormatDefaultHDR = 9,
        kFormatRGHalf = 13,
        kFormatRFloat = 14,
        kFormatRHalf = 15,
        kFormatR8 = 16,
    };

    // ---- Motion blur and frame blending ----
    struct ReconstructionSizes
    {
        int32_t maxBlurRadius;  // R, in pixels (at least 1)
        int32_t tileSize;       // T, the smallest multiple of 8 not below R
        int32_t tileMaxLoop;    // T / 8
        VeltoEngine::Vector4 tileMaxOffset;
    };
    // R = 5 % of the height; heights below 20 pixels keep a radius of 1 so the reciprocal stays finite.
    ReconstructionSizes ReconstructionSizesFor(int32_t height);
    // Half the sample count, within 1 to 64.
    int32_t ReconstructionLoopCount(int32_t sampleCount);
    // 80 at strength 0 to 16 at strength 1 (strength clamped to 0..1).
    float FrameBlendingCoefficient(float strength);
    // exp((frameTime - now) * c); 0 for a slot never recorded (time about 0).
    float FrameBlendingWeight(float frameTime, float now, float strength);
    // The ring slots of the four frames before the current frame count, the newest first.
    void FrameBlendingSlots(int32_t frameCount, int32_t slots[4]);
    bool MotionBlurActive(bool enabled, float shutterAngle, float frameBlending, bool supportsMotionVectors, int32_t deviceType, bool interrupted);
    // What the camera renders for motion blur: depth and motion vectors for the shutter's
    // reconstruction; nothing for frame blending alone, whose passes read neither.
    int32_t MotionBlurCameraFlags(float shutterAngle);

    // ---- Temporal antialiasing ----
    // The radical inverse of index in the base.
    float HaltonSequence(int32_t index, int32_t radix);
    // (H(i, 2), H(i, 3)) of sample index i (masked to 0..1023).
    VeltoEngine::Vector2 TaaJitterOffset(int32_t sampleIndex);
    // The next sample index: 0..7, then 0 again.
    int32_t NextTaaSample(int32_t sampleIndex);
    // The perspective projection shifted by offset pixels on a width x height target.
    VeltoEngine::Matrix4x4 JitteredPerspective(float fieldOfView, float aspect, float nearPlane, float farPlane, float width, float height,
                                               VeltoEngine::Vector2 offset);
    // The orthographic projection of that size shifted the same way.
    VeltoEngine::Matrix4x4 JitteredOrthographic(float orthographicSize, float aspect, float nearPlane, float farPlane, float width, float height,
                                                VeltoEngine::Vector2 offset);
    bool TaaActive(bool enabled, int32_t method, bool supportsMotionVectors, int32_t renderTargetCount, bool interrupted);

    // ---- Screen-space reflections ----
    struct ReflectionSizes
    {
        int32_t width, height;  // the reflection buffer
        int32_t mipWidth[5], mipHeight[5];
    };
    // Quality 0 is full resolution, anything else half.
    ReflectionSizes ReflectionSizesFor(int32_t width, int32_t height, int32_t quality);
    // Half float for HDR cameras, else 32-bit ARGB.
    int32_t ReflectionIntermediateFormat(bool hdr);
    float PixelsPerMeterAtOneMeter(int32_t width, float fieldOfView);
    VeltoEngine::Vector4 ReflectionProjectionInfo(const VeltoEngine::Matrix4x4& projection, int32_t width, int32_t height);
    VeltoEngine::Vector4 ReflectionCameraClipInfo(float nearPlane, float farPlane);
    // The projection followed by the mapping of clip space onto the width x height pixel grid.
    VeltoEngine::Matrix4x4 ProjectToPixelMatrix(const VeltoEngine::Matrix4x4& projection, int32_t width, int32_t height);

    // ---- Ambient occlusion ----
    enum : int32_t
    {
        kOcclusionFromDepth = 0,
        kOcclusionFromDepthNormals = 1,
        kOcclusionFromGBuffer = 2,
    };
    int32_t OcclusionSource(bool gBufferAvailable, bool forceForwardCompatibility, bool highPrecision);
    // 3 from the depth texture, 2 from the depth-normals texture, 0 from the G-buffer.
    int32_t OcclusionCameraFlags(int32_t source);
    bool AmbientOnlySupported(bool allowHdr, bool ambientOnly, bool gBufferAvailable, bool forceForwardCompatibility);
    // 21 in ambient-only mode (unless the occlusion debug view is on), else 12.
    int32_t OcclusionCameraEvent(bool ambientOnlySupported, int32_t debugMode);
    // The fog keyword of a scene fog mode: 1 linear, 2 exponential, 3 exponential squared; 0 none.
    int32_t FogKeywordIndex(int32_t fogMode);

    // ---- Depth of field ----
    // Metres: the set length in millimetres / 1000, or from a 24 mm film height and the vertical field of view.
    float FocalLength(bool useCameraFov, float focalLengthMillimetres, float fieldOfView);
    // min(0.05, (kernel * 4 + 6) / height), as a fraction of the height.
    float MaxCoCRadius(int32_t kernelSize, float height);
    struct LensValues
    {
        float focusDistance;  // at least the focal length
        float coefficient;
        float maxCoC;
    };
    LensValues LensValuesFor(float focalLength, float focusDistance, float aperture, int32_t kernelSize, float height);

    // ---- Eye adaptation ----
    // high within 1.01..99, low within 1..high - 0.01.
    void ClampPercents(float lowPercent, float highPercent, float& low, float& high);
    VeltoEngine::Vector4 HistogramScaleOffsetRes(int32_t logMin, int32_t logMax, int32_t width, int32_t height);
    // One thread group per 16 x 16 pixels.
    int32_t HistogramGroups(int32_t size);

    // ---- Deferred fog ----
    // The fog colour the shader takes: linear space when the engine works in linear colour.
    VeltoEngine::Color FogColor(VeltoEngine::Color color, bool linearColorSpace);

    // ---- Debug views ----
    bool DebugViewDrawnByComponent(int32_t mode);
    int32_t DebugViewCameraFlags(int32_t mode);
    int32_t DebugViewCameraEvent(int32_t mode);
    // Columns of the arrow grid: rows x width / height in whole numbers, 0 without a height.
    int32_t ArrowColumns(int32_t rows, int32_t screenWidth, int32_t screenHeight);
    // Six vertices (three line segments) per arrow, row by row; each with its cell centre's coordinate.
    void BuildArrowVertices(int32_t columns, int32_t rows, std::vector<VeltoEngine::Vector3>& positions, std::vector<VeltoEngine::Vector2>& uvs);
}
