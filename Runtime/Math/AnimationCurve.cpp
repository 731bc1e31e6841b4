/*
 * Evaluates keyframed curves of floats, vectors and quaternions by wrapping the time into the key
 * range, finding the keys on either side and interpolating with a cubic. An unweighted segment is
 * turned into four cached coefficients, so further times inside it skip the search; a weighted
 * segment is solved as a Bezier curve on each call. The caches hold values derived from the keys,
 * so changing keys means invalidating them. The search needs keys sorted by time, which AddKey
 * maintains and Assign takes as given.
 */
#include "Runtime/Math/AnimationCurve.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Math/MathUtility.h"

namespace
{
    // Doubles as the slope that marks a stepped tangent and as the open end of a cached constant.
    const float kInfinity = std::numeric_limits<float>::infinity();
    // Shortest segment length the cached cubic divides by.
    const float kMinSegmentLength = 0.0001f;

    template<class T>
    bool IsFiniteValue(const T& v)
    {
        const float* c = AnimationCurveValueTraits<T>::Components(v);
        for (int i = 0; i < AnimationCurveValueTraits<T>::kComponents; ++i)
            if (!std::isfinite(c[i]))
                return false;
        return true;
    }

    // Components of the segment that hold the left key's value: bit i for component i. Only
    // +infinity steps; a quaternion steps as a whole when any of its eight tested slopes does.
    template<class T>
    unsigned SteppedComponents(const KeyframeTpl<T>& lhs, const KeyframeTpl<T>& rhs)
    {
        typedef AnimationCurveValueTraits<T> Traits;
        const float* outSlope = Traits::Components(lhs.outSlope);
        const float* inSlope = Traits::Components(rhs.inSlope);
        // With an infinite y slope on a Vector3f the mask is binary 010: y holds the left value
        // while x and z are still interpolated.
        unsigned mask = 0;
        for (int i = 0; i < Traits::kComponents; ++i)
            if (outSlope[i] == kInfinity || inSlope[i] == kInfinity)
                mask |= 1u << i;
        if (Traits::kStepWholeValue && mask != 0)
            mask = (1u << Traits::kComponents) - 1;
        return mask;
    }

    // Replaces the masked components after interpolation, because an infinite slope leaves
    // infinity or NaN in them.
    template<class T>
    void HoldSteppedComponents(unsigned mask, const T& left, T& value)
    {
        typedef AnimationCurveValueTraits<T> Traits;
        const float* l = Traits::Components(left);
        float* v = Traits::Components(value);
        for (int i = 0; i < Traits::kComponents; ++i)
            if (mask & (1u << i))
                v[i] = l[i];
    }

    // A segment is shaped by the left key's outgoing and the right key's incoming side, so a
    // weight on either one is enough.
    template<class T>
    bool IsWeightedSegment(const KeyframeTpl<T>& lhs, const KeyframeTpl<T>& rhs)
    {
        return (lhs.weightedMode & kKeyframeOutWeighted) != 0 || (rhs.weightedMode & kKeyframeInWeighted) != 0;
    }

    // Both wraps map a range of length 0 (all keys at one time) to its start instead of dividing by 0.
    float RepeatTime(float t, float begin, float length)
    {
        if (length == 0.0f)
            return begin;
        // floor rounds downwards, so times before the start wrap too: with begin 0 and length 2,
        // -0.5 gives -0.5 + 2 = 1.5.
        const float local = t - begin;
        return begin + (local - length * std::floor(local / length));
    }

    float PingPongTime(float t, float begin, float length)
    {
        if (length == 0.0f)
            return begin;
        const float local = t - begin;
        // c is the distance from the turning point within one there-and-back period. With begin 0
        // and length 2, time 3 gives c = 3 - 0 - 2 = 1 and the result 2 - 1 = 1, on the way back.
        const float c = local - 2.0f * length * std::floor(local / (2.0f * length)) - length;
        return begin + (length - std::fabs(c));
    }

    // Meant for times outside begin..end: clamping sends whatever is not below begin to end. A
    // mode that is neither clamp nor ping-pong repeats.
    float WrapWithMode(int mode, float t, float begin, float end)
    {
        if (mode == kCurveWrapClamp)
            return t < begin ? begin : end;
        if (mode == kCurveWrapPingPong)
            return PingPongTime(t, begin, end - begin);
        return RepeatTime(t, begin, end - begin);
    }

    // With the three upper coefficients at zero the cached cubic yields the same value over the
    // whole interval.
    template<class T>
    void FillConstant(typename AnimationCurveTpl<T>::Cache& cache, int index, float time, float timeEnd, const T& value)
    {
        const T zero = AnimationCurveValueTraits<T>::Splat(0.0f);
        cache.index = index;
        cache.time = time;
        cache.timeEnd = timeEnd;
        cache.coeff[0] = zero;
        cache.coeff[1] = zero;
        cache.coeff[2] = zero;
        cache.coeff[3] = value;
    }

    // NaN fails both comparisons, so a root that could not be computed counts as out of range.
    bool InUnitRange(float u)
    {
        return u >= 0.0f && u <= 1.0f;
    }
}

// Finds the curve parameter u at which a cubic Bezier through 0, b, c and 1 reaches x, by solving
// a3 u^3 + a2 u^2 + a1 u = x. Leading coefficients near zero are not divided by; the equation
// drops to quadratic, then linear. With b = 1/3 and c = 2/3 both a3 and a2 vanish and u equals x.
float SolveBezierTime(float x, float b, float c)
{
    // Used when rounding leaves no root within 0..1: the end nearer to x.
    const float fallback = x < 0.5f ? 0.0f : 1.0f;
    const float a3 = 3.0f * b - 3.0f * c + 1.0f;
    const float a2 = 3.0f * c - 6.0f * b;
    const float a1 = 3.0f * b;

    if (std::fabs(a3) > 0.001f)
    {
        // Cardano: u = f + y with y the root of the depressed cubic.
        const float f = -a2 / (3.0f * a3);
        const float q = f * f * f + (a1 * a2 + 3.0f * a3 * x) / (6.0f * a3 * a3);
        const float p = a1 / (3.0f * a3) - f * f;
        const float d = q * q + p * p * p;
        if (d >= 0.0f)
        {
            const float sqrtD = std::sqrt(d);
            const float u = f + std::cbrt(q + sqrtD) + std::cbrt(q - sqrtD);
            return InUnitRange(u) ? u : fallback;
        }
        // Three real roots.
        const float theta = std::atan2(std::sqrt(-d), q);
        // Here d is negative, so q * q - d is positive and equals -p cubed. The three roots lie a
        // third of a turn apart, and the first one within 0..1 is taken.
        const float r = std::cbrt(std::sqrt(q * q - d));
        const float candidates[3] = {
            f + 2.0f * r * std::cos(theta / 3.0f),
            f + 2.0f * r * std::cos(theta / 3.0f + 2.0943952f),
            f + 2.0f * r * std::cos(theta / 3.0f - 2.0943952f),
        };
        for (float u : candidates)
            if (InUnitRange(u))
                return u;
        return fallback;
    }
    if (std::fabs(a2) > 0.001f)
    {
        // A negative value under the root gives NaN, which both range checks reject, so the
        // fallback is returned.
        const float delta = std::sqrt(a1 * a1 + 4.0f * a2 * x);
        const float first = (-a1 - delta) / (2.0f * a2);
        if (InUnitRange(first))
            return first;
        const float second = (delta - a1) / (2.0f * a2);
        if (InUnitRange(second))
            return second;
        return fallback;
    }
    if (std::fabs(a1) > 0.001f)
        return x / a1;
    return 0.0f;
}

// s is the time as a fraction of the segment, the slopes are already multiplied by the segment
// length, and the weights are fractions of that length. The inner control points lie at times w1
// and 1 - w2, so u is first solved from the time and then put into the polynomial for the value.
float BezierInterpolate(float s, float y1, float m1, float w1, float y2, float m2, float w2)
{
    const float u = SolveBezierTime(s, w1, 1.0f - w2);
    const float r = 1.0f - u;
    return y1 * r * r * r + 3.0f * u * r * r * (y1 + m1 * w1) + 3.0f * u * u * r * (y2 - m2 * w2) + y2 * u * u * u;
}

template<class T>
T HermiteValue(const KeyframeTpl<T>& lhs, const KeyframeTpl<T>& rhs, float t)
{
    const float dx = rhs.time - lhs.time;
    float s = 0.0f;
    T m1 = AnimationCurveValueTraits<T>::Splat(0.0f);
    T m2 = m1;
    // Slopes are per unit of time while the basis below runs over 0..1, hence the factor dx. Keys
    // at the same time leave s at 0, which returns the left value. From (0, 0) to (2, 4) with both
    // slopes 2, t = 1 gives 0.5 - 0.5 + 2 = 2.
    if (dx != 0.0f)
    {
        s = (t - lhs.time) / dx;
        m1 = lhs.outSlope * dx;
        m2 = rhs.inSlope * dx;
    }
    const float s2 = s * s;
    const float s3 = s2 * s;
    const float h00 = 2.0f * s3 - 3.0f * s2 + 1.0f;
    const float h10 = s3 - 2.0f * s2 + s;
    const float h01 = 3.0f * s2 - 2.0f * s3;
    const float h11 = s3 - s2;
    return lhs.value * h00 + m1 * h10 + m2 * h11 + rhs.value * h01;
}

template<class T>
T BezierValue(const KeyframeTpl<T>& lhs, const KeyframeTpl<T>& rhs, float t)
{
    typedef AnimationCurveValueTraits<T> Traits;
    const float dx = rhs.time - lhs.time;
    // Both keys at one time leave nothing to divide by, so the left value stands.
    if (dx == 0.0f)
        return lhs.value;

    // Only one side may be weighted; the other then takes the default weight, whatever its key
    // stores.
    const T defaultWeight = Traits::Splat(kDefaultKeyframeWeight);
    const T& outWeight = (lhs.weightedMode & kKeyframeOutWeighted) ? lhs.outWeight : defaultWeight;
    const T& inWeight = (rhs.weightedMode & kKeyframeInWeighted) ? rhs.inWeight : defaultWeight;
    const float s = (t - lhs.time) / dx;

    T result;
    float* out = Traits::Components(result);
    const float* y1 = Traits::Components(lhs.value);
    const float* y2 = Traits::Components(rhs.value);
    const float* m1 = Traits::Components(lhs.outSlope);
    const float* m2 = Traits::Components(rhs.inSlope);
    const float* w1 = Traits::Components(outWeight);
    const float* w2 = Traits::Components(inWeight);
    // Each component has its own weights and therefore its own u, so the time equation is solved
    // once per component.
    for (int i = 0; i < Traits::kComponents; ++i)
        out[i] = BezierInterpolate(s, y1[i], dx * m1[i], w1[i], y2[i], dx * m2[i], w2[i]);
    return result;
}

template<class T>
AnimationCurveTpl<T>::AnimationCurveTpl(MemLabelId label)
    : m_Curve(label), m_PreInfinity(kCurveWrapClamp), m_PostInfinity(kCurveWrapClamp), m_RotationOrder(kDefaultRotationOrder)
{
}

// Reaches only the curve's own two caches. A cache that a caller passes to Evaluate or
// EvaluateClamped has to be reset by its owner after the keys change.
template<class T>
void AnimationCurveTpl<T>::InvalidateCache()
{
    m_Cache.Invalidate();
    m_ClampCache.Invalidate();
}

template<class T>
std::pair<float, float> AnimationCurveTpl<T>::GetRange() const
{
    // An empty curve gives a reversed range, which leaves other ranges unchanged when they are
    // merged by minimum and maximum.
    if (m_Curve.empty())
        return std::make_pair(kInfinity, -kInfinity);
    return std::make_pair(m_Curve.front().time, m_Curve.back().time);
}

// The keys are stored in the order given and are not sorted here.
template<class T>
void AnimationCurveTpl<T>::Assign(const Keyframe* begin, const Keyframe* end)
{
    m_Curve.assign(begin, end);
    RemoveNonFiniteKeys();
    InvalidateCache();
}

// Closes the gaps in place and keeps the order. Slopes are not tested, because an infinite slope
// is a valid way to mark a step.
template<class T>
void AnimationCurveTpl<T>::RemoveNonFiniteKeys()
{
    size_t kept = 0;
    for (size_t i = 0; i < m_Curve.size(); ++i)
    {
        if (!std::isfinite(m_Curve[i].time) || !IsFiniteValue(m_Curve[i].value))
            continue;
        if (kept != i)
            m_Curve[kept] = m_Curve[i];
        ++kept;
    }
    if (kept != m_Curve.size())
        m_Curve.erase(m_Curve.begin() + kept, m_Curve.end());
}

template<class T>
float AnimationCurveTpl<T>::WrapTime(float t) const
{
    if (m_Curve.empty())
        return t;
    const float begin = m_Curve.front().time;
    const float end = m_Curve.back().time;
    if (t < begin)
        return WrapWithMode(m_PreInfinity, t, begin, end);
    if (t > end)
        return WrapWithMode(m_PostInfinity, t, begin, end);
    return t;
}

// Returns the last key at or before t and the key after it. The curve must not be empty. The hint
// pays off when time moves in small steps: the three nearest segments in the direction of t are
// tried before the binary search.
template<class T>
void AnimationCurveTpl<T>::FindSegment(const Cache& hint, float t, int& lhs, int& rhs) const
{
    const int n = GetKeyCount();
    const Keyframe* keys = m_Curve.data();
    // A caller's cache may come from a longer key array: only a hint inside this one is used.
    const int a = hint.index;
    if (a >= 0 && a < n)
    {
        if (keys[a].time < t)
        {
            // With hint 4 and t between keys 5 and 6, i = 0 fails because t is not before key 5,
            // and i = 1 gives the pair 5 and 6.
            for (int i = 0; i < 3; ++i)
            {
                if (a + 1 + i < n && t < keys[a + 1 + i].time)
                {
                    lhs = a + i;
                    rhs = std::min(a + i + 1, n - 1);
                    return;
                }
            }
        }
        else
        {
            for (int i = 0; i < 3; ++i)
            {
                if (a - i >= 0 && keys[a - i].time <= t)
                {
                    lhs = a - i;
                    rhs = std::min(a - i + 1, n - 1);
                    return;
                }
            }
        }
    }

    // Finds the first key later than t, so a t equal to a key's time starts the segment at that
    // key. Outside the range both indices end up on the same end key: p = 0 gives 0 and 0, p = n
    // gives n - 1 twice.
    const Keyframe* upper = std::upper_bound(keys, keys + n, t, [](float time, const Keyframe& key) { return time < key.time; });
    const int p = static_cast<int>(upper - keys);
    lhs = std::max(p - 1, 0);
    rhs = std::min(p, n - 1);
}

// Writes the segment as a cubic in the time since its start, in curve time rather than the 0..1 of
// HermiteValue. The offset shifts the cached interval to where the caller's unwrapped time lies.
template<class T>
void AnimationCurveTpl<T>::BuildSegmentCache(Cache& cache, int lhs, int rhs, float offset) const
{
    const Keyframe& left = m_Curve[lhs];
    const Keyframe& right = m_Curve[rhs];
    cache.index = lhs;
    cache.time = left.time + offset;
    cache.timeEnd = right.time + offset;

    // Keys closer together than the minimum, or at the same time, are treated as that far apart,
    // which keeps the divisions below finite.
    const float dx = std::max(right.time - left.time, kMinSegmentLength);
    const float dx2 = dx * dx;
    const T dy = right.value - left.value;
    const T& m1 = left.outSlope;
    const T& m2 = right.inSlope;
    cache.coeff[0] = (m1 * dx + dx * m2 - 2.0f * dy) / dx2 / dx;
    cache.coeff[1] = (3.0f * dy - 2.0f * dx * m1 - dx * m2) / dx2;
    cache.coeff[2] = m1;
    cache.coeff[3] = left.value;

    // Infinite slopes have spoilt these components' coefficients, so they are zeroed and the left
    // value remains as the constant term.
    const unsigned stepped = SteppedComponents(left, right);
    if (stepped != 0)
    {
        typedef AnimationCurveValueTraits<T> Traits;
        for (int k = 0; k < 3; ++k)
        {
            float* c = Traits::Components(cache.coeff[k]);
            for (int i = 0; i < Traits::kComponents; ++i)
                if (stepped & (1u << i))
                    c[i] = 0.0f;
        }
        HoldSteppedComponents(stepped, left.value, cache.coeff[3]);
    }
}

// Takes the caller's original time and wraps it itself. m_Cache serves only as a search hint and
// is not written.
template<class T>
T AnimationCurveTpl<T>::EvaluateUncached(float t) const
{
    if (m_Curve.empty())
        return AnimationCurveValueTraits<T>::Splat(0.0f);
    if (m_Curve.size() == 1)
        return m_Curve[0].value;

    const float w = WrapTime(t);
    int lhs, rhs;
    FindSegment(m_Cache, w, lhs, rhs);
    const Keyframe& left = m_Curve[lhs];
    const Keyframe& right = m_Curve[rhs];
    T value = IsWeightedSegment(left, right) ? BezierValue(left, right, w) : HermiteValue(left, right, w);
    // Has to come after the interpolation, whose result is unusable in stepped components.
    HoldSteppedComponents(SteppedComponents(left, right), left.value, value);
    return value;
}

// Ignores the wrap modes: before the first key and after the last one the end values hold. The key
// count is tested ahead of the cache, so a curve without keys does not answer from an old entry.
template<class T>
T AnimationCurveTpl<T>::EvaluateClamped(float t, Cache* cache) const
{
    Cache& c = cache != nullptr ? *cache : m_ClampCache;
    const int n = GetKeyCount();
    if (n == 0)
        return AnimationCurveValueTraits<T>::Splat(0.0f);
    if (n == 1)
        return m_Curve[0].value;
    if (c.Contains(t))
        return c.Value(t);

    const Keyframe& first = m_Curve[0];
    const Keyframe& last = m_Curve[n - 1];
    if (t > last.time)
    {
        FillConstant<T>(c, n - 1, last.time, kInfinity, last.value);
        return last.value;
    }
    if (t < first.time)
    {
        // Covers the 1000 units before t up to the first key; a time further back fills the cache
        // anew.
        FillConstant<T>(c, 0, t - 1000.0f, first.time, first.value);
        return first.value;
    }

    int lhs, rhs;
    FindSegment(c, t, lhs, rhs);
    // t lies within the key range here, so the wrapping inside EvaluateUncached leaves it as it
    // is.
    if (IsWeightedSegment(m_Curve[lhs], m_Curve[rhs]))
        return EvaluateUncached(t);
    BuildSegmentCache(c, lhs, rhs, 0.0f);
    return c.Value(t);
}

template<class T>
template<class U>
    requires std::is_same_v<U, float>
float AnimationCurveTpl<T>::Evaluate(float t, Cache* cache) const
{
    Cache& c = cache != nullptr ? *cache : m_Cache;
    const int n = GetKeyCount();
    if (n == 1)
        return m_Curve[0].value;
    if (c.Contains(t))
        return c.Value(t);
    if (n == 0)
        return 0.0f;

    const Keyframe& first = m_Curve[0];
    const Keyframe& last = m_Curve[n - 1];
    // Wrapping and searching with an infinite or NaN end time would give no usable segment.
    if (!std::isfinite(first.time) || !std::isfinite(last.time))
        return 0.0f;

    float w;
    // The last key's time already counts as past the end: a repeating curve over 0..2 returns its
    // start value at t = 2. Ping-pong goes uncached, since its mirrored pass is not a shifted copy
    // of a segment.
    if (t >= last.time)
    {
        if (m_PostInfinity == kCurveWrapRepeat)
            w = Clamp(RepeatTime(t, first.time, last.time - first.time), first.time, last.time);
        else if (m_PostInfinity == kCurveWrapClamp)
        {
            FillConstant<T>(c, n - 1, last.time, kInfinity, last.value);
            return last.value;
        }
        else
            return EvaluateUncached(t);
    }
    else if (t < first.time)
    {
        if (m_PreInfinity == kCurveWrapRepeat)
            w = RepeatTime(t, first.time, last.time - first.time);
        else if (m_PreInfinity == kCurveWrapClamp)
        {
            FillConstant<T>(c, 0, t - 1000.0f, first.time, first.value);
            return first.value;
        }
        else
            return EvaluateUncached(t);
    }
    else
        w = t;

    int lhs, rhs;
    FindSegment(c, w, lhs, rhs);
    // Passes t rather than w, because EvaluateUncached does its own wrapping.
    if (IsWeightedSegment(m_Curve[lhs], m_Curve[rhs]))
        return EvaluateUncached(t);
    // The offset puts the cached interval back into the caller's time. For one segment 0..2 that
    // repeats, t = 5 wraps to w = 1, and with the offset 4 the cache covers 4..6.
    BuildSegmentCache(c, lhs, rhs, t - w);
    return c.Value(t);
}

// Inserts the key at its sorted place and returns its index, or returns -1 and leaves the keys
// alone when one already has exactly this time.
template<class T>
template<class U>
    requires std::is_same_v<U, float>
int AnimationCurveTpl<T>::AddKey(const Keyframe& key)
{
    InvalidateCache();
    Keyframe* keys = m_Curve.data();
    Keyframe* at = std::lower_bound(keys, keys + m_Curve.size(), key.time, [](const Keyframe& k, float time) { return k.time < time; });
    if (at != keys + m_Curve.size() && at->time == key.time)
        return -1;
    // Worked out before the insertion, which may move the storage and leave the pointer dangling.
    const int index = static_cast<int>(at - keys);
    m_Curve.insert(at, key);
    return index;
}

// Removes keys from first up to but not including last. Both are clamped to the key count, and an
// empty or reversed range removes nothing.
template<class T>
template<class U>
    requires std::is_same_v<U, float>
void AnimationCurveTpl<T>::RemoveKeyRange(int first, int last)
{
    const int n = GetKeyCount();
    first = Clamp(first, 0, n);
    last = Clamp(last, 0, n);
    if (first < last)
        m_Curve.erase(m_Curve.begin() + first, m_Curve.begin() + last);
    InvalidateCache();
}

// Slopes are value per time, so they shrink as time stretches: s = 2 moves a key from 3 to 6 and
// turns slope 4 into 2. s has to be positive, as zero would divide by zero and a negative one
// would reverse the key order.
template<class T>
template<class U>
    requires std::is_same_v<U, float>
void AnimationCurveTpl<T>::ScaleTime(float s)
{
    for (Keyframe& key : m_Curve)
    {
        key.time *= s;
        key.inSlope /= s;
        key.outSlope /= s;
    }
    InvalidateCache();
}

// Makes the segment from key i to the next a straight line by setting only the two tangents that
// face each other. The last key starts no segment, so its index is ignored like any out of range.
template<class T>
template<class U>
    requires std::is_same_v<U, float>
void AnimationCurveTpl<T>::SetLinearTangent(int i)
{
    if (i < 0 || i + 1 >= GetKeyCount())
        return;
    Keyframe& a = m_Curve[i];
    Keyframe& b = m_Curve[i + 1];
    const float slope = (a.value - b.value) / (a.time - b.time);
    a.outSlope = slope;
    b.inSlope = slope;
    InvalidateCache();
}

// The first key's incoming and the last key's outgoing slope belong to no segment and stay
// unchanged.
template<class T>
template<class U>
    requires std::is_same_v<U, float>
void AnimationCurveTpl<T>::SetLinearTangents()
{
    for (int i = 0; i + 1 < GetKeyCount(); ++i)
        SetLinearTangent(i);
}

template<class T>
template<class U>
    requires std::is_same_v<U, float>
bool AnimationCurveTpl<T>::HasWeightedKeys() const
{
    // With fewer than two keys there is no segment for a weight to act on.
    if (m_Curve.size() < 2)
        return false;
    for (const Keyframe& key : m_Curve)
        if (key.weightedMode != kKeyframeNotWeighted)
            return true;
    return false;
}

namespace
{
    // Stored wrap mode -> script-facing number.
    int ScriptWrapMode(int stored)
    {
        // Indexed by the stored mode, 0 to 3; any other number is reported as 8, the same as
        // stored mode 2.
        static const int kTable[4] = { 4, 2, 8, 0 };
        return stored >= 0 && stored < 4 ? kTable[stored] : 8;
    }
}

template<class T>
template<class U>
    requires std::is_same_v<U, float>
int AnimationCurveTpl<T>::GetPreWrapMode() const
{
    return ScriptWrapMode(m_PreInfinity);
}

template<class T>
template<class U>
    requires std::is_same_v<U, float>
int AnimationCurveTpl<T>::GetPostWrapMode() const
{
    return ScriptWrapMode(m_PostInfinity);
}

// The template bodies live in this source file, so a value type used elsewhere needs its
// instantiation here.
template class AnimationCurveTpl<float>;
template class AnimationCurveTpl<Vector3f>;
template class AnimationCurveTpl<Quaternionf>;
// Instantiating the class does not instantiate its member templates. The float-only ones are
// therefore listed singly, and a new one without its own line would fail to link for users in
// other files.
template float AnimationCurveTpl<float>::Evaluate<float>(float, AnimationCurveTpl<float>::Cache*) const;
template int AnimationCurveTpl<float>::AddKey<float>(const Keyframe&);
template void AnimationCurveTpl<float>::RemoveKeyRange<float>(int, int);
template void AnimationCurveTpl<float>::ScaleTime<float>(float);
template void AnimationCurveTpl<float>::SetLinearTangent<float>(int);
template void AnimationCurveTpl<float>::SetLinearTangents<float>();
template bool AnimationCurveTpl<float>::HasWeightedKeys<float>() const;
template int AnimationCurveTpl<float>::GetPreWrapMode<float>() const;
template int AnimationCurveTpl<float>::GetPostWrapMode<float>() const;

template float HermiteValue(const KeyframeTpl<float>&, const KeyframeTpl<float>&, float);
template Vector3f HermiteValue(const KeyframeTpl<Vector3f>&, const KeyframeTpl<Vector3f>&, float);
template Quaternionf HermiteValue(const KeyframeTpl<Quaternionf>&, const KeyframeTpl<Quaternionf>&, float);
template float BezierValue(const KeyframeTpl<float>&, const KeyframeTpl<float>&, float);
template Vector3f BezierValue(const KeyframeTpl<Vector3f>&, const KeyframeTpl<Vector3f>&, float);
template Quaternionf BezierValue(const KeyframeTpl<Quaternionf>&, const KeyframeTpl<Quaternionf>&, float);
