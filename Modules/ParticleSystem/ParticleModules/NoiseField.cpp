/*
 * Computes a swirling vector field as the curl of three gradient-noise potentials. SampleCurlNoise
 * builds three sample points from one position, takes each potential's derivatives through
 * NoiseSample, and subtracts them in pairs. Below it, NoiseFractal sums octaves and the
 * PerlinNoiseDerivatives functions each evaluate one octave: NoiseLattice splits the scaled
 * coordinates into cell and offset, the permutation table picks a gradient per corner, and the
 * blend is differentiated analytically. The only shared data are constant tables, so calls do not
 * depend on one another.
 */
#include "Modules/ParticleSystem/ParticleModules/NoiseField.h"

#include <cmath>

namespace
{
    // The reference permutation of 0..255 of improved gradient noise, written twice so that an
    // index of up to 511 needs no wrap.
    constexpr int32_t kNoisePermutationHalf[256] = {
        151, 160, 137, 91, 90, 15, 131, 13, 201, 95, 96, 53, 194, 233, 7, 225, 140, 36, 103, 30, 69, 142, 8, 99, 37, 240,
        21, 10, 23, 190, 6, 148, 247, 120, 234, 75, 0, 26, 197, 62, 94, 252, 219, 203, 117, 35, 11, 32, 57, 177, 33, 88,
        237, 149, 56, 87, 174, 20, 125, 136, 171, 168, 68, 175, 74, 165, 71, 134, 139, 48, 27, 166, 77, 146, 158, 231, 83,
        111, 229, 122, 60, 211, 133, 230, 220, 105, 92, 41, 55, 46, 245, 40, 244, 102, 143, 54, 65, 25, 63, 161, 1, 216,
        80, 73, 209, 76, 132, 187, 208, 89, 18, 169, 200, 196, 135, 130, 116, 188, 159, 86, 164, 100, 109, 198, 173, 186,
        3, 64, 52, 217, 226, 250, 124, 123, 5, 202, 38, 147, 118, 126, 255, 82, 85, 212, 207, 206, 59, 227, 47, 16, 58, 17,
        182, 189, 28, 42, 223, 183, 170, 213, 119, 248, 152, 2, 44, 154, 163, 70, 221, 153, 101, 155, 167, 43, 172, 9, 129,
        22, 39, 253, 19, 98, 108, 110, 79, 113, 224, 232, 178, 185, 112, 104, 218, 246, 97, 228, 251, 34, 242, 193, 238,
        210, 144, 12, 191, 179, 162, 241, 81, 51, 145, 235, 249, 14, 239, 107, 49, 192, 214, 31, 181, 199, 106, 157, 184,
        84, 204, 176, 115, 121, 50, 45, 127, 4, 150, 254, 138, 236, 205, 93, 222, 114, 67, 29, 24, 72, 243, 141, 128, 195,
        78, 66, 215, 61, 156, 180,
    };

    // The hash chains lookups: an entry (0..255) plus a wrapped cell index (0..255) plus 1 for the
    // next corner reaches at most 511, the last slot. Index 256 reads entry 0 again, so the
    // lattice joins up with period 256.
    struct NoiseTables
    {
        int32_t permutation[512];
        constexpr NoiseTables() : permutation()
        {
            for (int i = 0; i < 512; ++i)
                permutation[i] = kNoisePermutationHalf[i & 255];
        }
    };
    constexpr NoiseTables kNoiseTables;

    constexpr float kNoiseGradients1D[2] = {1.0f, -1.0f};

    // Gives the diagonal gradients length 1, the same as the axis ones.
    constexpr float kNoiseDiagonal = 0.70710677f;
    constexpr float kNoiseGradients2D[8][2] = {
        {1.0f, 0.0f}, {-1.0f, 0.0f}, {0.0f, 1.0f}, {0.0f, -1.0f},
        {kNoiseDiagonal, kNoiseDiagonal}, {-kNoiseDiagonal, kNoiseDiagonal}, {kNoiseDiagonal, -kNoiseDiagonal}, {-kNoiseDiagonal, -kNoiseDiagonal},
    };

    // The twelve cube-edge directions, then four of them again.
    constexpr float kNoiseGradients3D[16][3] = {
        {1, 1, 0}, {-1, 1, 0}, {1, -1, 0}, {-1, -1, 0}, {1, 0, 1}, {-1, 0, 1}, {1, 0, -1}, {-1, 0, -1},
        {0, 1, 1}, {0, -1, 1}, {0, 1, -1}, {0, -1, -1}, {1, 1, 0}, {-1, 1, 0}, {0, -1, 1}, {0, -1, -1},
    };

    // Brings the 2D noise to a peak of 1. At a cell's centre with all four gradients pointing
    // inwards along the diagonals, each corner gives 0.7071 · 0.5 + 0.7071 · 0.5 = 0.7071, and
    // 0.7071 · 1.4142 is 1.
    constexpr float kNoiseScale2D = 1.4142135f;

    // The largest magnitude whose cell is still an exact integer in 64 bits; beyond it (and for
    // NaN) the cell is taken at that bound, so no conversion overflows.
    constexpr float kNoiseCellLimit = 9.0e18f;

    inline int32_t NoiseP(int32_t i) { return kNoiseTables.permutation[i]; }

    inline float NoiseLerp(float a, float b, float u) { return a + u * (b - a); }

    // The dimension is chosen at compile time, so each instantiation contains just one call.
    template<int kDimensions>
    NoiseDerivatives NoiseOctave(float a, float b, float c, float frequency)
    {
        if constexpr (kDimensions == 1)
            return PerlinNoiseDerivatives1D(a, b, c, frequency);
        else if constexpr (kDimensions == 2)
            return PerlinNoiseDerivatives2D(a, b, c, frequency);
        else
            return PerlinNoiseDerivatives3D(a, b, c, frequency);
    }

    // Each octave's derivatives already carry that octave's own frequency, so only the amplitude
    // is applied here. With three octaves and a multiplier of 0.5 the amplitudes are 1, 0.5 and
    // 0.25, and the sum is divided by 1.75. A count of 1 or less leaves the first octave alone.
    template<int kDimensions>
    NoiseDerivatives NoiseFractal(float a, float b, float c, float frequency, const NoiseOctaves& octaves)
    {
        NoiseDerivatives r = NoiseOctave<kDimensions>(a, b, c, frequency);
        float f = frequency;
        float amplitude = 1.0f;
        float total = 1.0f;
        for (int32_t k = 1; k < octaves.count; ++k)
        {
            f *= octaves.scale;
            amplitude *= octaves.multiplier;
            total += amplitude;
            const NoiseDerivatives next = NoiseOctave<kDimensions>(a, b, c, f);
            r.d1 += amplitude * next.d1;
            r.d2 += amplitude * next.d2;
        }
        // The total starts at 1, so a multiplier of 0 or more cannot bring the divisor to zero.
        r.d1 /= total;
        r.d2 /= total;
        return r;
    }

    // Without octave summing, the `octaves` argument is not read.
    template<int kDimensions, bool kFractal>
    inline NoiseDerivatives NoiseSample(float a, float b, float c, float frequency, const NoiseOctaves& octaves)
    {
        if constexpr (kFractal)
            return NoiseFractal<kDimensions>(a, b, c, frequency, octaves);
        else
            return NoiseOctave<kDimensions>(a, b, c, frequency);
    }
}

int32_t NoisePermutation(int32_t i) { return NoiseP(i); }

NoiseLatticeStep NoiseLattice(float x)
{
    // Truncation rounds towards zero, so negative fractions need one step down to become a floor.
    // For x = -1.25 the cell goes from -1 to -2, t is 0.75 and the index is -2 & 255 = 254.
    float cell = std::trunc(x);
    if (cell > x)
        cell -= 1.0f;
    const float t = x - cell;
    const float bounded = cell > -kNoiseCellLimit ? (cell < kNoiseCellLimit ? cell : kNoiseCellLimit) : -kNoiseCellLimit;
    NoiseLatticeStep step;
    step.index = int32_t(int64_t(bounded) & 255);
    step.t = t;
    // The fade is 6t^5 - 15t^4 + 10t^3, and the next line is its derivative 30t²(t - 1)². At t =
    // 0.5 they are 0.5 and 1.875. The derivative is 0 at both ends of a cell, which keeps the
    // noise derivatives continuous across cell borders.
    step.fade = t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f);
    step.fadeDerivative = 30.0f * t * t * (t * (t - 2.0f) + 1.0f);
    return step;
}

NoiseDerivatives PerlinNoiseDerivatives1D(float a, float, float, float frequency)
{
    const NoiseLatticeStep s = NoiseLattice(a * frequency);
    const float g0 = kNoiseGradients1D[NoiseP(s.index) & 1];
    const float g1 = kNoiseGradients1D[NoiseP(s.index + 1) & 1];
    const float r0 = g0 * s.t;
    const float r1 = g1 * (s.t - 1.0f);
    // Product rule on the blend of the two ramps r0 and r1: the first two terms blend their
    // slopes, the last one accounts for the blend weight itself moving.
    const float d = g0 + s.fade * (g1 - g0) + s.fadeDerivative * (r1 - r0);
    // The factor 2 brings the peak to 1: facing gradients give 0.5 at the middle of a cell. The
    // frequency is the chain-rule factor of the scaled coordinate. There is no second coordinate,
    // so d2 is 0.
    return {2.0f * frequency * d, 0.0f};
}

NoiseDerivatives PerlinNoiseDerivatives2D(float a, float b, float, float frequency)
{
    const NoiseLatticeStep sa = NoiseLattice(a * frequency);
    const NoiseLatticeStep sb = NoiseLattice(b * frequency);
    // A and B hash the lower and upper cell along a; adding 1 to either steps to the upper corner
    // along b.
    const int32_t A = NoiseP(sa.index) + sb.index;
    const int32_t B = NoiseP(sa.index + 1) + sb.index;
    const float* g00 = kNoiseGradients2D[NoiseP(A) & 7];
    const float* g10 = kNoiseGradients2D[NoiseP(B) & 7];
    const float* g01 = kNoiseGradients2D[NoiseP(A + 1) & 7];
    const float* g11 = kNoiseGradients2D[NoiseP(B + 1) & 7];
    const float ta = sa.t, tb = sb.t;
    const float q00 = g00[0] * ta + g00[1] * tb;
    const float q10 = g10[0] * (ta - 1.0f) + g10[1] * tb;
    const float q01 = g01[0] * ta + g01[1] * (tb - 1.0f);
    const float q11 = g11[0] * (ta - 1.0f) + g11[1] * (tb - 1.0f);
    // The interpolated noise is q00 + k1·ua + k2·ub + k3·ua·ub. Its derivative along a then has
    // the factor k1 + k3·ub, and along b the factor k2 + k3·ua.
    const float k1 = q10 - q00;
    const float k2 = q01 - q00;
    const float k3 = q00 - q10 - q01 + q11;
    const float ua = sa.fade, ub = sb.fade;
    float G[2];
    for (int j = 0; j < 2; ++j)
        G[j] = g00[j] + ua * (g10[j] - g00[j]) + ub * (g01[j] - g00[j]) + ua * ub * (g00[j] - g10[j] - g01[j] + g11[j]);
    const float da = G[0] + sa.fadeDerivative * (k1 + ub * k3);
    const float db = G[1] + sb.fadeDerivative * (k2 + ua * k3);
    return {kNoiseScale2D * frequency * da, kNoiseScale2D * frequency * db};
}

NoiseDerivatives PerlinNoiseDerivatives3D(float a, float b, float c, float frequency)
{
    const NoiseLatticeStep sa = NoiseLattice(a * frequency);
    const NoiseLatticeStep sb = NoiseLattice(b * frequency);
    const NoiseLatticeStep sc = NoiseLattice(c * frequency);
    // The hash nests one level per axis, a first, then b, then c. The second letter of a name
    // tells the b corner: A for the lower one, B for the upper one.
    const int32_t A = NoiseP(sa.index) + sb.index;
    const int32_t AA = NoiseP(A) + sc.index;
    const int32_t AB = NoiseP(A + 1) + sc.index;
    const int32_t B = NoiseP(sa.index + 1) + sb.index;
    const int32_t BA = NoiseP(B) + sc.index;
    const int32_t BB = NoiseP(B + 1) + sc.index;
    // Corner (i, j, k) at g[i + 2j + 4k].
    const float* g[8] = {
        kNoiseGradients3D[NoiseP(AA) & 15], kNoiseGradients3D[NoiseP(BA) & 15],
        kNoiseGradients3D[NoiseP(AB) & 15], kNoiseGradients3D[NoiseP(BB) & 15],
        kNoiseGradients3D[NoiseP(AA + 1) & 15], kNoiseGradients3D[NoiseP(BA + 1) & 15],
        kNoiseGradients3D[NoiseP(AB + 1) & 15], kNoiseGradients3D[NoiseP(BB + 1) & 15],
    };
    float q[8];
    for (int corner = 0; corner < 8; ++corner)
    {
        // The corner's bits are its offsets along a, b and c: corner 5 is (1, 0, 1), so dx = t -
        // 1, dy = t and dz = t - 1.
        const float dx = sa.t - float(corner & 1);
        const float dy = sb.t - float((corner >> 1) & 1);
        const float dz = sc.t - float((corner >> 2) & 1);
        q[corner] = g[corner][0] * dx + g[corner][1] * dy + g[corner][2] * dz;
    }
    const float ua = sa.fade, ub = sb.fade, uc = sc.fade;
    // Coefficients of the blend written as a polynomial in ua, ub and uc: k4, k5 and k6 belong to
    // ua·ub, ub·uc and ua·uc, and k7 to all three. The plain uc term is left out, since it drops
    // out of the derivatives along a and b.
    const float k1 = q[1] - q[0];
    const float k2 = q[2] - q[0];
    const float k4 = q[0] - q[1] - q[2] + q[3];
    const float k5 = q[0] - q[2] - q[4] + q[6];
    const float k6 = q[0] - q[1] - q[4] + q[5];
    const float k7 = -q[0] + q[1] + q[2] - q[3] + q[4] - q[5] - q[6] + q[7];
    float G[2];
    // Blends the first two gradient components of the eight corners; the third would only matter
    // for a derivative along c.
    for (int j = 0; j < 2; ++j)
    {
        const float x00 = NoiseLerp(g[0][j], g[1][j], ua);
        const float x10 = NoiseLerp(g[2][j], g[3][j], ua);
        const float x01 = NoiseLerp(g[4][j], g[5][j], ua);
        const float x11 = NoiseLerp(g[6][j], g[7][j], ua);
        G[j] = NoiseLerp(NoiseLerp(x00, x10, ub), NoiseLerp(x01, x11, ub), uc);
    }
    const float da = G[0] + sa.fadeDerivative * (k1 + k4 * ub + k6 * uc + k7 * ub * uc);
    const float db = G[1] + sb.fadeDerivative * (k2 + k4 * ua + k5 * uc + k7 * ua * uc);
    return {frequency * da, frequency * db};
}

NoiseDerivatives FractalNoiseDerivatives(int dimensions, float a, float b, float c, float frequency, const NoiseOctaves& octaves)
{
    // A dimension count other than 1 or 2 is taken as 3.
    switch (dimensions)
    {
        case 1: return NoiseFractal<1>(a, b, c, frequency, octaves);
        case 2: return NoiseFractal<2>(a, b, c, frequency, octaves);
        default: return NoiseFractal<3>(a, b, c, frequency, octaves);
    }
}

template<int kDimensions, bool kFractal>
void SampleCurlNoise(float x, float y, float z, float scroll, float frequency, const NoiseOctaves& octaves, float out[3])
{
    // Keeps the three sample points apart. At x = y = z they would otherwise coincide, and all
    // three output components would be equal.
    const float x2 = x + 100.0f;
    // The three potentials at (z, y, x), (x2, z, y) and (y, x2, z); the scroll moves the coordinate
    // the dimension count reads last.
    float p1[3] = {z, y, x};
    float p2[3] = {x2, z, y};
    float p3[3] = {y, x2, z};
    // In 3D this shifts the third coordinate, in 2D the second and in 1D the only one read.
    p1[kDimensions - 1] += scroll;
    p2[kDimensions - 1] += scroll;
    p3[kDimensions - 1] += scroll;
    const NoiseDerivatives s1 = NoiseSample<kDimensions, kFractal>(p1[0], p1[1], p1[2], frequency, octaves);
    const NoiseDerivatives s2 = NoiseSample<kDimensions, kFractal>(p2[0], p2[1], p2[2], frequency, octaves);
    const NoiseDerivatives s3 = NoiseSample<kDimensions, kFractal>(p3[0], p3[1], p3[2], frequency, octaves);
    // With d1 and d2 mapped back through the swapped coordinates, this is the curl of (P1, P2,
    // P3): dP3/dy - dP2/dz, dP1/dz - dP3/dx, dP2/dx - dP1/dy. The order of coordinates in p1, p2
    // and p3 and these pairings must change together. In 1D the d2 terms are 0, so x output
    // depends on y, y on z and z on x.
    out[0] = s3.d1 - s2.d2;
    out[1] = s1.d1 - s3.d2;
    out[2] = s2.d1 - s1.d2;
}

// The template body lives in this .cpp, so these six instantiations are the ones other code can
// link to.
template void SampleCurlNoise<1, false>(float, float, float, float, float, const NoiseOctaves&, float[3]);
template void SampleCurlNoise<1, true>(float, float, float, float, float, const NoiseOctaves&, float[3]);
template void SampleCurlNoise<2, false>(float, float, float, float, float, const NoiseOctaves&, float[3]);
template void SampleCurlNoise<2, true>(float, float, float, float, float, const NoiseOctaves&, float[3]);
template void SampleCurlNoise<3, false>(float, float, float, float, float, const NoiseOctaves&, float[3]);
template void SampleCurlNoise<3, true>(float, float, float, float, float, const NoiseOctaves&, float[3]);
