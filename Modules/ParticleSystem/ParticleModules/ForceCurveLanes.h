#pragma once
// Four-lane evaluation of a MinMaxCurve for the force and inherit-velocity stages: one class per
// way of reading the curve, which a stage picks once per call and runs over all its particles.
// Each class loads what it reads of one curve and gives four values at four times with four random
// values.
#include <type_traits>

#include "Modules/ParticleSystem/Curves/MinMaxCurve.h"
#include "Modules/ParticleSystem/Curves/PolynomialCurves.h"

enum ForceLanesKind
{
    kForceLanesConstant,      // scalar
    kForceLanesTwoConstants,  // minScalar + r x (scalar - minScalar)
    kForceLanesCurve,         // the max curve's polynomial form
    kForceLanesTwoCurves,     // min + r x (max - min) of the two polynomial forms
    kForceLanesGeneral,       // the curve in its own mode, its keys searched one lane at a time
};

// How a curve is read on its own: constants by their mode, curves through their polynomial forms
// while those are valid, else key by key.
inline ForceLanesKind ForceLanesKindOf(const MinMaxCurve& curve)
{
    switch (curve.GetMode())
    {
        case kMinMaxCurveScalar: return kForceLanesConstant;
        case kMinMaxCurveTwoScalars: return kForceLanesTwoConstants;
        case kMinMaxCurveTwoCurves: return curve.IsOptimized() ? kForceLanesTwoCurves : kForceLanesGeneral;
        default: return curve.IsOptimized() ? kForceLanesCurve : kForceLanesGeneral;
    }
}

struct ForceLanesConstantEval
{
    static constexpr bool kUsesRandom = false;
    float value = 0.0f;
    void Load(const MinMaxCurve& curve) { value = curve.scalar; }
    void operator()(const float[4], const float[4], float out[4]) const
    {
        for (int k = 0; k < 4; ++k)
            out[k] = value;
    }
};

struct ForceLanesTwoConstantsEval
{
    static constexpr bool kUsesRandom = true;
    float lo = 0.0f;
    float hi = 0.0f;
    void Load(const MinMaxCurve& curve)
    {
        lo = curve.minScalar;
        hi = curve.scalar;
    }
    void operator()(const float[4], const float r[4], float out[4]) const
    {
        for (int k = 0; k < 4; ++k)
            out[k] = lo + r[k] * (hi - lo);
    }
};

struct ForceLanesCurveEval
{
    static constexpr bool kUsesRandom = false;
    OptimizedCurve max;
    void Load(const MinMaxCurve& curve)
    {
        const OptimizedCurve* form = curve.GetMaxOptimized();
        max = form != nullptr ? *form : OptimizedCurve();
    }
    void operator()(const float t[4], const float[4], float out[4]) const { max.Evaluate4(t, out); }
};

struct ForceLanesTwoCurvesEval
{
    static constexpr bool kUsesRandom = true;
    OptimizedCurvePair pair;
    void Load(const MinMaxCurve& curve) { pair.Load(curve); }
    void operator()(const float t[4], const float r[4], float out[4]) const
    {
        float lo[4];
        float hi[4];
        pair.min.Evaluate4(t, lo);
        pair.max.Evaluate4(t, hi);
        for (int k = 0; k < 4; ++k)
            out[k] = lo[k] + r[k] * (hi[k] - lo[k]);
    }
};

struct ForceLanesGeneralEval
{
    static constexpr bool kUsesRandom = true;
    const MinMaxCurve* curve = nullptr;
    void Load(const MinMaxCurve& c) { curve = &c; }
    void operator()(const float t[4], const float r[4], float out[4]) const
    {
        for (int k = 0; k < 4; ++k)
            out[k] = curve->Evaluate(t[k], r[k]);
    }
};

// Calls run(std::type_identity<Eval>{}) with the class of the kind.
template<class Run>
void ForceWithLanes(ForceLanesKind kind, Run&& run)
{
    switch (kind)
    {
        case kForceLanesConstant: run(std::type_identity<ForceLanesConstantEval>{}); break;
        case kForceLanesTwoConstants: run(std::type_identity<ForceLanesTwoConstantsEval>{}); break;
        case kForceLanesCurve: run(std::type_identity<ForceLanesCurveEval>{}); break;
        case kForceLanesTwoCurves: run(std::type_identity<ForceLanesTwoCurvesEval>{}); break;
        default: run(std::type_identity<ForceLanesGeneralEval>{}); break;
    }
}
