#pragma once
// Keyframed curves: a time maps to a value through cubic segments between keys, with a wrap mode
// before the first and after the last key and a one-segment evaluation cache. Three value types
// are built: float (AnimationCurve), Vector3f (AnimationCurveVec3) and Quaternionf (AnimationCurveQuat).
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Utilities/dynamic_array.h"

// Bits of a key's weightedMode: which tangent weights are used.
enum KeyframeWeightedMode
{
    kKeyframeNotWeighted = 0,
    kKeyframeInWeighted = 1,
    kKeyframeOutWeighted = 2,
    kKeyframeBothWeighted = 3,
};

// Stored wrap modes (m_PreInfinity, m_PostInfinity). Values other than ping-pong and clamp repeat.
enum AnimationCurveWrapMode
{
    kCurveWrapPingPong = 0,
    kCurveWrapRepeat = 1,
    kCurveWrapClamp = 2,
};

// Weight of a tangent that carries none of its own: a third of the segment.
inline constexpr float kDefaultKeyframeWeight = 1.0f / 3.0f;

// What the curve code needs to know of a value type: its float components and whether a stepped
// tangent holds the whole value (quaternions) or only the component it appears in.
template<class T> struct AnimationCurveValueTraits;

template<> struct AnimationCurveValueTraits<float>
{
    static constexpr int kComponents = 1;
    static constexpr bool kStepWholeValue = false;
    static float Splat(float v) { return v; }
    static float* Components(float& v) { return &v; }
    static const float* Components(const float& v) { return &v; }
};

template<> struct AnimationCurveValueTraits<Vector3f>
{
    static constexpr int kComponents = 3;
    static constexpr bool kStepWholeValue = false;
    static Vector3f Splat(float v) { return Vector3f(v, v, v); }
    static float* Components(Vector3f& v) { return v.GetPtr(); }
    static const float* Components(const Vector3f& v) { return v.GetPtr(); }
};

template<> struct AnimationCurveValueTraits<Quaternionf>
{
    static constexpr int kComponents = 4;
    static constexpr bool kStepWholeValue = true;
    static Quaternionf Splat(float v) { return Quaternionf(v, v, v, v); }
    static float* Components(Quaternionf& v) { return v.GetPtr(); }
    static const float* Components(const Quaternionf& v) { return v.GetPtr(); }
};

// One key. A slope of +infinity (leaving the left key or arriving at the right key) makes the
// segment hold the left key's value.
template<class T>
struct KeyframeTpl
{
    float time;
    T value;
    T inSlope;
    T outSlope;
    int32_t weightedMode;
    T inWeight;
    T outWeight;

    // All zero except both weights, which are a third (the form of keys added by a resize).
    KeyframeTpl()
        : time(0.0f), value(AnimationCurveValueTraits<T>::Splat(0.0f)), inSlope(value), outSlope(value),
          weightedMode(kKeyframeNotWeighted), inWeight(AnimationCurveValueTraits<T>::Splat(kDefaultKeyframeWeight)),
          outWeight(inWeight) {}
    // Flat tangents, no weights.
    KeyframeTpl(float inTime, const T& inValue)
        : time(inTime), value(inValue), inSlope(AnimationCurveValueTraits<T>::Splat(0.0f)), outSlope(inSlope),
          weightedMode(kKeyframeNotWeighted), inWeight(AnimationCurveValueTraits<T>::Splat(kDefaultKeyframeWeight)),
          outWeight(inWeight) {}

    static const char* GetTypeString() { return "Keyframe"; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(3);
        transfer.Transfer(time, "time");
        transfer.Transfer(value, "value");
        transfer.Transfer(inSlope, "inSlope");
        transfer.Transfer(outSlope, "outSlope");
        transfer.Transfer(weightedMode, "weightedMode");
        transfer.Transfer(inWeight, "inWeight");
        transfer.Transfer(outWeight, "outWeight");
    }
};

template<class T>
class AnimationCurveTpl
{
public:
    typedef T ValueType;
    typedef KeyframeTpl<T> Keyframe;
    typedef dynamic_array<Keyframe> KeyframeContainer;

    // One segment as a cubic in Horner form, valid for time <= t < timeEnd.
    struct Cache
    {
        int32_t index;   // left key of the segment; also where the next search starts
        float time;      // segment start in the caller's time (left key time plus the wrap offset)
        float timeEnd;   // segment end in the caller's time
        T coeff[4];      // value(t) = coeff[3] + d*(coeff[2] + d*(coeff[1] + d*coeff[0])), d = t - time

        Cache() { Invalidate(); }
        // Index 0 and a start of +infinity: no time hits it.
        void Invalidate()
        {
            index = 0;
            time = std::numeric_limits<float>::infinity();
            timeEnd = std::numeric_limits<float>::infinity();
            coeff[0] = coeff[1] = coeff[2] = coeff[3] = AnimationCurveValueTraits<T>::Splat(0.0f);
        }
        bool Contains(float t) const { return time <= t && t < timeEnd; }
        T Value(float t) const
        {
            const float d = t - time;
            return coeff[3] + d * (coeff[2] + d * (coeff[1] + d * coeff[0]));
        }
    };

    // The key array's storage is taken under the owner's label.
    explicit AnimationCurveTpl(MemLabelId label = kMemDynamicArray);

    // Value at t, clamped outside the key range whatever the wrap modes. With no cache given the
    // curve's clamp cache is used (and written). An empty curve gives zero.
    T EvaluateClamped(float t, Cache* cache = nullptr) const;
    // Value at t with the wrap modes; writes no cache (the curve's cache index is its search hint).
    // An empty curve gives zero.
    T EvaluateUncached(float t) const;
    // (first key time, last key time); (+infinity, -infinity) without keys.
    std::pair<float, float> GetRange() const;
    // Both of the curve's own caches; callers that keep their own caches reset those themselves.
    void InvalidateCache();

    // Replaces the keys by a copy of [begin, end) (not sorted), drops keys whose time or value is
    // not finite and invalidates the caches.
    void Assign(const Keyframe* begin, const Keyframe* end);
    void RemoveNonFiniteKeys();

    // Time t mapped into the key range by the wrap modes.
    float WrapTime(float t) const;
    // The segment (lhs, rhs) holding t, searched from the hint's index. A time before the first key
    // answers the first key (lhs = rhs = 0).
    void FindSegment(const Cache& hint, float t, int& lhs, int& rhs) const;
    // Fills the cache with the cubic of the segment (lhs, rhs), shifted by offset in time.
    void BuildSegmentCache(Cache& cache, int lhs, int rhs, float offset) const;

    // Float curves only (member templates, so that the explicit instantiations of the other value
    // types never instantiate them).
    // Value at t with the wrap modes; with no cache given the curve's cache is used (and written).
    template<class U = T> requires std::is_same_v<U, float> float Evaluate(float t, Cache* cache = nullptr) const;
    // Inserts in time order and answers the index; -1 (nothing inserted) when a key has that time.
    template<class U = T> requires std::is_same_v<U, float> int AddKey(const Keyframe& key);
    // Erases the keys [first, last); indices outside the key array are clamped to it.
    template<class U = T> requires std::is_same_v<U, float> void RemoveKeyRange(int first, int last);
    // Stretches the curve in time: times multiplied, slopes divided by s.
    template<class U = T> requires std::is_same_v<U, float> void ScaleTime(float s);
    // Straight-line tangents between every pair of neighbouring keys, or only the pair (i, i + 1).
    template<class U = T> requires std::is_same_v<U, float> void SetLinearTangents();
    template<class U = T> requires std::is_same_v<U, float> void SetLinearTangent(int i);
    template<class U = T> requires std::is_same_v<U, float> bool HasWeightedKeys() const;
    // Script-facing wrap-mode numbers.
    template<class U = T> requires std::is_same_v<U, float> int GetPreWrapMode() const;
    template<class U = T> requires std::is_same_v<U, float> int GetPostWrapMode() const;

    int GetKeyCount() const { return static_cast<int>(m_Curve.size()); }
    const Keyframe& GetKey(int index) const { return m_Curve[index]; }
    const KeyframeContainer& GetKeys() const { return m_Curve; }

    // Stored wrap modes (see AnimationCurveWrapMode).
    int GetPreInfinity() const { return m_PreInfinity; }
    int GetPostInfinity() const { return m_PostInfinity; }
    void SetPreInfinity(int mode) { m_PreInfinity = mode; InvalidateCache(); }
    void SetPostInfinity(int mode) { m_PostInfinity = mode; InvalidateCache(); }
    // Euler rotation order of the values; kept and serialized, not used by evaluation.
    int GetRotationOrder() const { return m_RotationOrder; }
    void SetRotationOrder(int order) { m_RotationOrder = order; }

    // The curve's own caches, as evaluation left them.
    const Cache& GetCache() const { return m_Cache; }
    const Cache& GetClampCache() const { return m_ClampCache; }

    static const char* GetTypeString() { return "AnimationCurve"; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_Curve, "m_Curve");
        transfer.Align();
        transfer.Transfer(m_PreInfinity, "m_PreInfinity");
        transfer.Transfer(m_PostInfinity, "m_PostInfinity");
        transfer.Transfer(m_RotationOrder, "m_RotationOrder");
        if (transfer.IsReading())
            InvalidateCache();
    }

private:
    // Evaluation writes these even through a const curve: evaluators that must not touch the curve
    // (other threads, independent users) pass caches of their own.
    mutable Cache m_Cache;
    mutable Cache m_ClampCache;
    KeyframeContainer m_Curve;
    int32_t m_PreInfinity;
    int32_t m_PostInfinity;
    int32_t m_RotationOrder;
};

typedef KeyframeTpl<float> Keyframe;
typedef AnimationCurveTpl<float> AnimationCurve;
typedef AnimationCurveTpl<Vector3f> AnimationCurveVec3;
typedef AnimationCurveTpl<Quaternionf> AnimationCurveQuat;

// Cubic Hermite value of the segment between two keys at time t (the left key's value when both
// keys share a time).
template<class T> T HermiteValue(const KeyframeTpl<T>& lhs, const KeyframeTpl<T>& rhs, float t);
// Value of a weighted segment: a cubic Bezier whose inner time control points come from the weights.
template<class T> T BezierValue(const KeyframeTpl<T>& lhs, const KeyframeTpl<T>& rhs, float t);

// Parameter u in [0, 1] of the Bezier with time control points 0, b, c, 1 at which the time is x;
// 0 (x < 0.5) or 1 when no root lies in [0, 1].
float SolveBezierTime(float x, float b, float c);
// One component of a weighted segment at the normalised time s (m1, m2 are slopes times length).
float BezierInterpolate(float s, float y1, float m1, float w1, float y2, float m2, float w2);

extern template class AnimationCurveTpl<float>;
extern template class AnimationCurveTpl<Vector3f>;
extern template class AnimationCurveTpl<Quaternionf>;
