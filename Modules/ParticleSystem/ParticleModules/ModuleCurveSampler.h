#pragma once
// A MinMaxCurve read for a run of particles at once, as the limit, rotation and custom-data stages
// read their curves: the kind of evaluation (constant, two constants, one or two polynomial forms,
// the keyed curves) is chosen once from the curve's mode word, then each fill is one plain loop of
// that kind. Each curve is read by its own mode, whatever the mode of the curves beside it.
#include <cstddef>
#include <cstdint>

#include "Modules/ParticleSystem/Curves/PolynomialCurves.h"

class MinMaxCurve;
class ParticleStore;

class ModuleCurveSampler
{
public:
    enum Kind
    {
        kTwoConstants,
        kConstant,
        kTwoOptimized,
        kOptimized,
        kGeneral,
    };

    // Keeps a reference to the curve for the general kind; the curve must outlive the sampler.
    explicit ModuleCurveSampler(const MinMaxCurve& curve);

    Kind GetKind() const { return m_Kind; }
    // Whether Fill reads the times, the random values.
    bool UsesTimes() const { return m_Kind == kTwoOptimized || m_Kind == kOptimized || m_Kind == kGeneral; }
    bool UsesRandoms() const { return m_UsesRandoms; }

    // out[i] = the curve at times[i] with the random value randoms[i], for i < n. A pointer the kind
    // does not read may be null.
    void Fill(const float* times, const float* randoms, float* out, size_t n) const;
    // out[k] = the curve for particle start + k of the store (k < n): at its normalised age with
    // its particle random value for the offset, each drawn only when the kind reads it.
    void FillAtAges(const ParticleStore& store, size_t start, size_t n, uint32_t randomOffset, float* out) const;

private:
    const MinMaxCurve& m_Curve;
    Kind m_Kind;
    bool m_UsesRandoms;
    float m_MinScalar;
    float m_Scalar;
    OptimizedCurvePair m_Forms;
};

// The first `count` (at most 4) outputs of the xorshift generator seeded with seed + offset, each
// turned into a value in [0, 1] as every particle random value is; output 1 is ParticleRandom01.
void ModuleRandomOutputs(uint32_t seed, uint32_t offset, float* out, int count);
