#pragma once
// The value of every scalar particle setting: a constant, a curve, a random pick between two curves
// or between two constants, scaled by one multiplier. The curves live in blocks allocated under
// the owner's label on first need, each with its two-segment polynomial form, which evaluation
// takes while the optimised flag says it is valid.
#include <cstdint>
#include <utility>

#include "Modules/ParticleSystem/Curves/PolynomialCurves.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Memory/MemoryLabels.h"

enum MinMaxCurveState : uint16_t
{
    kMinMaxCurveScalar = 0,      // scalar
    kMinMaxCurveCurve = 1,       // maxCurve(t) * scalar
    kMinMaxCurveTwoCurves = 2,   // between minCurve(t) * scalar and maxCurve(t) * scalar by r
    kMinMaxCurveTwoScalars = 3,  // between minScalar and scalar by r
};

// Bit 0 of MinMaxCurve::flags: the polynomial forms of the curves in use are valid.
enum { kMinMaxCurveOptimizedFlag = 1 };

class MinMaxCurve
{
public:
    // The constant 1 without curve blocks.
    explicit MinMaxCurve(MemLabelId label);
    // Deep copies: the copy owns blocks of its own (under the source's label when constructed).
    MinMaxCurve(const MinMaxCurve& other);
    MinMaxCurve& operator=(const MinMaxCurve& other);
    ~MinMaxCurve();

    // Mode and both scalars set; existing curves flat again; a curve mode gets the ramp 0 to 1 on
    // the curves it uses; then the polynomial forms are rebuilt.
    void Reset(int mode, float value);

    // The curve, its block created on first use holding the flat curve (value 1, or 0 when the
    // scalar is within 1e-6 of 0). Code that edits the keys calls RebuildOptimized afterwards.
    AnimationCurve& GetOrCreateMaxCurve();
    AnimationCurve& GetOrCreateMinCurve();
    const AnimationCurve* GetMaxCurve() const;
    const AnimationCurve* GetMinCurve() const;
    const OptimizedCurve* GetMaxOptimized() const;
    const OptimizedCurve* GetMinOptimized() const;

    // Rebuilds the polynomial forms of the curves the mode uses (scaled by scalar); true when all
    // of them qualified. Constant modes answer false.
    bool BuildOptimizedCurves();
    // The optimised flag set from BuildOptimizedCurves: what every change of the mode, a scalar
    // or a curve ends with.
    void RebuildOptimized();

    int GetMode() const { return minMaxState; }
    // Sets the mode, creating the curve blocks a curve mode uses, and rebuilds.
    void SetMode(int mode);
    bool IsOptimized() const { return (flags & kMinMaxCurveOptimizedFlag) != 0; }
    // The mode in bits 0 to 15 and the optimised flag in bit 16, as stages dispatch on it.
    uint32_t GetModeWord() const { return uint32_t(minMaxState) | uint32_t(flags) << 16; }
    bool UsesMaxCurve() const { return minMaxState == kMinMaxCurveCurve || minMaxState == kMinMaxCurveTwoCurves; }
    bool UsesMinCurve() const { return minMaxState == kMinMaxCurveTwoCurves; }

    // One value at time t with the random value r (0 to 1). Never writes the curves' evaluation
    // caches, so jobs may evaluate a shared curve.
    float Evaluate(float t, float r) const;
    // Four values at once; the mode is looked at once.
    void Evaluate4(const float t[4], const float r[4], float out[4]) const;

    // Whether the closed-form simulation can use the curve: a constant mode, or every curve of the
    // mode representable as a SegmentedCurve.
    bool IsIntegrable() const;

    // (min, max) of the values over time 0 to 1 and every r.
    std::pair<float, float> GetValueRange() const;
    // (min, max) of the first and of the second integral over normalised time 0 to 1.
    std::pair<float, float> FindIntegralRange() const;
    std::pair<float, float> FindDoubleIntegralRange() const;

    static const char* GetTypeString() { return "MinMaxCurve"; }

    // Every transfer kind: "minMaxState" (aligned), "scalar", "minScalar", "maxCurve", "minCurve".
    // Curves the mode does not use are written as empty placeholders and read into one that is
    // dropped; stored version 1 in mode 3 takes its scalars from the curves' first keys.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    MemLabelId m_Label;
    uint16_t minMaxState;
    uint8_t flags;
    float minScalar;
    float scalar;

private:
    struct CurveBlock;

    CurveBlock* CreateBlock(float flatScalar);
    void FreeBlocks();
    float EvaluateBlock(const CurveBlock* block, float t) const;

    template<class TransferFunction>
    void TransferCurve(TransferFunction& transfer, bool used, bool isMax, const char* name);

    CurveBlock* m_MinCurve;
    CurveBlock* m_MaxCurve;
};

template<class TransferFunction>
void MinMaxCurve::TransferCurve(TransferFunction& transfer, bool used, bool isMax, const char* name)
{
    if (used && !transfer.IsGeneratingTypeTree())
    {
        transfer.Transfer(isMax ? GetOrCreateMaxCurve() : GetOrCreateMinCurve(), name);
        return;
    }
    AnimationCurve placeholder(kMemTempAlloc);
    transfer.Transfer(placeholder, name);
}

template<class TransferFunction>
void MinMaxCurve::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(minMaxState, "minMaxState");
    transfer.Align();
    transfer.Transfer(scalar, "scalar");
    transfer.Transfer(minScalar, "minScalar");
    if (transfer.IsOldVersion(1) && minMaxState == kMinMaxCurveTwoScalars)
    {
        // The two constants were kept as the first keys of the two curves, scaled by scalar.
        AnimationCurve oldMin(kMemTempAlloc), oldMax(kMemTempAlloc);
        transfer.Transfer(oldMin, "minCurve");
        minScalar = oldMin.GetKeyCount() > 0 ? oldMin.GetKey(0).value * scalar : 0.0f;
        transfer.Transfer(oldMax, "maxCurve");
        scalar = oldMax.GetKeyCount() > 0 ? oldMax.GetKey(0).value * scalar : 0.0f;
    }
    TransferCurve(transfer, UsesMaxCurve(), true, "maxCurve");
    TransferCurve(transfer, UsesMinCurve(), false, "minCurve");
    if (transfer.IsReading())
        RebuildOptimized();
}
