/*
 * Works out the numbers behind the depth and temporal effects: texture sizes, blend weights,
 * projection matrices, camera flags and events, and whether an effect may run. The functions take
 * plain values and keep no state between calls, so frame counts and sample indices are the
 * caller's to hold. Some results feed others: the Halton values become the jitter that the two
 * projection builders take, and the chosen occlusion source decides the camera flags.
 */
#include "GameScripts/Effects/Post/PostProcessingDepthMaths.h"

#include <algorithm>
#include <cmath>

#include "ManagedApi/CoreModule/Mathf.h"
#include "ManagedApi/CoreModule/QuaternionMatrix.h"

namespace postfx
{
    namespace
    {
        constexpr float kPi = 3.14159265358979f;
        VeltoEngine::Matrix4x4 Zero() { return VeltoEngine::Matrix4x4{}; }
        // Storage is column by column: row 2, column 3 lands at index 14. Code that indexes m
        // directly has to follow the same layout.
        void Set(VeltoEngine::Matrix4x4& m, int row, int column, float value) { m.m[column * 4 + row] = value; }
    }

    // ---- Motion blur and frame blending ----

    ReconstructionSizes ReconstructionSizesFor(int32_t height)
    {
        ReconstructionSizes sizes;
        // Five percent of the height, cut to a whole number and never below 1, so a tiny image
        // still gets a valid tile. At height 1080 this is 54.
        sizes.maxBlurRadius = std::max(int32_t(float(height) * 5.0f / 100.0f), 1);
        // Rounds the radius up to a multiple of 8, so one tile covers the longest blur and the
        // division by 8 below is exact: 54 gives 56, and a loop of 7.
        sizes.tileSize = ((sizes.maxBlurRadius - 1) / 8 + 1) * 8;
        sizes.tileMaxLoop = sizes.tileSize / 8;
        // Centres a loop of unit steps on zero: with 7 steps the offset is -3, and the steps run
        // from -3 to 3.
        const float offset = float(sizes.tileSize / 8 - 1) * -0.5f;
        sizes.tileMaxOffset = {offset, offset, 0.0f, 0.0f};
        return sizes;
    }

    // Half the sample count, held to 1..64: 10 gives 5, 1 still gives one pass, and 200 gives 64.
    int32_t ReconstructionLoopCount(int32_t sampleCount) { return std::clamp(sampleCount / 2, 1, 64); }

    // The decay rate falls as strength rises, from 80 at strength 0 to 16 at strength 1, so
    // stronger blending keeps old frames visible longer.
    float FrameBlendingCoefficient(float strength) { return 80.0f + (16.0f - 80.0f) * VeltoEngine::Mathf_Clamp01(strength); }

    float FrameBlendingWeight(float frameTime, float now, float strength)
    {
        // A time of zero marks a slot with no recorded frame. Without this test such a slot would
        // get a real weight while the clock is still near zero.
        if (VeltoEngine::Mathf_Approximately(frameTime, 0.0f))
            return 0.0f;
        // A frame 1/60 s old weighs about 0.77 at strength 1 and about 0.26 at strength 0.
        return std::exp((frameTime - now) * FrameBlendingCoefficient(strength));
    }

    // Fills the slots from newest to oldest in a ring of four. For frame 5 they are 0, 3, 2, 1;
    // the last is frame 5's own slot, still holding frame 1. The second modulo keeps a negative
    // count within 0..3.
    void FrameBlendingSlots(int32_t frameCount, int32_t slots[4])
    {
        // Frames are recorded after the blend, so during frame n the newest is frame n - 1's.
        for (int k = 1; k <= 4; ++k)
            slots[k - 1] = ((frameCount + 4 - k) % 4 + 4) % 4;
    }

    bool MotionBlurActive(bool enabled, float shutterAngle, float frameBlending, bool supportsMotionVectors, int32_t deviceType, bool interrupted)
    {
        // Motion vectors are needed only for the shutter-angle blur; frame blending alone can keep
        // the effect active without them.
        return enabled && ((shutterAngle > 0.0f && supportsMotionVectors) || frameBlending > 0.0f) && deviceType != 8 && !interrupted;
    }

    // Frame blending alone asks nothing of the camera, so its depth and motion textures are
    // requested only for a positive shutter angle.
    int32_t MotionBlurCameraFlags(float shutterAngle) { return shutterAngle > 0.0f ? kDepthFlag | kMotionVectorsFlag : 0; }

    // ---- Temporal antialiasing ----

    float HaltonSequence(int32_t index, int32_t radix)
    {
        // Mirrors the digits of the index about the radix point. Index 6 in radix 2 is 110, which
        // becomes 0.011, or 0.375. Index 0 gives 0. The radix must be at least 2, since dividing
        // by 1 would never bring the index down to zero.
        float result = 0.0f;
        float fraction = 1.0f / float(radix);
        while (index > 0)
        {
            result += float(index % radix) * fraction;
            index /= radix;
            fraction /= float(radix);
        }
        return result;
    }

    VeltoEngine::Vector2 TaaJitterOffset(int32_t sampleIndex)
    {
        // The mask keeps the index within 0..1023, also for a negative input. Sample 5 gives
        // (0.625, 0.778); both parts lie in [0, 1).
        const int32_t index = sampleIndex & 1023;
        return {HaltonSequence(index, 2), HaltonSequence(index, 3)};
    }

    // Cycles through 0..7; an index already past the end also returns to 0.
    int32_t NextTaaSample(int32_t sampleIndex) { return sampleIndex + 1 >= 8 ? 0 : sampleIndex + 1; }

    VeltoEngine::Matrix4x4 JitteredPerspective(float fieldOfView, float aspect, float nearPlane, float farPlane, float width, float height,
                                               VeltoEngine::Vector2 offset)
    {
        const float vertical = std::tan(0.5f * fieldOfView * kPi / 180.0f);
        const float horizontal = vertical * aspect;
        // The offset is in pixels: the half extent divided by half the width is one pixel's size
        // at unit distance.
        const float x = offset.x * horizontal / (0.5f * width);
        const float y = offset.y * vertical / (0.5f * height);
        const float left = (x - horizontal) * nearPlane, right = (x + horizontal) * nearPlane;
        const float top = (y + vertical) * nearPlane, bottom = (y - vertical) * nearPlane;
        VeltoEngine::Matrix4x4 m = Zero();
        Set(m, 0, 0, 2.0f * nearPlane / (right - left));
        // The jitter ends up here as offset.x / (0.5 * width), about 0.00052 for half a pixel at
        // width 1920. It multiplies view depth, which the perspective divide cancels, so the
        // picture shifts equally at every distance.
        Set(m, 0, 2, (right + left) / (right - left));
        Set(m, 1, 1, 2.0f * nearPlane / (top - bottom));
        Set(m, 1, 2, (top + bottom) / (top - bottom));
        Set(m, 2, 2, -(farPlane + nearPlane) / (farPlane - nearPlane));
        Set(m, 2, 3, -(2.0f * farPlane * nearPlane) / (farPlane - nearPlane));
        Set(m, 3, 2, -1.0f);
        return m;
    }

    VeltoEngine::Matrix4x4 JitteredOrthographic(float orthographicSize, float aspect, float nearPlane, float farPlane, float width, float height,
                                                VeltoEngine::Vector2 offset)
    {
        const float vertical = orthographicSize;
        const float horizontal = vertical * aspect;
        const float x = offset.x * horizontal / (0.5f * width);
        const float y = offset.y * vertical / (0.5f * height);
        // The view box does not widen with distance, so the pixel shift simply moves its edges,
        // without the near-plane factor of the perspective case.
        return VeltoEngine::Matrix4x4_Ortho(x - horizontal, x + horizontal, y - vertical, y + vertical, nearPlane, farPlane);
    }

    bool TaaActive(bool enabled, int32_t method, bool supportsMotionVectors, int32_t renderTargetCount, bool interrupted)
    {
        return enabled && method == 1 && supportsMotionVectors && renderTargetCount >= 2 && !interrupted;
    }

    // ---- Screen-space reflections ----

    ReflectionSizes ReflectionSizesFor(int32_t width, int32_t height, int32_t quality)
    {
        // Quality 0 keeps the full size and any other value halves it. At 1920 wide and quality 1
        // the mip widths are 960, 480, 240, 120 and 60.
        const int32_t divisor = quality == 0 ? 1 : 2;
        ReflectionSizes sizes;
        sizes.width = width / divisor;
        sizes.height = height / divisor;
        for (int i = 0; i < 5; ++i)
        {
            sizes.mipWidth[i] = sizes.width >> i;
            sizes.mipHeight[i] = sizes.height >> i;
        }
        return sizes;
    }

    int32_t ReflectionIntermediateFormat(bool hdr) { return hdr ? kFormatARGBHalf : kFormatARGB32; }

    float PixelsPerMeterAtOneMeter(int32_t width, float fieldOfView)
    {
        // The result is negative: width 1920 at a 90 degree field of view gives -960. Dividing it
        // by a negative view-space z yields a positive pixel size.
        return float(width) / (-2.0f * std::tan(fieldOfView / 180.0f * kPi * 0.5f));
    }

    VeltoEngine::Vector4 ReflectionProjectionInfo(const VeltoEngine::Matrix4x4& p, int32_t width, int32_t height)
    {
        return {-2.0f / (float(width) * p.m[0]), -2.0f / (float(height) * p.m[5]), (1.0f - p.m[2]) / p.m[0], (1.0f + p.m[6]) / p.m[5]};
    }

    VeltoEngine::Vector4 ReflectionCameraClipInfo(float nearPlane, float farPlane)
    {
        // An infinite far plane would put infinities into the products below. These values are the
        // finite form divided by the far distance, taken to its limit, so x / (y * d + z) still
        // gives the near distance at d = 0.
        if (std::isinf(farPlane) && farPlane > 0.0f)
            return {nearPlane, -1.0f, 1.0f, 0.0f};
        return {nearPlane * farPlane, nearPlane - farPlane, farPlane, 0.0f};
    }

    VeltoEngine::Matrix4x4 ProjectToPixelMatrix(const VeltoEngine::Matrix4x4& projection, int32_t width, int32_t height)
    {
        // Maps clip space -1..1 to 0..width and 0..height after the divide: at width 1920, -1 goes
        // to 0 and 1 to 1920. The offsets sit in column 3 so that they scale with w and survive
        // the divide.
        const float halfWidth = float(width) * 0.5f, halfHeight = float(height) * 0.5f;
        VeltoEngine::Matrix4x4 scale = Zero();
        Set(scale, 0, 0, halfWidth);
        Set(scale, 0, 3, halfWidth);
        Set(scale, 1, 1, halfHeight);
        Set(scale, 1, 3, halfHeight);
        Set(scale, 2, 2, 1.0f);
        Set(scale, 3, 3, 1.0f);
        return VeltoEngine::Matrix4x4_op_Multiply(scale, projection);
    }

    // ---- Ambient occlusion ----

    int32_t OcclusionSource(bool gBufferAvailable, bool forceForwardCompatibility, bool highPrecision)
    {
        // The G-buffer wins over the precision setting unless forward compatibility is forced;
        // only then does highPrecision matter.
        if (gBufferAvailable && !forceForwardCompatibility)
            return kOcclusionFromGBuffer;
        return highPrecision ? kOcclusionFromDepth : kOcclusionFromDepthNormals;
    }

    int32_t OcclusionCameraFlags(int32_t source)
    {
        int32_t flags = 0;
        if (source == kOcclusionFromDepth)
            flags |= kDepthFlag;
        // The depth source therefore asks for both textures, the depth-normals source for one, and
        // the G-buffer source for none.
        if (source != kOcclusionFromGBuffer)
            flags |= kDepthNormalsFlag;
        return flags;
    }

    bool AmbientOnlySupported(bool allowHdr, bool ambientOnly, bool gBufferAvailable, bool forceForwardCompatibility)
    {
        return allowHdr && ambientOnly && gBufferAvailable && !forceForwardCompatibility;
    }

    int32_t OcclusionCameraEvent(bool ambientOnlySupported, int32_t debugMode)
    {
        // Debug mode 4 moves the work to the later event even where ambient-only is supported.
        return ambientOnlySupported && debugMode != 4 ? kEventBeforeReflections : kEventBeforeImageEffectsOpaque;
    }

    int32_t FogKeywordIndex(int32_t fogMode) { return fogMode >= 1 && fogMode <= 3 ? fogMode : 0; }

    // ---- Depth of field ----

    float FocalLength(bool useCameraFov, float focalLengthMillimetres, float fieldOfView)
    {
        if (!useCameraFov)
            return focalLengthMillimetres / 1000.0f;
        // 0.012 is half of the 0.024 used in LensValuesFor, in metres. A field of view of 60
        // degrees gives about 0.0208.
        return 0.012f / std::tan(fieldOfView * 0.017453292f * 0.5f);
    }

    // A fraction of the image height, capped at 0.05: kernel size 3 gives 18 / 1080, about 0.017,
    // while at height 240 the cap applies.
    float MaxCoCRadius(int32_t kernelSize, float height) { return std::min(0.05f, (float(kernelSize) * 4.0f + 6.0f) / height); }

    LensValues LensValuesFor(float focalLength, float focusDistance, float aperture, int32_t kernelSize, float height)
    {
        LensValues lens;
        lens.focusDistance = std::max(focusDistance, focalLength);
        // Focus at the focal length itself would divide by zero: the lens then keeps the tiniest
        // distance past it, so the confusion stays finite.
        const float beyond = std::max(lens.focusDistance - focalLength, 1e-6f);
        // All lengths are in metres. Focal length 0.05, focus at 10 and aperture 5.6 give about
        // 0.00094. The aperture must not be zero.
        lens.coefficient = focalLength * focalLength / (aperture * beyond * 0.024f * 2.0f);
        lens.maxCoC = MaxCoCRadius(kernelSize, height);
        return lens;
    }

    // ---- Eye adaptation ----

    void ClampPercents(float lowPercent, float highPercent, float& low, float& high)
    {
        // The high bound is settled first because the low one is limited by it. Its floor of 1.01
        // keeps the next clamp's bounds in order. An input of low 80 and high 50 becomes 49.99 and
        // 50.
        high = std::clamp(highPercent, 1.01f, 99.0f);
        low = std::clamp(lowPercent, 1.0f, high - 0.01f);
    }

    VeltoEngine::Vector4 HistogramScaleOffsetRes(int32_t logMin, int32_t logMax, int32_t width, int32_t height)
    {
        const float range = float(logMax - logMin);
        // Scale and offset bring the log range to 0..1: for -8..4, -8 maps to 0 and 4 to 1. The
        // two limits must differ.
        return {1.0f / range, -float(logMin) / range, std::floor(float(width) * 0.5f), std::floor(float(height) * 0.5f)};
    }

    // One group per 16 pixels, rounded up so the last partial group is covered: 540 gives 34.
    int32_t HistogramGroups(int32_t size) { return int32_t(std::ceil(float(size) * 0.0625f)); }

    // ---- Deferred fog ----

    VeltoEngine::Color FogColor(VeltoEngine::Color color, bool linearColorSpace)
    {
        if (!linearColorSpace)
            return color;
        // Only the colour channels are converted; alpha passes through unchanged.
        return {VeltoEngine::Mathf_GammaToLinearSpace(color.r), VeltoEngine::Mathf_GammaToLinearSpace(color.g), VeltoEngine::Mathf_GammaToLinearSpace(color.b),
                color.a};
    }

    // ---- Debug views ----

    bool DebugViewDrawnByComponent(int32_t mode) { return mode >= 1 && mode <= 3; }

    int32_t DebugViewCameraFlags(int32_t mode)
    {
        switch (mode)
        {
            case 1: return kDepthFlag;
            case 2: return kDepthNormalsFlag;
            case 3: return kMotionVectorsFlag | kDepthFlag;
            default: return 0;
        }
    }

    int32_t DebugViewCameraEvent(int32_t mode) { return mode == 3 ? kEventBeforeImageEffects : kEventBeforeImageEffectsOpaque; }

    int32_t ArrowColumns(int32_t rows, int32_t screenWidth, int32_t screenHeight)
    {
        // A zero height yields no columns, which BuildArrowVertices turns into empty lists.
        if (screenHeight == 0)
            return 0;
        // Multiplies in 64 bits before dividing, which avoids overflow and keeps the ratio: 32
        // rows at 1920 by 1080 give 56 columns.
        return int32_t(int64_t(rows) * screenWidth / screenHeight);
    }

    void BuildArrowVertices(int32_t columns, int32_t rows, std::vector<VeltoEngine::Vector3>& positions, std::vector<VeltoEngine::Vector2>& uvs)
    {
        // Taken in pairs, the points form three segments: the shaft and the two strokes of the
        // head.
        static const VeltoEngine::Vector3 kArrow[6] = {{0, 0, 0}, {0, 1, 0}, {0, 1, 0}, {-1, 1, 0}, {0, 1, 0}, {1, 1, 0}};
        // Cleared before the size test, so an empty grid does not leave the previous arrows
        // behind.
        positions.clear();
        uvs.clear();
        if (columns <= 0 || rows <= 0)
            return;
        positions.reserve(size_t(columns) * size_t(rows) * 6);
        uvs.reserve(positions.capacity());
        for (int32_t iy = 0; iy < rows; ++iy)
            for (int32_t ix = 0; ix < columns; ++ix)
            {
                // The cell's centre in 0..1: with 4 columns the first is at 0.125.
                const VeltoEngine::Vector2 centre = {(float(ix) + 0.5f) / float(columns), (float(iy) + 0.5f) / float(rows)};
                for (const VeltoEngine::Vector3& vertex : kArrow)
                {
                    positions.push_back(vertex);
                    // All six vertices of an arrow share one centre, and the positions repeat for
                    // every cell, so only this value tells the arrows apart. Both lists must stay
                    // the same length.
                    uvs.push_back(centre);
                }
            }
    }
}
