/*
 * Turns one curve into values for a run of particles: the constructor settles how the curve is
 * evaluated, and Fill runs the loop for that choice. FillAtAges gathers ages and random values
 * from the store into small stack blocks and hands each block to Fill. Fills change nothing in the
 * sampler, so they can be repeated in any order.
 */
#include "Modules/ParticleSystem/ParticleModules/ModuleCurveSampler.h"

#include <algorithm>

#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/Curves/MinMaxCurve.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleSystemModule.h"
#include "Runtime/Math/Random.h"

ModuleCurveSampler::ModuleCurveSampler(const MinMaxCurve& curve)
    : m_Curve(curve), m_MinScalar(curve.minScalar), m_Scalar(curve.scalar)
{
    const int mode = curve.GetMode();
    // A polynomial kind needs its forms to exist: the maximum form for either kind, and the
    // minimum form too when the mode is two curves. If one is absent, the curve is read through
    // kGeneral.
    const bool optimized = curve.IsOptimized() && curve.GetMaxOptimized() != nullptr &&
                           (mode != kMinMaxCurveTwoCurves || curve.GetMinOptimized() != nullptr);
    if (mode == kMinMaxCurveTwoScalars)
        m_Kind = kTwoConstants;
    else if (mode == kMinMaxCurveScalar)
        m_Kind = kConstant;
    else if (optimized && mode == kMinMaxCurveTwoCurves)
        m_Kind = kTwoOptimized;
    else if (optimized)
        m_Kind = kOptimized;
    else
        m_Kind = kGeneral;
    m_UsesRandoms = m_Kind == kTwoConstants || m_Kind == kTwoOptimized || (m_Kind == kGeneral && mode == kMinMaxCurveTwoCurves);
    if (m_Kind == kTwoOptimized || m_Kind == kOptimized)
        m_Forms.Load(curve);
}

void ModuleCurveSampler::Fill(const float* times, const float* randoms, float* out, size_t n) const
{
    switch (m_Kind)
    {
        case kConstant:
            for (size_t i = 0; i < n; ++i)
                out[i] = m_Scalar;
            return;
        case kTwoConstants:
        {
            // With constants 2 and 6, a random value of 0.25 gives 2 + 0.25 · 4 = 3.
            const float span = m_Scalar - m_MinScalar;
            for (size_t i = 0; i < n; ++i)
                out[i] = m_MinScalar + randoms[i] * span;
            return;
        }
        case kOptimized:
            for (size_t i = 0; i < n; ++i)
                out[i] = m_Forms.max.Evaluate(times[i]);
            return;
        case kTwoOptimized:
            for (size_t i = 0; i < n; ++i)
            {
                const float lo = m_Forms.min.Evaluate(times[i]);
                const float hi = m_Forms.max.Evaluate(times[i]);
                out[i] = lo + randoms[i] * (hi - lo);
            }
            return;
        case kGeneral:
            // Only the two-curve mode reads a random value here; otherwise 0 is passed and
            // `randoms` is not touched, so it may be null.
            for (size_t i = 0; i < n; ++i)
                out[i] = m_Curve.Evaluate(times[i], m_UsesRandoms ? randoms[i] : 0.0f);
            return;
    }
}

void ModuleCurveSampler::FillAtAges(const ParticleStore& store, size_t start, size_t n, uint32_t randomOffset, float* out) const
{
    constexpr size_t kRun = 64;
    float times[kRun];
    float randoms[kRun];
    // With start 10 and n 100, particles 10..73 fill out[0..63] and particles 74..109 fill
    // out[64..99].
    for (size_t first = start; first < start + n; first += kRun)
    {
        const size_t count = std::min(kRun, start + n - first);
        // The stored age is scaled by 0.01, so 25 becomes 0.25. When the kind reads no times the
        // array stays unset.
        for (size_t k = 0; k < count && UsesTimes(); ++k)
            times[k] = store.ageFraction[first + k] * 0.01f;
        for (size_t k = 0; k < count && m_UsesRandoms; ++k)
            randoms[k] = ParticleRandom01(store.randomSeed[first + k], randomOffset);
        Fill(times, randoms, out + (first - start), count);
    }
}

void ModuleRandomOutputs(uint32_t seed, uint32_t offset, float* out, int count)
{
    // The unsigned sum wraps at 32 bits, and the draws must stay in order because each one
    // advances the generator.
    Random generator(seed + offset);
    for (int k = 0; k < count; ++k)
        out[k] = ParticleRandomBitsTo01(generator.Get());
}
