/*
 * Holds a value that is a constant, a random pick between two constants, a curve over time, or a
 * random pick between two curves, and evaluates it or bounds its values and integrals. Curves live
 * in separately allocated blocks, made when a mode first needs them and owned by this object. Each
 * block keeps editable keys and a polynomial form with scalar already multiplied in; one flag
 * tells whether the polynomials may be used. After a change to the mode, the keys or scalar,
 * RebuildOptimized must run before the next evaluation. When the polynomials can't be built,
 * evaluation falls back to the keys, and the integral ranges to a segmented form.
 */
#include "Modules/ParticleSystem/Curves/MinMaxCurve.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Memory/MemoryMacros.h"

// One allocation per curve: the keys' owner and the curve's polynomial form.
struct MinMaxCurve::CurveBlock
{
    explicit CurveBlock(MemLabelId label) : curve(label) {}

    // The editable source of the block; the polynomial beside it is derived and counts only while
    // kMinMaxCurveOptimizedFlag is set.
    AnimationCurve curve;
    OptimizedCurve optimized;
};

namespace
{
    // Two flat keys at 0 and 1: value 1, or 0 when the scalar is (nearly) 0.
    void CurvesSetFlat(AnimationCurve& curve, float scalar)
    {
        // Evaluation multiplies the keys by scalar, so a flat 1 gives the constant back: with
        // scalar 5 the max curve yields 1 * 5 = 5 everywhere.
        const float value = std::fabs(scalar) > 0.000001f ? 1.0f : 0.0f;
        const Keyframe keys[2] = { Keyframe(0.0f, value), Keyframe(1.0f, value) };
        curve.Assign(keys, keys + 2);
    }

    // The straight ramp from (0, 0) to (1, 1).
    void CurvesSetRamp(AnimationCurve& curve)
    {
        Keyframe keys[2] = { Keyframe(0.0f, 0.0f), Keyframe(1.0f, 1.0f) };
        // Both slopes facing the space between the keys equal its rise over run, 1 / 1, which
        // makes the piece a straight line.
        keys[0].outSlope = 1.0f;
        keys[1].inSlope = 1.0f;
        curve.Assign(keys, keys + 2);
    }

    // r is not clamped: 0 gives lo, 1 gives hi, and values outside 0..1 extrapolate.
    float CurvesLerp(float lo, float hi, float r) { return lo + r * (hi - lo); }

    std::pair<float, float> CurvesOrdered(float a, float b) { return std::make_pair(std::min(a, b), std::max(a, b)); }

    std::pair<float, float> CurvesJoin(const std::pair<float, float>& a, const std::pair<float, float>& b)
    {
        return std::make_pair(std::min(a.first, b.first), std::max(a.second, b.second));
    }

    void CurvesExtendRange(std::pair<float, float>& range, float value)
    {
        range.first = std::min(range.first, value);
        range.second = std::max(range.second, value);
    }

    // The first integral over each piece, searched at the piece's end and wherever the curve (the
    // integral's derivative) crosses zero inside it. plain is the form before integration.
    std::pair<float, float> CurvesOptimizedIntegralRange(const OptimizedCurve& plain)
    {
        // Integrates a copy, because the root search below needs the coefficients of the curve
        // itself.
        OptimizedCurve integral = plain;
        integral.Integrate();
        // The integral is 0 at time 0, so that point is in the range from the start.
        std::pair<float, float> range(0.0f, 0.0f);
        const float starts[2] = { 0.0f, plain.splitTime };
        const float ends[2] = { plain.splitTime, 1.0f };
        const float* segments[2] = { plain.segment0, plain.segment1 };
        for (int s = 0; s < 2; ++s)
        {
            float roots[3];
            // Between two zero crossings the integral only rises or only falls, so its extremes
            // lie at crossings or piece ends. For the curve 1 - 2t the integral is t - t * t: the
            // crossing at 0.5 gives 0.25, while the end at 1 gives 0 and alone would miss the
            // peak.
            const int count = SolveCubic(segments[s][0], segments[s][1], segments[s][2], segments[s][3], roots);
            // Roots are measured from the start of the piece, hence the added start time; those
            // outside the piece belong to no part of the curve.
            for (int i = 0; i < count; ++i)
                if (roots[i] >= 0.0f && starts[s] + roots[i] < ends[s])
                    CurvesExtendRange(range, integral.EvaluateIntegral(starts[s] + roots[i]));
            CurvesExtendRange(range, integral.EvaluateIntegral(ends[s]));
        }
        return range;
    }

    // Same search as CurvesOptimizedIntegralRange, over as many pieces as the segmented form has.
    std::pair<float, float> CurvesSegmentedIntegralRange(const SegmentedCurve& plain)
    {
        SegmentedCurve integral = plain;
        integral.Integrate();
        std::pair<float, float> range(0.0f, 0.0f);
        for (int s = 0; s < plain.segmentCount; ++s)
        {
            const float start = plain.GetSegmentStart(s);
            const float* c = plain.coefficients[s];
            float roots[3];
            const int count = SolveCubic(c[0], c[1], c[2], c[3], roots);
            for (int i = 0; i < count; ++i)
                if (roots[i] >= 0.0f && start + roots[i] < plain.segmentEnd[s])
                    CurvesExtendRange(range, integral.EvaluateIntegral(start + roots[i]));
            CurvesExtendRange(range, integral.EvaluateIntegral(plain.segmentEnd[s]));
        }
        return range;
    }

    // The second integral sampled at 0.05, 0.10, ..., 1.00, from (0, 0).
    template<class Integrated>
    std::pair<float, float> CurvesSampledDoubleIntegralRange(const Integrated& curve)
    {
        // Time 0 is covered by this start value, so sampling begins at one step. The curve passed
        // in must already be integrated twice. Its derivative, the first integral of a cubic, is a
        // quartic, which SolveCubic can't take.
        std::pair<float, float> range(0.0f, 0.0f);
        for (int i = 1; i <= 20; ++i)
            CurvesExtendRange(range, curve.EvaluateDoubleIntegral(float(i) * 0.05f));
        return range;
    }
}

// The block pointers must be null before Reset runs, since it tests them to find existing curves.
MinMaxCurve::MinMaxCurve(MemLabelId label)
    : m_Label(label), minMaxState(kMinMaxCurveScalar), flags(0), minScalar(1.0f), scalar(1.0f), m_MinCurve(nullptr), m_MaxCurve(nullptr)
{
    Reset(kMinMaxCurveScalar, 1.0f);
}

// Starts with null pointers so that the assignment allocates blocks of its own, under the label
// taken from other.
MinMaxCurve::MinMaxCurve(const MinMaxCurve& other)
    : m_Label(other.m_Label), minMaxState(kMinMaxCurveScalar), flags(0), minScalar(1.0f), scalar(1.0f), m_MinCurve(nullptr), m_MaxCurve(nullptr)
{
    *this = other;
}

// Deep copy: blocks are never shared, and existing ones are reused. This object keeps its own
// label. The polynomials are copied together with the flag that vouches for them, so no rebuild is
// needed.
MinMaxCurve& MinMaxCurve::operator=(const MinMaxCurve& other)
{
    if (this == &other)
        return *this;
    minMaxState = other.minMaxState;
    flags = other.flags;
    minScalar = other.minScalar;
    scalar = other.scalar;
    CurveBlock** mine[2] = { &m_MinCurve, &m_MaxCurve };
    const CurveBlock* theirs[2] = { other.m_MinCurve, other.m_MaxCurve };
    for (int i = 0; i < 2; ++i)
    {
        if (theirs[i] == nullptr)
        {
            // Drops a block the source lacks, so that both objects have the same curves present.
            VELTO_DELETE(*mine[i], m_Label);
            *mine[i] = nullptr;
            continue;
        }
        if (*mine[i] == nullptr)
            *mine[i] = VELTO_NEW(CurveBlock, m_Label, m_Label);
        (*mine[i])->curve = theirs[i]->curve;
        (*mine[i])->optimized = theirs[i]->optimized;
    }
    return *this;
}

MinMaxCurve::~MinMaxCurve()
{
    FreeBlocks();
}

// The pointers are cleared so that a later call, or GetOrCreateMaxCurve, sees the blocks as
// absent.
void MinMaxCurve::FreeBlocks()
{
    VELTO_DELETE(m_MinCurve, m_Label);
    m_MinCurve = nullptr;
    VELTO_DELETE(m_MaxCurve, m_Label);
    m_MaxCurve = nullptr;
}

// Fills only the keys; the polynomial is left unbuilt until RebuildOptimized runs. The caller
// stores the pointer and owns the block.
MinMaxCurve::CurveBlock* MinMaxCurve::CreateBlock(float flatScalar)
{
    CurveBlock* block = VELTO_NEW(CurveBlock, m_Label, m_Label);
    CurvesSetFlat(block->curve, flatScalar);
    return block;
}

// Sets both scalars to value and gives the curves of the new mode a ramp. Two curves with value 3
// thus both run from 0 to 3. The scalars are set first because new blocks and the final rebuild
// read them.
void MinMaxCurve::Reset(int mode, float value)
{
    minMaxState = uint16_t(mode);
    flags &= uint8_t(~kMinMaxCurveOptimizedFlag);
    minScalar = scalar = value;
    // Blocks from an earlier mode are kept and flattened; those the new mode uses are then
    // overwritten with the ramp.
    if (m_MaxCurve != nullptr)
        CurvesSetFlat(m_MaxCurve->curve, scalar);
    if (m_MinCurve != nullptr)
        CurvesSetFlat(m_MinCurve->curve, minScalar);
    if (UsesMaxCurve())
        CurvesSetRamp(GetOrCreateMaxCurve());
    if (UsesMinCurve())
        CurvesSetRamp(GetOrCreateMinCurve());
    RebuildOptimized();
}

// The returned keys may be edited, but the polynomial doesn't follow by itself: call
// RebuildOptimized afterwards, or evaluation may go on using the old shape.
AnimationCurve& MinMaxCurve::GetOrCreateMaxCurve()
{
    if (m_MaxCurve == nullptr)
        m_MaxCurve = CreateBlock(scalar);
    return m_MaxCurve->curve;
}

AnimationCurve& MinMaxCurve::GetOrCreateMinCurve()
{
    if (m_MinCurve == nullptr)
        m_MinCurve = CreateBlock(minScalar);
    return m_MinCurve->curve;
}

const AnimationCurve* MinMaxCurve::GetMaxCurve() const { return m_MaxCurve != nullptr ? &m_MaxCurve->curve : nullptr; }
const AnimationCurve* MinMaxCurve::GetMinCurve() const { return m_MinCurve != nullptr ? &m_MinCurve->curve : nullptr; }
const OptimizedCurve* MinMaxCurve::GetMaxOptimized() const { return m_MaxCurve != nullptr ? &m_MaxCurve->optimized : nullptr; }
const OptimizedCurve* MinMaxCurve::GetMinOptimized() const { return m_MinCurve != nullptr ? &m_MinCurve->optimized : nullptr; }

// True only if every curve the mode uses has a polynomial form. The constant modes return false,
// which leaves the flag off; they are evaluated without it.
bool MinMaxCurve::BuildOptimizedCurves()
{
    if (minMaxState == kMinMaxCurveScalar || minMaxState == kMinMaxCurveTwoScalars)
        return false;
    GetOrCreateMaxCurve();
    const bool maxBuilt = m_MaxCurve->optimized.Build(m_MaxCurve->curve, scalar);
    if (minMaxState != kMinMaxCurveTwoCurves)
        return maxBuilt;
    // Made even when the max curve failed, because evaluation then falls back to the keys and a
    // missing min block would count as 0.
    GetOrCreateMinCurve();
    if (!maxBuilt)
        return false;
    // The min curve is multiplied by scalar as well, matching EvaluateBlock; minScalar plays no
    // part in evaluating curves.
    return m_MinCurve->optimized.Build(m_MinCurve->curve, scalar);
}

void MinMaxCurve::RebuildOptimized()
{
    const bool built = BuildOptimizedCurves();
    // Replaces only the optimised bit and keeps the other flags.
    flags = uint8_t((flags & ~kMinMaxCurveOptimizedFlag) | (built ? kMinMaxCurveOptimizedFlag : 0));
}

// Unlike Reset, this keeps the scalars and the existing keys. Blocks the new mode doesn't use stay
// allocated, so switching back finds the earlier curves.
void MinMaxCurve::SetMode(int mode)
{
    minMaxState = uint16_t(mode);
    if (UsesMaxCurve())
        GetOrCreateMaxCurve();
    if (UsesMinCurve())
        GetOrCreateMinCurve();
    RebuildOptimized();
}

// A curve through its polynomial form while that is valid, else through its keys (with a cache of
// the call's own) times scalar. A curve mode whose block is missing gives 0.
float MinMaxCurve::EvaluateBlock(const CurveBlock* block, float t) const
{
    if (block == nullptr)
        return 0.0f;
    // No multiplication here, as scalar went into the polynomial when it was built; the key path
    // below has to apply it.
    if (IsOptimized())
        return block->optimized.Evaluate(t);
    AnimationCurve::Cache cache;
    return block->curve.Evaluate(t, &cache) * scalar;
}

float MinMaxCurve::Evaluate(float t, float r) const
{
    switch (minMaxState)
    {
        case kMinMaxCurveScalar:
            return scalar;
        case kMinMaxCurveTwoScalars:
            return CurvesLerp(minScalar, scalar, r);
        case kMinMaxCurveTwoCurves:
            return CurvesLerp(EvaluateBlock(m_MinCurve, t), EvaluateBlock(m_MaxCurve, t), r);
        default:
            return EvaluateBlock(m_MaxCurve, t);
    }
}

// Four independent lanes with the results of Evaluate. out must not overlap t or r: with two
// curves it is written before both have been fully read.
void MinMaxCurve::Evaluate4(const float t[4], const float r[4], float out[4]) const
{
    switch (minMaxState)
    {
        case kMinMaxCurveScalar:
            for (int i = 0; i < 4; ++i)
                out[i] = scalar;
            return;
        case kMinMaxCurveTwoScalars:
            for (int i = 0; i < 4; ++i)
                out[i] = CurvesLerp(minScalar, scalar, r[i]);
            return;
        default:
            break;
    }
    const bool twoCurves = minMaxState == kMinMaxCurveTwoCurves;
    // The polynomial path reads the blocks directly, so all those it needs must exist; otherwise
    // the lane loop at the end treats a missing one as 0.
    if (IsOptimized() && m_MaxCurve != nullptr && (!twoCurves || m_MinCurve != nullptr))
    {
        // out holds the max curve's values for now and serves as the upper end of the mix below.
        m_MaxCurve->optimized.Evaluate4(t, out);
        if (twoCurves)
        {
            float lo[4];
            m_MinCurve->optimized.Evaluate4(t, lo);
            for (int i = 0; i < 4; ++i)
                out[i] = CurvesLerp(lo[i], out[i], r[i]);
        }
        return;
    }
    for (int i = 0; i < 4; ++i)
        out[i] = twoCurves ? CurvesLerp(EvaluateBlock(m_MinCurve, t[i]), EvaluateBlock(m_MaxCurve, t[i]), r[i]) : EvaluateBlock(m_MaxCurve, t[i]);
}

bool MinMaxCurve::IsIntegrable() const
{
    if (!UsesMaxCurve())
        return minMaxState == kMinMaxCurveScalar || minMaxState == kMinMaxCurveTwoScalars;
    // An absent block doesn't prevent integration, and the min curve is checked only if the mode
    // uses it. The test looks at the keys, not at the optimised flag.
    const CurveBlock* blocks[2] = { m_MaxCurve, UsesMinCurve() ? m_MinCurve : nullptr };
    for (const CurveBlock* block : blocks)
        if (block != nullptr && SegmentedCurve::CheckSupported(block->curve) != SegmentedCurve::kSupported)
            return false;
    return true;
}

std::pair<float, float> MinMaxCurve::GetValueRange() const
{
    switch (minMaxState)
    {
        case kMinMaxCurveScalar:
            // A single constant is joined with 0: 5 gives (0, 5) and -5 gives (-5, 0).
            return std::make_pair(std::min(0.0f, scalar), std::max(0.0f, scalar));
        case kMinMaxCurveTwoScalars:
            return CurvesOrdered(minScalar, scalar);
        default:
            break;
    }
    // An inverted, empty range, so that the first value found sets both ends.
    const float inf = std::numeric_limits<float>::infinity();
    std::pair<float, float> range(inf, -inf);
    if (m_MaxCurve != nullptr)
        FindCurveValueRange(m_MaxCurve->curve, range);
    if (UsesMinCurve() && m_MinCurve != nullptr)
        FindCurveValueRange(m_MinCurve->curve, range);
    // Must precede the multiplication, because infinity times a scalar of 0 would be NaN.
    if (range.first > range.second)
        range = std::make_pair(0.0f, 0.0f);  // no keys: the curves give 0
    // A negative multiplier swaps the ends.
    return CurvesOrdered(range.first * scalar, range.second * scalar);
}

std::pair<float, float> MinMaxCurve::FindIntegralRange() const
{
    switch (minMaxState)
    {
        case kMinMaxCurveTwoScalars:
            return CurvesOrdered(minScalar, scalar);
        case kMinMaxCurveScalar:
            // The integral of a constant runs in a straight line from 0 at time 0 to the constant
            // itself at time 1.
            return scalar <= 0.0f ? std::make_pair(scalar, 0.0f) : std::make_pair(0.0f, scalar);
        default:
            break;
    }
    if (IsOptimized())
    {
        OptimizedCurvePair pair;
        pair.Load(*this);
        // The curves go in as they are; the range function integrates its own copy.
        return CurvesJoin(CurvesOptimizedIntegralRange(pair.max), CurvesOptimizedIntegralRange(pair.min));
    }
    SegmentedCurvePair pair;
    pair.Build(*this);
    return CurvesJoin(CurvesSegmentedIntegralRange(pair.max), CurvesSegmentedIntegralRange(pair.min));
}

std::pair<float, float> MinMaxCurve::FindDoubleIntegralRange() const
{
    switch (minMaxState)
    {
        case kMinMaxCurveTwoScalars:
            return CurvesOrdered(minScalar / 2.0f, scalar / 2.0f);
        case kMinMaxCurveScalar:
            // A constant c integrated twice is c * t * t / 2, so at time 1 it reaches half: 6
            // gives (0, 3).
            return scalar <= 0.0f ? std::make_pair(scalar / 2.0f, 0.0f) : std::make_pair(0.0f, scalar / 2.0f);
        default:
            break;
    }
    if (IsOptimized())
    {
        OptimizedCurvePair pair;
        pair.Load(*this);
        // Needed before sampling, since the sampling function, unlike the first-integral ones,
        // doesn't integrate by itself.
        pair.DoubleIntegrate();
        return CurvesJoin(CurvesSampledDoubleIntegralRange(pair.max), CurvesSampledDoubleIntegralRange(pair.min));
    }
    SegmentedCurvePair pair;
    pair.Build(*this);
    pair.DoubleIntegrate();
    return CurvesJoin(CurvesSampledDoubleIntegralRange(pair.max), CurvesSampledDoubleIntegralRange(pair.min));
}
