#pragma once
// The lane arithmetic the shape emitters share: a sample batch of four particles, the transform from
// shape space into the simulation, the finishing settings, the polynomial sine and cosine, and the
// per-lane arc and edge positions of the "arc" and "radius" modes. Only the shape module's own
// sources include this.
#include <cmath>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Modules/ParticleSystem/ParticleModules/ParticleSystemModule.h"
#include "Modules/ParticleSystem/ParticleModules/ShapeMultiModeParameter.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Random.h"

class Matrix4x4f;
class ParticleStore;
struct ColorRGBA32;
class ShapeModule;
struct PlaybackState;
struct Vector3f;

// Four particles' shape-space points and directions (any length), by component: x of lanes 0..3,
// then y, then z. Lane j is the particle at the group's index + j.
struct ShapeSampleBatch
{
    float point[3][4];
    float direction[3][4];
    float uv[2][4];     // texture coordinates (u of lanes 0..3, then v), read when the module tints
};

// Bits of the finishing flags.
enum : uint32_t
{
    kShapeFinishAlignToDirection = 1u << 0,
    kShapeFinishSetAxisOfRotation = 1u << 8,
};

// The shape transform and the emitter's basis for one emission call. A shape point p lands at
// pointMatrix · p + pointOffset (the emitter basis applied to the shape matrix); a shape direction d
// goes through the scaled shape columns, is normalised, then goes through the emitter basis.
struct ShapeEmitFrame
{
    float shapeColumns[3][3];   // rotation columns times the shape's scale
    float emitterBasis[3][3];   // e0, e1, e2
    float pointMatrix[3][3];    // emitterBasis · shapeColumns, by column
    float pointOffset[3];       // emitterBasis · "m_Position"
};

// What the finishing step applies besides the transform.
struct ShapeFinishSettings
{
    float randomDirectionAmount;
    float sphericalDirectionAmount;
    float randomPositionAmount;
    uint32_t flags;
};

// The rotation of "m_Rotation" (degrees): the turn about x first, then about y, then about z, all
// about fixed axes.
Quaternionf ShapeRotationFromDegrees(const Vector3f& degrees);

// The frame of one emission call from the module's placement, the state's shapeScale and the
// emitter matrix's first three columns.
ShapeEmitFrame ShapeBuildEmitFrame(const ShapeModule& module, const PlaybackState& state, const Matrix4x4f& emitterMatrix);

// ---- lane helpers -----------------------------------------------------------------------------------

// floor and trunc without a library call, so that four lanes stay in vector registers. Magnitudes of
// 2^23 and above are whole already and pass through.
inline float ShapeTrunc(float x)
{
    const float limited = x < -8388608.0f ? -8388608.0f : (x > 8388608.0f ? 8388608.0f : x);
    const float t = float(int32_t(limited));
    return (x < 8388608.0f && x > -8388608.0f) ? t : x;
}

inline float ShapeFloor(float x)
{
    const float t = ShapeTrunc(x);
    return t > x ? t - 1.0f : t;
}

inline float ShapeAbs(float x)
{
    return x < 0.0f ? -x : x;
}

// Square roots of four non-negative lanes.
inline void ShapeSqrt4(const float in[4], float out[4])
{
#if defined(__SSE2__)
    _mm_storeu_ps(out, _mm_sqrt_ps(_mm_loadu_ps(in)));
#else
    for (int k = 0; k < 4; ++k)
        out[k] = __builtin_sqrtf(in[k]);
#endif
}

#if defined(__SSE2__)
// ParticleCosTurns on four lanes at once.
inline __m128 ShapeCosTurnsSse(__m128 x)
{
    const __m128 round = _mm_set1_ps(12582912.0f);
    const __m128 n = _mm_sub_ps(_mm_add_ps(x, round), round);
    const __m128 y = _mm_sub_ps(_mm_set1_ps(0.25f), _mm_andnot_ps(_mm_set1_ps(-0.0f), _mm_sub_ps(x, n)));
    const __m128 y2 = _mm_mul_ps(y, y);
    const __m128 y4 = _mm_mul_ps(y2, y2);
    __m128 p = _mm_sub_ps(_mm_set1_ps(6.283185f), _mm_mul_ps(_mm_set1_ps(41.34166f), y2));
    p = _mm_add_ps(p, _mm_mul_ps(y4, _mm_sub_ps(_mm_set1_ps(81.601822f), _mm_mul_ps(_mm_set1_ps(76.568619f), y2))));
    p = _mm_add_ps(p, _mm_mul_ps(_mm_set1_ps(39.657032f), _mm_mul_ps(y4, y4)));
    return _mm_mul_ps(y, p);
}
#endif

// Cosine and sine of 2π x for four lanes (x in turns).
inline void ShapeCosSinTurns4(const float turns[4], float c[4], float s[4])
{
#if defined(__SSE2__)
    const __m128 x = _mm_loadu_ps(turns);
    _mm_storeu_ps(c, ShapeCosTurnsSse(x));
    _mm_storeu_ps(s, ShapeCosTurnsSse(_mm_sub_ps(x, _mm_set1_ps(0.25f))));
#else
    for (int k = 0; k < 4; ++k)
    {
        c[k] = ParticleCosTurns(turns[k]);
        s[k] = ParticleCosTurns(turns[k] - 0.25f);
    }
#endif
}

// Cosine and sine of four angles in radians.
inline void ShapeCosSinRadians4(const float radians[4], float c[4], float s[4])
{
    float turns[4];
    for (int k = 0; k < 4; ++k)
        turns[k] = radians[k] * 0.159154943f;
    ShapeCosSinTurns4(turns, c, s);
}

// A random unit vector per lane from two draws ra, rb: z = 2 rb − 1, φ = 2π ra.
inline void ShapeRandomUnit4(RandomX4& random, float u[3][4])
{
    float ra[4], rb[4];
    ShapeRandom01x4(random, ra);
    ShapeRandom01x4(random, rb);
    float ring[4], c[4], s[4];
    for (int k = 0; k < 4; ++k)
    {
        u[2][k] = 2.0f * rb[k] - 1.0f;
        const float r = 1.0f - u[2][k] * u[2][k];
        ring[k] = r > 0.0f ? r : 0.0f;
    }
    ShapeSqrt4(ring, ring);
    ShapeCosSinTurns4(ra, c, s);
    for (int k = 0; k < 4; ++k)
    {
        u[0][k] = ring[k] * c[k];
        u[1][k] = ring[k] * s[k];
    }
}

// ---- arc and edge positions -------------------------------------------------------------------------

// How one emission call places particles along the "arc" (radians) or the "radius" (length) range.
// The mode is chosen once per call; a loop or ping-pong over an empty range places at 0 as the burst
// spread does there.
struct ShapeRangePlacement
{
    int32_t mode;          // 0 random, 1 loop, 2 ping-pong, 3 burst spread
    float range;           // A
    float step;            // q = A × spread
    float phaseScale;      // 2π for the arc (phases in turns), 1 for the edge
    float phase;
    float phasePrevious;
    float timingStep;      // s of the timing pair
    float timingOffset;    // o of the timing pair
    float burstScale;      // A / d for the burst spread
};

// The positions of the particles first + ordinal .. + 3 of this emission, by mode.
template<int32_t kMode>
inline void ShapeRangePositions4(const ShapeRangePlacement& p, RandomX4& random, size_t ordinal, float out[4])
{
    if constexpr (kMode == MultiModeParameter::kModeRandom)
    {
        const float range[4] = {p.range, p.range, p.range, p.range};
        const float step[4] = {p.step, p.step, p.step, p.step};
        RandomStepped4(random, range, step, out);
    }
    else if constexpr (kMode == MultiModeParameter::kModeBurstSpread)
    {
        for (int k = 0; k < 4; ++k)
        {
            float v = p.burstScale * float(ordinal + size_t(k));
            if (p.step > 0.0f)
                v = p.step * ShapeFloor(v / p.step);
            out[k] = v;
        }
    }
    else
    {
        for (int k = 0; k < 4; ++k)
        {
            float f = p.timingStep * (p.timingOffset + float(ordinal + size_t(k)));
            f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
            float v = p.phaseScale * (p.phase + f * (p.phasePrevious - p.phase));
            if (p.step > 0.0f)
                v = p.step * ShapeFloor(v / p.step);
            if constexpr (kMode == MultiModeParameter::kModeLoop)
            {
                v = v - p.range * ShapeTrunc(v / p.range);
                if (v < 0.0f)
                    v += p.range;
            }
            else
            {
                const float u = v / p.range;
                float w = ShapeAbs(u - 2.0f * ShapeTrunc(u * 0.5f));
                if (w >= 1.0f)
                    w = 2.0f - w - 0.000001f;
                v = p.range * (w - ShapeFloor(w));
            }
            out[k] = v;
        }
    }
}

// The placement of this call's particles on the "arc" (in radians) or the "radius" (the edge).
// timing is the pair (s, o); count the particles of this emission.
ShapeRangePlacement ShapeArcPlacement(const ArcParameter& arc, float phase, float phasePrevious, const float timing[2],
                                      size_t count);
ShapeRangePlacement ShapeRadiusPlacement(const RadiusParameter& radius, float phase, float phasePrevious,
                                         const float timing[2], size_t count);

// ---- primitive emitters ------------------------------------------------------------------------------

// Emits the groups of four from first to the store's count from the analytic shape the module's
// "type" names; placement is the call's "arc" placement (cone, cone volume, circle, donut) or
// "radius" placement (edge), unused by the other shapes.
void ShapeEmitPrimitive(ShapeModule& module, const ShapeEmitFrame& frame, ParticleStore& store, size_t first,
                        const ShapeRangePlacement& placement, const ShapeFinishSettings& finish);

// ---- texture tint (ShapeTextureTint.cpp) -------------------------------------------------------------

// The module's texture copy with its clip and affect settings, set up once per emission call. Empty
// (no pixels) without a source texture or while the copy does not match the texture's size (an
// unreadable texture keeps no copy), and an empty sampler tints nothing.
struct ShapeTextureSampler
{
    const ColorRGBA32* pixels = nullptr; // row-major, row 0 first
    int32_t width = 0;
    int32_t height = 0;
    int32_t clipChannel = 3;             // byte of the texel: 0 red .. 3 alpha
    int32_t clipThreshold = 0;           // "m_TextureClipThreshold" × 256, truncated
    bool colorAffects = true;
    bool alphaAffects = true;
    bool bilinear = false;

    bool IsEmpty() const { return pixels == nullptr; }
    void Init(const ShapeModule& module);
    // The clip threshold of a "m_TextureClipThreshold" value: truncate(threshold × 256) for 0..1. A
    // value bound from an animation or set by a script may lie outside: below 0 (and NaN) clips
    // nothing as 0 does, above 1 clips every texel as 1 does.
    static int32_t ClipThresholdOf(float threshold);
    // The four texels at (u, v), coordinates clamped to 0..1, point or bilinear, after the clip and
    // affect rules.
    void Fetch4(const float u[4], const float v[4], ColorRGBA32 out[4]) const;
    // A texel below the clip threshold on the clip channel loses its alpha; otherwise the colour and
    // alpha become white or opaque where they do not affect particles.
    ColorRGBA32 ApplyClipAndAffects(ColorRGBA32 texel) const;
    // Multiplies the colours of the four particles from index (spare capacity included) by their
    // texels; with a threshold above 0, a live particle left with alpha 0 is marked for removal.
    void Tint4(ParticleStore& store, size_t index, const float u[4], const float v[4]) const;
};
