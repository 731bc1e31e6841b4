#pragma once
// The curl-noise field of the noise module. The scalar noise is gradient noise on an integer
// lattice with the quintic fade, in one, two or three dimensions, optionally summed over octaves;
// the functions return its partial derivatives along the sample point's first two coordinates
// (never the noise value), which is all the curl needs. Pure functions of their arguments.
#include <cstdint>

// Partial derivatives along the sample point's first (d1) and second (d2) coordinate.
struct NoiseDerivatives
{
    float d1;
    float d2;
};

// How the octaves are summed: each octave's frequency is the last one's times `scale`, its
// amplitude the last one's times `multiplier`; the sum is divided by the sum of the amplitudes.
struct NoiseOctaves
{
    int32_t count;
    float scale;
    float multiplier;
};

// The lattice cell of one coordinate already multiplied by the frequency: the cell's index
// wrapped into 0..255, the position inside it (t in [0, 1)), the fade of t and its derivative.
struct NoiseLatticeStep
{
    int32_t index;
    float t;
    float fade;
    float fadeDerivative;
};
NoiseLatticeStep NoiseLattice(float x);

// One octave at the point (a, b, c) with the frequency; 1D reads a, 2D a and b, 3D all three.
NoiseDerivatives PerlinNoiseDerivatives1D(float a, float b, float c, float frequency);
NoiseDerivatives PerlinNoiseDerivatives2D(float a, float b, float c, float frequency);
NoiseDerivatives PerlinNoiseDerivatives3D(float a, float b, float c, float frequency);
// The octaves of the dimension count (1 to 3) summed and normalised.
NoiseDerivatives FractalNoiseDerivatives(int dimensions, float a, float b, float c, float frequency, const NoiseOctaves& octaves);

// The field (cx, cy, cz) at (x, y, z) with the scroll distance added to the coordinate of each
// potential sample that the dimension count's last axis reads. kDimensions is 1, 2 or 3; kFractal
// sums octaves (else one octave).
template<int kDimensions, bool kFractal>
void SampleCurlNoise(float x, float y, float z, float scroll, float frequency, const NoiseOctaves& octaves, float out[3]);

// The permutation entry i (0..511) of the lattice hash.
int32_t NoisePermutation(int32_t i);
