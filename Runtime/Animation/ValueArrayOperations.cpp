// The value-array library: creation of the arrays, masks and weights of a layout, mask algebra,
// copies, and the mixers' and layers' blending. Every operation is a flat loop over preallocated
// arrays; none allocates. The kinds are handled by one set of loops, the element arithmetic chosen by
// the element type (float3 for positions and scales, float4 rotations, float, int32).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "Runtime/Animation/Kernels/AnimationMath.h"
#include "Runtime/Animation/ValueArray.h"
#include "Runtime/Animation/ValueNames.h"

namespace jorvane
{
    namespace
    {
        // The storage kinds that have masks and weights, used as compile-time template arguments.
        // Bools are left out, so ValueArrayReset, ValueArrayCopy and CopyEntry handle them on
        // their own.
        enum Kind
        {
            kPositions,
            kRotations,
            kScales,
            kFloats,
            kInts,
        };

        // Maps a kind to its element type and record fields, so one loop template serves all five.
        // The primary template has no body, so a kind without a specialisation fails to compile.
        template<Kind K>
        struct Access;
// Count is overloaded on the three record types, because each record carries its own count and the
// range helpers take the smallest. The accessors take const records yet return writable pointers,
// so a const record does not protect its slots.
#define VELTO_VALUE_KIND(K, T, ValueField, CountField, WeightField, WeightCountField)                          \
    template<>                                                                                                    \
    struct Access<K>                                                                                              \
    {                                                                                                             \
        using Type = T;                                                                                           \
        static T* Values(const ValueArray& a) { return a.ValueField.Get(); }                                      \
        static uint32_t Count(const ValueArray& a) { return a.CountField; }                                       \
        static uint8_t* Mask(const ValueArrayMask& m) { return m.ValueField.Get(); }                              \
        static uint32_t Count(const ValueArrayMask& m) { return m.CountField; }                                   \
        static float* Weights(const ValueArrayWeights& w) { return w.WeightField.Get(); }                         \
        static uint32_t Count(const ValueArrayWeights& w) { return w.WeightCountField; }                          \
    };
        VELTO_VALUE_KIND(kPositions, float3, m_PositionValues, m_PositionCount, m_PositionValues, m_PositionCount)
        VELTO_VALUE_KIND(kRotations, float4, m_QuaternionValues, m_QuaternionCount, m_QuaternionValues, m_QuaternionCount)
        VELTO_VALUE_KIND(kScales, float3, m_ScaleValues, m_ScaleCount, m_ScaleValues, m_ScaleCount)
        VELTO_VALUE_KIND(kFloats, float, m_FloatValues, m_FloatCount, m_FloatValues, m_FloatCount)
        VELTO_VALUE_KIND(kInts, int32_t, m_IntValues, m_IntCount, m_IntValues, m_IntCount)
#undef VELTO_VALUE_KIND

        // The slots an operation visits: all of [0, end), or the one slot `single` when it lies below end.
        struct Range
        {
            uint32_t begin;
            uint32_t end;
        };
        Range All(uint32_t end) { return Range{0, end}; }
        // Turns a transform index into a range of at most one slot, so callers need no bounds
        // check of their own. With end = 4, index 2 gives [2, 3), while -1 and 4 both give an
        // empty range.
        Range One(int32_t index, uint32_t end)
        {
            if (index < 0 || uint32_t(index) >= end)
                return Range{0, 0};
            return Range{uint32_t(index), uint32_t(index) + 1};
        }

        // ---- Element arithmetic ----
        // On whole lanes: the vector types are 16 bytes each.
        typedef lanes::Default L;
        float3 AddWeighted(const float3& d, const float3& s, float w) { return L::Store3(L::Add(L::Load(d), L::Mul(L::Load(s), L::Splat(w)))); }
        // q and -q are the same rotation, so the source is sign-aligned with the sum first.
        // Without that, a sum of (0, 0, 0, 0.5) and a source of (0, 0, 0, -1) at weight 0.5 would
        // cancel to zero. The result is not normalised here; FillDefaultsKind does that after the
        // last input.
        float4 AddWeighted(const float4& d, const float4& s, float w)
        {
            const L::V vd = L::Load(d);
            return L::Store4(L::Add(vd, L::Mul(lanes::Ops<L>::QuatAlign(vd, L::Load(s)), L::Splat(w))));
        }
        float AddWeighted(float d, float s, float w) { return d + w * s; }

        // Adds w of a stored difference to the base: base 10, s = 4 and w = 0.5 give 12. Scales
        // come through here too, so an additive scale is an offset around 0 and not a factor.
        float3 Additive(const float3& base, const float3& s, float w) { return s * w + base; }
        // Weighting only the vector part and normalising shortens the turn: w = 1 keeps the full
        // delta and w = 0 leaves none. It scales the tangent of the half angle, so the turn is w
        // of the full angle only approximately, and best for small turns. The delta goes on the
        // right of the base to match Subtract.
        float4 Additive(const float4& base, const float4& s, float w) { return quatMul(base, quatNormalize(float4(w * s.x, w * s.y, w * s.z, s.w))); }
        float Additive(float base, float s, float w) { return w * s + base; }

        // A weight of 1 or more returns the source itself, so a full layer gives its exact value
        // and larger weights do not extrapolate. Below 1, base 10 and source 20 at 0.25 give 12.5.
        float3 Override(const float3& base, const float3& s, float w) { return w < 1.0f ? base + (s - base) * w : s; }
        float4 Override(const float4& base, const float4& s, float w) { return w < 1.0f ? quatLerp(base, s, w) : s; }
        float Override(float base, float s, float w) { return w < 1.0f ? w * s + (1.0f - w) * base : s; }

        float3 Subtract(const float3& d, const float3& reference) { return d - reference; }
        // The turn from the reference to d, built so that reference * result is d again; Additive
        // at weight 1 then restores the rotation. Swapping the factors would break that round
        // trip. The reference must be a unit quaternion, for which the conjugate is the inverse.
        float4 Subtract(const float4& d, const float4& reference) { return quatNormalize(quatMul(quatConj(reference), d)); }
        float Subtract(float d, float reference) { return d - reference; }

        // Moves d by w of the step from b to a: d = 5, a = 3, b = 1 and w = 0.5 give 6. When a
        // equals b, d stays as it is.
        float3 AddDifference(const float3& d, const float3& a, const float3& b, float w) { return d + (a - b) * w; }
        float4 AddDifference(const float4& d, const float4& a, const float4& b, float w)
        {
            // The turn from b to a, in the same factor order as Subtract: with d equal to b and w
            // = 1, the product below gives a.
            const float4 turn = quatMul(quatConj(b), a);
            return quatNormalize(quatMul(d, quatNormalize(float4(w * turn.x, w * turn.y, w * turn.z, turn.w))));
        }
        float AddDifference(float d, float a, float b, float w) { return d + (a - b) * w; }

        // ---- Loops per kind ----
        // Whether every byte of the run has the value.
        bool AllBytesAre(const uint8_t* bytes, uint32_t count, uint8_t value)
        {
            // Differences are gathered with OR and no early exit, which leaves a branch-free loop
            // that compilers can vectorise. A byte of 2 compared with 1 leaves 3, so the result is
            // false. An empty run counts as a match, so callers test for n != 0 first.
            uint8_t differs = 0;
            for (uint32_t i = 0; i < count; ++i)
                differs |= uint8_t(bytes[i] ^ value);
            return differs == 0;
        }
        // Without a mask each slot in the range is copied; with one, a nonzero byte selects its
        // slot. The caller must have clamped r to the smallest count involved, because the loop
        // has no bounds check.
        template<Kind K>
        void CopyKind(const ValueArray& source, ValueArray& destination, Range r, const ValueArrayMask* mask)
        {
            using A = Access<K>;
            typename A::Type* d = A::Values(destination);
            const typename A::Type* s = A::Values(source);
            const uint8_t* m = mask != nullptr ? A::Mask(*mask) : nullptr;
            for (uint32_t i = r.begin; i < r.end; ++i)
                if (m == nullptr || m[i] != 0)
                    d[i] = s[i];
        }
        template<Kind K>
        uint32_t Pair(const ValueArray& a, const ValueArray& b) { return std::min(Access<K>::Count(a), Access<K>::Count(b)); }
        template<Kind K>
        uint32_t Pair(const ValueArray& a, const ValueArray& b, const ValueArrayMask& m)
        {
            return std::min({Access<K>::Count(a), Access<K>::Count(b), Access<K>::Count(m)});
        }

        // Adds one input to running sums. For each slot, written says whether the sum has started,
        // weights holds the total so far and destination the weighted value. The first input
        // overwrites both, so leftovers do no harm where written is 0, but written must be cleared
        // before a new mix. Rotations need not have unit length until FillDefaultsKind has run.
        template<Kind K>
        void AccumulateKind(const ValueArray& source, const uint8_t* sourceMask, ValueArray& destination, ValueArrayMask& written,
                            ValueArrayWeights& weights, Range r, float w)
        {
            using A = Access<K>;
            // The restrict qualifiers promise the compiler that these arrays do not overlap, so
            // the source record must not also be the destination record.
            const typename A::Type* __restrict s = A::Values(source);
            typename A::Type* __restrict d = A::Values(destination);
            uint8_t* __restrict written8 = A::Mask(written);
            float* __restrict sum = A::Weights(weights);
            if constexpr (K != kInts)
            {
                // A whole range with every source slot set and every slot written alike (the common
                // mixer pass) runs without per-slot branches.
                const uint32_t n = r.end > r.begin ? r.end - r.begin : 0;
                // A null source mask means that every slot in the range is wanted. The bytes must
                // be exactly 1 to pass; a mask with other nonzero values takes the per-slot loop
                // below and selects the same slots.
                if (n != 0 && (sourceMask == nullptr || AllBytesAre(sourceMask + r.begin, n, 1)))
                {
                    if (AllBytesAre(written8 + r.begin, n, 1))
                    {
                        for (uint32_t i = r.begin; i < r.end; ++i)
                            sum[i] += w;
                        for (uint32_t i = r.begin; i < r.end; ++i)
                            d[i] = AddWeighted(d[i], s[i], w);
                        return;
                    }
                    if (AllBytesAre(written8 + r.begin, n, 0))
                    {
                        // The first input starts the sums as they stand (no sign to align them with).
                        for (uint32_t i = r.begin; i < r.end; ++i)
                        {
                            sum[i] = w;
                            d[i] = s[i] * w;
                        }
                        // Marks the whole run as started, so that the next input adds to these
                        // sums instead of replacing them.
                        std::memset(written8 + r.begin, 1, n);
                        return;
                    }
                }
            }
            for (uint32_t i = r.begin; i < r.end; ++i)
            {
                if (sourceMask != nullptr && sourceMask[i] == 0)
                    continue;
                if constexpr (K == kInts)
                {
                    // The heaviest input's value wins.
                    if (written8[i] == 0)
                    {
                        // Starting below 0 lets an input of weight 0 still take the empty slot,
                        // since 0 > -1. For integers the weight entry holds the largest weight
                        // seen, not a total.
                        sum[i] = -1.0f;
                        d[i] = 0;
                        written8[i] = 1;
                    }
                    // The comparison is strict, so on equal weights the earlier input stays: 7 at
                    // 0.5 followed by 9 at 0.5 keeps 7.
                    if (w > sum[i])
                    {
                        d[i] = s[i];
                        sum[i] = w;
                    }
                }
                else
                {
                    // The first input starts the sum as it stands (no sign to align it with).
                    const bool first = written8[i] == 0;
                    if (first)
                    {
                        sum[i] = 0.0f;
                        written8[i] = 1;
                    }
                    sum[i] += w;
                    // With inputs 10 at 0.3 and 20 at 0.7, the first call stores 3 and the second
                    // makes it 17, with sum[i] at 1.
                    d[i] = first ? s[i] * w : AddWeighted(d[i], s[i], w);
                }
            }
        }
        template<Kind K>
        Range AccumulateRange(const ValueArray& s, const ValueArrayMask& m, const ValueArray& d, const ValueArrayMask& written, const ValueArrayWeights& a)
        {
            return All(std::min({Access<K>::Count(s), Access<K>::Count(m), Access<K>::Count(d), Access<K>::Count(written), Access<K>::Count(a)}));
        }
        template<Kind K>
        Range TransformRange(int32_t index, const ValueArray& s, const ValueArray& d, const ValueArrayMask& written, const ValueArrayWeights& a)
        {
            return One(index, std::min({Access<K>::Count(s), Access<K>::Count(d), Access<K>::Count(written), Access<K>::Count(a)}));
        }

        // Completes a mix after its last input: slots whose sum stayed below 1 are topped up from
        // the defaults, and rotations are brought back to unit length. Run earlier, it would hand
        // the defaults a share that a later input still supplies. A null mask leaves the choice of
        // slots to the range.
        template<Kind K>
        void FillDefaultsKind(const ValueArray* defaults, const uint8_t* mask, const ValueArrayWeights& weights, ValueArray& destination, Range r)
        {
            using A = Access<K>;
            typename A::Type* __restrict d = A::Values(destination);
            const float* __restrict sum = A::Weights(weights);
            const typename A::Type* __restrict def = defaults != nullptr ? A::Values(*defaults) : nullptr;
            // Keeps def[i] inside the defaults array. For a single slot this can put the end below
            // the beginning: [5, 6) with 3 defaults becomes begin 5 and end 3.
            if (defaults != nullptr)
                r.end = std::min(r.end, A::Count(*defaults));
            // The comparison guards the unsigned subtraction, where 3 - 5 would wrap to a huge
            // count.
            const uint32_t n = r.end > r.begin ? r.end - r.begin : 0;
            if constexpr (K == kRotations)
            {
                if (n != 0 && (mask == nullptr || AllBytesAre(mask + r.begin, n, 1)))
                {
                    // Every slot: the defaults first, then one plain loop of normalising that the
                    // compiler widens across slots.
                    if (def != nullptr)
                        for (uint32_t i = r.begin; i < r.end; ++i)
                            if (sum[i] < 1.0f)
                                d[i] = AddWeighted(d[i], def[i], 1.0f - sum[i]);
                    float* __restrict q = &d[r.begin].x;
                    for (uint32_t i = 0; i < n; ++i, q += 4)
                    {
                        // Sums of differing rotations come out short: halves of (0, 0, 0, 1) and
                        // (1, 0, 0, 0) add up to (0.5, 0, 0, 0.5), whose length is about 0.707,
                        // and a scale of about 1.414 restores it.
                        const float scale = 1.0f / std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
                        q[0] *= scale;
                        q[1] *= scale;
                        q[2] *= scale;
                        q[3] *= scale;
                    }
                    return;
                }
            }
            for (uint32_t i = r.begin; i < r.end; ++i)
            {
                // A slot that no input has written still holds an old value and an old sum, so the
                // mask has to leave it out, as the written mask of the accumulate pass does.
                if (mask != nullptr && mask[i] == 0)
                    continue;
                // Gives the missing weight to the default: a sum of 3, from 10 at weight 0.3, with
                // a default of 2 becomes 3 + 0.7 * 2 = 4.4. A weight sum of 1 or more takes
                // nothing, and one above 1 is not scaled back.
                if (def != nullptr && sum[i] < 1.0f)
                    d[i] = AddWeighted(d[i], def[i], 1.0f - sum[i]);
                if constexpr (K == kRotations)
                    d[i] = quatNormalize(d[i]);
            }
        }
        template<Kind K>
        Range DefaultsRange(const ValueArrayMask& m, const ValueArrayWeights& a, const ValueArray& d)
        {
            return All(std::min({Access<K>::Count(m), Access<K>::Count(a), Access<K>::Count(d)}));
        }

        // Applies one layer in place. Layers run from the bottom up with the same written mask,
        // because each builds on the result in the destination: over a base of 10, a layer of 20
        // at 0.5 gives 15, and the next one of 35 at 0.2 gives 19. No weight sums are needed,
        // since each step is a complete blend.
        template<Kind K>
        void LayerBlendKind(const ValueArray& base, const ValueArray& source, const uint8_t* sourceMask, bool additive, ValueArray& destination,
                            ValueArrayMask& written, Range r, float w)
        {
            using A = Access<K>;
            const typename A::Type* b = A::Values(base);
            const typename A::Type* s = A::Values(source);
            typename A::Type* d = A::Values(destination);
            uint8_t* written8 = A::Mask(written);
            for (uint32_t i = r.begin; i < r.end; ++i)
            {
                if (sourceMask != nullptr && sourceMask[i] == 0)
                    continue;
                // The first layer to reach a slot builds on the base, so the destination needs no
                // filling beforehand as long as written starts out cleared.
                const typename A::Type below = written8[i] != 0 ? d[i] : b[i];
                if constexpr (K == kInts)
                {
                    // Integers are switched, not mixed: the layer's value is used above half
                    // weight, and the value below at 0.5 or less. The additive flag has no effect
                    // on them.
                    const bool taken = w > 0.5f;
                    d[i] = taken ? s[i] : below;
                    written8[i] = taken ? 1 : 0;
                }
                else
                {
                    d[i] = additive ? Additive(below, s[i], w) : Override(below, s[i], w);
                    written8[i] = 1;
                }
            }
        }
        template<Kind K>
        uint32_t LayerCount(const ValueArray& base, const ValueArray& s, const ValueArray& d, const ValueArrayMask& written)
        {
            return std::min({Access<K>::Count(base), Access<K>::Count(s), Access<K>::Count(d), Access<K>::Count(written)});
        }

        // With single set, reference points at one value and not at an array, so index 0 is read
        // whatever slot the range names; reference[7] for slot 7 would read past it.
        template<Kind K>
        void SubtractKind(const typename Access<K>::Type* reference, const uint8_t* mask, ValueArray& destination, Range r, bool single)
        {
            typename Access<K>::Type* d = Access<K>::Values(destination);
            for (uint32_t i = r.begin; i < r.end; ++i)
                if (mask == nullptr || mask[i] != 0)
                    d[i] = Subtract(d[i], reference[single ? 0 : i]);
        }
        // a and b follow the rule of the reference in SubtractKind: arrays indexed by slot, or one
        // value each when single is set. The result adds to d, so the destination must already
        // hold valid values.
        template<Kind K>
        void AddDifferenceKind(const typename Access<K>::Type* a, const typename Access<K>::Type* b, const uint8_t* mask, ValueArray& destination,
                               Range r, float w, bool single)
        {
            typename Access<K>::Type* d = Access<K>::Values(destination);
            for (uint32_t i = r.begin; i < r.end; ++i)
                if (mask == nullptr || mask[i] != 0)
                    d[i] = AddDifference(d[i], a[single ? 0 : i], b[single ? 0 : i], w);
        }
        // Takes the smallest of four counts. Subtraction has only one operand record and passes it
        // as both x and y.
        template<Kind K>
        uint32_t TripleCount(const ValueArray& x, const ValueArray& y, const ValueArrayMask& m, const ValueArray& d)
        {
            return std::min({Access<K>::Count(x), Access<K>::Count(y), Access<K>::Count(m), Access<K>::Count(d)});
        }

        // ---- Creation ----
        template<class T>
        bool Carve(memory::InPlaceAllocator& carver, uint32_t count, uint32_t& outCount, OffsetPtr<T>& out, size_t alignment, const T& initial)
        {
            // The count is stored for an empty array too, and its pointer stays null; users that
            // hand the pointer to memset or memcpy therefore test the count first.
            outCount = count;
            if (count == 0)
                return true;
            void* memory = carver.Allocate(uint64_t(count) * sizeof(T), alignment);
            if (memory == nullptr)
                return false;
            T* typed = static_cast<T*>(memory);
            for (uint32_t i = 0; i < count; ++i)
                typed[i] = initial;
            out = typed;
            return true;
        }

        // Mirrors one Carve call in the size sum: rounds up to the alignment, then adds the
        // elements. From 100 bytes, 3 elements of 16 at alignment 16 give 112 + 48 = 160. An empty
        // array adds nothing, not even padding, because Carve then takes no memory.
        uint64_t Extend(uint64_t size, uint32_t count, uint64_t elementSize, uint64_t alignment)
        {
            return count == 0 ? size : memory::AlignUp(size, alignment) + count * elementSize;
        }

        ValueArray* NewValueArray(const ValueArrayCounts& c, memory::Allocator& allocator)
        {
            // This sum and the Carve calls below have to keep the same order, element sizes and
            // alignments; otherwise the block can come out too small and a later Carve fails.
            uint64_t size = sizeof(ValueArray);
            size = Extend(size, c.positions, sizeof(float3), 16);
            size = Extend(size, c.quaternions, sizeof(float4), 16);
            size = Extend(size, c.scales, sizeof(float3), 16);
            size = Extend(size, c.floats, 4, 4);
            size = Extend(size, c.ints, 4, 4);
            size = Extend(size, c.bools, 1, 1);
            // The offsets were summed from 0, so they match real addresses only when the block
            // itself starts on the largest alignment used, 16.
            void* block = allocator.Allocate(size, 16);
            if (block == nullptr)
                return nullptr;
            memory::InPlaceAllocator carver(block, size_t(size));
            ValueArray* values = new (carver.Allocate(sizeof(ValueArray), 16)) ValueArray();
            float3 unitScale(1, 1, 1);
            bool ok = Carve(carver, c.positions, values->m_PositionCount, values->m_PositionValues, 16, float3());
            ok = ok && Carve(carver, c.quaternions, values->m_QuaternionCount, values->m_QuaternionValues, 16, float4(0, 0, 0, 1));
            ok = ok && Carve(carver, c.scales, values->m_ScaleCount, values->m_ScaleValues, 16, unitScale);
            ok = ok && Carve(carver, c.floats, values->m_FloatCount, values->m_FloatValues, 4, 0.0f);
            ok = ok && Carve(carver, c.ints, values->m_IntCount, values->m_IntValues, 4, int32_t(0));
            ok = ok && Carve(carver, c.bools, values->m_BoolCount, values->m_BoolValues, 1, false);
            return ok ? values : nullptr;
        }

        template<class Record, class Element>
        Record* NewMaskLike(const ValueArrayCounts& c, memory::Allocator& allocator)
        {
            // This order need not match the carving below, which differs between the two records:
            // the arrays share one element size and alignment, so the sum is the same. Three
            // floats and two integers add 20 bytes of weights either way.
            const uint32_t counts[5] = {c.positions, c.quaternions, c.scales, c.floats, c.ints};
            uint64_t size = sizeof(Record);
            for (uint32_t n : counts)
                size = Extend(size, n, sizeof(Element), alignof(Element));
            void* block = allocator.Allocate(size, alignof(Record) > 8 ? 16 : 8);
            if (block == nullptr)
                return nullptr;
            std::memset(block, 0, size_t(size));
            memory::InPlaceAllocator carver(block, size_t(size));
            Record* record = new (carver.Allocate(sizeof(Record), alignof(Record))) Record();
            bool ok = Carve(carver, c.positions, record->m_PositionCount, record->m_PositionValues, alignof(Element), Element());
            ok = ok && Carve(carver, c.quaternions, record->m_QuaternionCount, record->m_QuaternionValues, alignof(Element), Element());
            ok = ok && Carve(carver, c.scales, record->m_ScaleCount, record->m_ScaleValues, alignof(Element), Element());
            if constexpr (std::is_same_v<Record, ValueArrayWeights>)
            {
                ok = ok && Carve(carver, c.ints, record->m_IntCount, record->m_IntValues, alignof(Element), Element());
                ok = ok && Carve(carver, c.floats, record->m_FloatCount, record->m_FloatValues, alignof(Element), Element());
            }
            else
            {
                ok = ok && Carve(carver, c.floats, record->m_FloatCount, record->m_FloatValues, alignof(Element), Element());
                ok = ok && Carve(carver, c.ints, record->m_IntCount, record->m_IntValues, alignof(Element), Element());
            }
            return ok ? record : nullptr;
        }

        // Uses two allocations, the record and its entries, which is why a layout is freed through
        // DestroyValueArrayConstant. The entries come back uninitialised, and both callers fill
        // them straight away. A count of 0 gives a valid record with a null array.
        ValueArrayConstant* NewConstant(uint32_t count, memory::Allocator& allocator)
        {
            void* block = allocator.Allocate(sizeof(ValueArrayConstant), 8);
            if (block == nullptr)
                return nullptr;
            ValueArrayConstant* constant = new (block) ValueArrayConstant();
            if (count == 0)
                return constant;
            ValueConstant* entries = static_cast<ValueConstant*>(allocator.Allocate(uint64_t(count) * sizeof(ValueConstant), 4));
            if (entries == nullptr)
            {
                // Gives the record back, so a failure of the second allocation leaves nothing
                // behind and the callers see a plain null.
                allocator.Deallocate(block);
                return nullptr;
            }
            constant->m_Count = count;
            constant->m_ValueArray = entries;
            return constant;
        }

        // Calls f for the three transform kinds with the kind as a type, so a generic lambda can
        // use decltype(k)::value as a template argument. Parts the transform lacks still arrive,
        // as -1, and One turns them into empty ranges.
        template<class F>
        void ForTransform(const TransformValueIndices& indices, F&& f)
        {
            f(std::integral_constant<Kind, kPositions>(), indices.position);
            f(std::integral_constant<Kind, kRotations>(), indices.rotation);
            f(std::integral_constant<Kind, kScales>(), indices.scale);
        }
        // f is instantiated once per kind, so its body must compile for all five; lambdas that
        // leave integers out do so with if constexpr.
        template<class F>
        void ForEveryKind(F&& f)
        {
            f(std::integral_constant<Kind, kPositions>());
            f(std::integral_constant<Kind, kRotations>());
            f(std::integral_constant<Kind, kScales>());
            f(std::integral_constant<Kind, kFloats>());
            f(std::integral_constant<Kind, kInts>());
        }
    }

    // The arrays are sized by counting entries, so the layout's m_Index values must run from 0 to
    // count - 1 within each storage type, with bools and triggers numbered together.
    ValueArray* CreateValueArray(const ValueArrayConstant& constant, memory::Allocator& allocator)
    {
        return NewValueArray(CountValueSlots(constant), allocator);
    }

    // The start values are listed here and again in NewValueArray, so a change to one list has to
    // be made in the other.
    void ValueArrayReset(ValueArray& values)
    {
        const auto fill = [](auto* slots, uint32_t count, const auto& initial) {
            for (uint32_t i = 0; i < count; ++i)
                slots[i] = initial;
        };
        fill(values.m_PositionValues.Get(), values.m_PositionCount, float3());
        fill(values.m_QuaternionValues.Get(), values.m_QuaternionCount, float4(0, 0, 0, 1));
        fill(values.m_ScaleValues.Get(), values.m_ScaleCount, float3(1, 1, 1));
        fill(values.m_FloatValues.Get(), values.m_FloatCount, 0.0f);
        fill(values.m_IntValues.Get(), values.m_IntCount, int32_t(0));
        fill(values.m_BoolValues.Get(), values.m_BoolCount, false);
    }

    ValueArray* CreateFloatValueArray(const ValueArrayConstant& constant, memory::Allocator& allocator)
    {
        ValueArrayCounts floats;
        // The other counts stay 0, so whole-record operations find nothing to do for those kinds.
        // Float slots keep the numbers they have in a full ValueArray, so the two forms can be
        // used together in one call.
        floats.floats = CountValueSlots(constant).floats;
        return NewValueArray(floats, allocator);
    }

    ValueArrayMask* CreateValueArrayMask(const ValueArrayConstant& constant, memory::Allocator& allocator)
    {
        return NewMaskLike<ValueArrayMask, uint8_t>(CountValueSlots(constant), allocator);
    }

    ValueArrayWeights* CreateValueArrayWeights(const ValueArrayConstant& constant, memory::Allocator& allocator)
    {
        return NewMaskLike<ValueArrayWeights, float>(CountValueSlots(constant), allocator);
    }

    ValueArrayConstant* CreateValueArrayConstant(uint32_t count, uint32_t type, memory::Allocator& allocator)
    {
        ValueArrayConstant* constant = NewConstant(count, allocator);
        // With a single type for all entries, entry i owns slot i of that type's array. The null
        // test in the loop condition makes a failed allocation skip the loop and return null.
        for (uint32_t i = 0; constant != nullptr && i < count; ++i)
            constant->m_ValueArray[i] = ValueConstant{0, type, i};
        return constant;
    }

    ValueArrayConstant* CopyValueArrayConstant(const ValueArrayConstant& source, memory::Allocator& allocator)
    {
        ValueArrayConstant* constant = NewConstant(source.m_Count, allocator);
        for (uint32_t i = 0; constant != nullptr && i < source.m_Count; ++i)
            constant->m_ValueArray[i] = source.m_ValueArray[i];
        return constant;
    }

    void DestroyValueArrayConstant(ValueArrayConstant* constant, memory::Allocator& allocator)
    {
        if (constant == nullptr)
            return;
        // The array is null for a layout without entries. It is freed first, because its pointer
        // is read from the record that goes last.
        if (constant->m_ValueArray.Get() != nullptr)
            allocator.Deallocate(constant->m_ValueArray.Get());
        allocator.Deallocate(constant);
    }

    uint32_t GetValueNameID(int32_t index)
    {
        if (index < 0 || index >= kValueNameCount)
            return 0;
        return GetValueNameIDTable()[index].id;
    }

    // ---- Masks ----

    void FillMask(ValueArrayMask& mask, uint8_t value)
    {
        // Set slots should hold 1 and not just any nonzero value: the fast paths of AccumulateKind
        // and FillDefaultsKind look for bytes of 1, and MaskInvert flips only the lowest bit.
        ForEveryKind([&](auto k) {
            using A = Access<decltype(k)::value>;
            // An empty kind has a null array, and memset must not be given a null pointer even for
            // 0 bytes.
            if (A::Count(mask) != 0)
                std::memset(A::Mask(mask), value, A::Count(mask));
        });
    }

    void FillFloatMask(ValueArrayMask& mask, uint8_t value)
    {
        if (mask.m_FloatCount != 0)
            std::memset(mask.m_FloatValues.Get(), value, mask.m_FloatCount);
    }

    namespace
    {
        // Applies op byte by byte; a null source makes it a one-operand operation. Destination
        // slots past the source's count keep their value: with 5 and 3 slots, slots 3 and 4 are
        // left alone, even by MaskAnd.
        template<Kind K, class Op>
        void MaskKind(ValueArrayMask& destination, const ValueArrayMask* source, Op op)
        {
            using A = Access<K>;
            const uint32_t n = source != nullptr ? std::min(A::Count(destination), A::Count(*source)) : A::Count(destination);
            uint8_t* d = A::Mask(destination);
            const uint8_t* s = source != nullptr ? A::Mask(*source) : nullptr;
            for (uint32_t i = 0; i < n; ++i)
                d[i] = op(d[i], s != nullptr ? s[i] : uint8_t(0));
        }
    }

    void CopyMask(const ValueArrayMask& source, ValueArrayMask& destination)
    {
        ForEveryKind([&](auto k) { MaskKind<decltype(k)::value>(destination, &source, [](uint8_t, uint8_t s) { return s; }); });
    }
    void CopyFloatMask(const ValueArrayMask& source, ValueArrayMask& destination)
    {
        MaskKind<kFloats>(destination, &source, [](uint8_t, uint8_t s) { return s; });
    }
    void MaskOr(ValueArrayMask& destination, const ValueArrayMask& source)
    {
        ForEveryKind([&](auto k) { MaskKind<decltype(k)::value>(destination, &source, [](uint8_t d, uint8_t s) { return uint8_t(d | s); }); });
    }
    void FloatMaskOr(ValueArrayMask& destination, const ValueArrayMask& source)
    {
        MaskKind<kFloats>(destination, &source, [](uint8_t d, uint8_t s) { return uint8_t(d | s); });
    }
    void MaskAnd(ValueArrayMask& destination, const ValueArrayMask& source)
    {
        ForEveryKind([&](auto k) { MaskKind<decltype(k)::value>(destination, &source, [](uint8_t d, uint8_t s) { return uint8_t(d & s); }); });
    }
    void MaskInvert(ValueArrayMask& mask)
    {
        // Swaps 0 and 1, but a byte of 255 would become 254 and still count as set.
        ForEveryKind([&](auto k) { MaskKind<decltype(k)::value>(mask, nullptr, [](uint8_t d, uint8_t) { return uint8_t(d ^ 1); }); });
    }
    void ClearWeights(ValueArrayWeights& weights)
    {
        ForEveryKind([&](auto k) {
            using A = Access<decltype(k)::value>;
            if (A::Count(weights) != 0)
                std::memset(A::Weights(weights), 0, size_t(A::Count(weights)) * sizeof(float));
        });
    }
    void SetTransformMask(ValueArrayMask& mask, const TransformValueIndices& indices, uint8_t value)
    {
        ForTransform(indices, [&](auto k, int32_t index) {
            using A = Access<decltype(k)::value>;
            const Range r = One(index, A::Count(mask));
            for (uint32_t i = r.begin; i < r.end; ++i)
                A::Mask(mask)[i] = value;
        });
    }
    void CopyTransformMask(const ValueArrayMask& source, ValueArrayMask& destination, const TransformValueIndices& indices)
    {
        ForTransform(indices, [&](auto k, int32_t index) {
            using A = Access<decltype(k)::value>;
            const Range r = One(index, std::min(A::Count(source), A::Count(destination)));
            for (uint32_t i = r.begin; i < r.end; ++i)
                A::Mask(destination)[i] = A::Mask(source)[i];
        });
    }

    // ---- Copies ----

    void ValueArrayCopy(const ValueArray& source, ValueArray& destination)
    {
        ForEveryKind([&](auto k) {
            constexpr Kind K = decltype(k)::value;
            CopyKind<K>(source, destination, All(Pair<K>(source, destination)), nullptr);
        });
        // Bools have no Kind, so they are copied apart. One byte per slot matches the size
        // NewValueArray reserves for them.
        const uint32_t bools = std::min(source.m_BoolCount, destination.m_BoolCount);
        if (bools != 0)
            std::memcpy(destination.m_BoolValues.Get(), source.m_BoolValues.Get(), bools);
    }
    void CopyFloatValues(const ValueArray& source, ValueArray& destination)
    {
        CopyKind<kFloats>(source, destination, All(Pair<kFloats>(source, destination)), nullptr);
    }
    void ValueArrayCopyMasked(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask)
    {
        ForEveryKind([&](auto k) {
            constexpr Kind K = decltype(k)::value;
            CopyKind<K>(source, destination, All(Pair<K>(source, destination, mask)), &mask);
        });
    }
    void CopyFloatsMasked(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask)
    {
        CopyKind<kFloats>(source, destination, All(Pair<kFloats>(source, destination, mask)), &mask);
    }
    void CopyTransformValues(const ValueArray& source, ValueArray& destination, const TransformValueIndices& indices)
    {
        ForTransform(indices, [&](auto k, int32_t index) {
            constexpr Kind K = decltype(k)::value;
            CopyKind<K>(source, destination, One(index, Pair<K>(source, destination)), nullptr);
        });
    }

    namespace
    {
        // The storage kind and slot of a layout entry; false for types without storage or a slot
        // outside the array.
        bool CopyEntry(const ValueConstant& from, const ValueArray& source, const ValueConstant& to, ValueArray& destination)
        {
            // Types must match exactly, so a bool entry is not copied to a trigger entry even
            // though both live in the bool array.
            if (from.m_Type != to.m_Type)
                return false;
            const uint32_t s = from.m_Index, d = to.m_Index;
            switch (from.m_Type)
            {
                case kFloatType:
                    // Both slots are tested against the arrays' own counts, since a layout may be
                    // paired with an array that holds fewer slots, such as a float-only one.
                    if (s < source.m_FloatCount && d < destination.m_FloatCount)
                        destination.m_FloatValues[d] = source.m_FloatValues[s];
                    return true;
                case kIntType:
                    if (s < source.m_IntCount && d < destination.m_IntCount)
                        destination.m_IntValues[d] = source.m_IntValues[s];
                    return true;
                case kBoolType:
                case kTriggerType:
                    if (s < source.m_BoolCount && d < destination.m_BoolCount)
                        destination.m_BoolValues[d] = source.m_BoolValues[s];
                    return true;
                case kPositionType:
                    if (s < source.m_PositionCount && d < destination.m_PositionCount)
                        destination.m_PositionValues[d] = source.m_PositionValues[s];
                    return true;
                case kQuaternionType:
                    if (s < source.m_QuaternionCount && d < destination.m_QuaternionCount)
                        destination.m_QuaternionValues[d] = source.m_QuaternionValues[s];
                    return true;
                case kScaleType:
                    if (s < source.m_ScaleCount && d < destination.m_ScaleCount)
                        destination.m_ScaleValues[d] = source.m_ScaleValues[s];
                    return true;
                default: return false;
            }
        }
    }

    void CopyMappedValues(const ValueArrayConstant& sourceLayout, const ValueArray& source, const ValueArrayConstant& destinationLayout,
                          ValueArray& destination, const int32_t* map)
    {
        // map needs one element per source entry. Negative values and values at or above the
        // destination's count are skipped, so map = {2, -1, 0} copies entry 0 to entry 2, skips
        // entry 1 and copies entry 2 to entry 0.
        for (uint32_t i = 0; i < sourceLayout.m_Count; ++i)
            if (map[i] >= 0 && uint32_t(map[i]) < destinationLayout.m_Count)
                CopyEntry(sourceLayout.m_ValueArray[i], source, destinationLayout.m_ValueArray[map[i]], destination);
    }

    void CopyMappedValuesBack(const ValueArrayConstant& sourceLayout, ValueArray& source, const ValueArrayConstant& destinationLayout,
                              const ValueArray& destination, const int32_t* map)
    {
        // Walks the source entries with the same map, so no inverse map is needed. If two source
        // entries share a destination entry, both receive its value here, whereas in
        // CopyMappedValues the later one overwrites the earlier.
        for (uint32_t i = 0; i < sourceLayout.m_Count; ++i)
            if (map[i] >= 0 && uint32_t(map[i]) < destinationLayout.m_Count)
                CopyEntry(destinationLayout.m_ValueArray[map[i]], destination, sourceLayout.m_ValueArray[i], source);
    }

    // ---- Blending ----

    void ValueArrayAccumulate(const ValueArray& source, const ValueArrayMask& sourceMask, ValueArray& destination, ValueArrayMask& written,
                              ValueArrayWeights& weights, float w)
    {
        // The written mask and the weights carry over between inputs: clear written, call this
        // once per input, then finish with ValueArrayFillDefaults.
        ForEveryKind([&](auto k) {
            constexpr Kind K = decltype(k)::value;
            AccumulateKind<K>(source, Access<K>::Mask(sourceMask), destination, written, weights,
                              AccumulateRange<K>(source, sourceMask, destination, written, weights), w);
        });
    }
    void AccumulateFloats(const ValueArray& source, const ValueArrayMask& sourceMask, ValueArray& destination, ValueArrayMask& written,
                          ValueArrayWeights& weights, float w)
    {
        AccumulateKind<kFloats>(source, sourceMask.m_FloatValues.Get(), destination, written, weights,
                                AccumulateRange<kFloats>(source, sourceMask, destination, written, weights), w);
    }
    void AccumulateTransform(const ValueArray& source, ValueArray& destination, ValueArrayMask& written, ValueArrayWeights& weights,
                             const TransformValueIndices& indices, float w)
    {
        ForTransform(indices, [&](auto k, int32_t index) {
            constexpr Kind K = decltype(k)::value;
            AccumulateKind<K>(source, nullptr, destination, written, weights, TransformRange<K>(index, source, destination, written, weights), w);
        });
    }

    void ValueArrayFillDefaults(const ValueArray* defaults, const ValueArrayMask& mask, const ValueArrayWeights& weights, ValueArray& destination)
    {
        // Integers get no call: their weight entry is the largest single weight, so 1 minus it is
        // not a missing share.
        FillDefaultsKind<kPositions>(defaults, mask.m_PositionValues.Get(), weights, destination, DefaultsRange<kPositions>(mask, weights, destination));
        FillDefaultsKind<kRotations>(defaults, mask.m_QuaternionValues.Get(), weights, destination, DefaultsRange<kRotations>(mask, weights, destination));
        FillDefaultsKind<kScales>(defaults, mask.m_ScaleValues.Get(), weights, destination, DefaultsRange<kScales>(mask, weights, destination));
        FillDefaultsKind<kFloats>(defaults, mask.m_FloatValues.Get(), weights, destination, DefaultsRange<kFloats>(mask, weights, destination));
    }
    void FillFloatDefaults(const ValueArray* defaults, const ValueArrayMask& mask, const ValueArrayWeights& weights, ValueArray& destination)
    {
        FillDefaultsKind<kFloats>(defaults, mask.m_FloatValues.Get(), weights, destination, DefaultsRange<kFloats>(mask, weights, destination));
    }
    void FillTransformDefaults(const ValueArray* defaults, const ValueArrayWeights& weights, ValueArray& destination, const TransformValueIndices& indices)
    {
        ForTransform(indices, [&](auto k, int32_t index) {
            constexpr Kind K = decltype(k)::value;
            // With a null mask the named slots are finished even if no input wrote them, so their
            // value and weight have to be set beforehand.
            FillDefaultsKind<K>(defaults, nullptr, weights, destination, One(index, std::min(Access<K>::Count(weights), Access<K>::Count(destination))));
        });
    }

    void ValueArrayLayerBlend(const ValueArray& base, const ValueArray& source, const ValueArrayMask& sourceMask, bool additive, ValueArray& destination,
                              ValueArrayMask& written, float w)
    {
        ForEveryKind([&](auto k) {
            constexpr Kind K = decltype(k)::value;
            const uint32_t n = std::min(LayerCount<K>(base, source, destination, written), Access<K>::Count(sourceMask));
            LayerBlendKind<K>(base, source, Access<K>::Mask(sourceMask), additive, destination, written, All(n), w);
        });
    }
    void LayerBlendFloats(const ValueArray& base, const ValueArray& source, const ValueArrayMask& sourceMask, bool additive, ValueArray& destination,
                          ValueArrayMask& written, float w)
    {
        const uint32_t n = std::min(LayerCount<kFloats>(base, source, destination, written), sourceMask.m_FloatCount);
        LayerBlendKind<kFloats>(base, source, sourceMask.m_FloatValues.Get(), additive, destination, written, All(n), w);
    }
    void LayerBlendTransform(const ValueArray& base, const ValueArray& source, bool additive, ValueArray& destination, ValueArrayMask& written,
                             const TransformValueIndices& indices, float w)
    {
        ForTransform(indices, [&](auto k, int32_t index) {
            constexpr Kind K = decltype(k)::value;
            LayerBlendKind<K>(base, source, nullptr, additive, destination, written, One(index, LayerCount<K>(base, source, destination, written)), w);
        });
    }

    void ValueArraySubtract(const ValueArray& reference, const ValueArrayMask& mask, ValueArray& destination)
    {
        ForEveryKind([&](auto k) {
            constexpr Kind K = decltype(k)::value;
            // Integers are passed over, which fits LayerBlendKind: it takes a source integer whole
            // even in an additive layer, so a difference would give the wrong value there.
            if constexpr (K != kInts)
                SubtractKind<K>(Access<K>::Values(reference), Access<K>::Mask(mask), destination, All(TripleCount<K>(reference, reference, mask, destination)),
                                false);
        });
    }
    void SubtractFloats(const ValueArray& reference, const ValueArrayMask& mask, ValueArray& destination)
    {
        SubtractKind<kFloats>(reference.m_FloatValues.Get(), mask.m_FloatValues.Get(), destination,
                              All(TripleCount<kFloats>(reference, reference, mask, destination)), false);
    }
    void SubtractTransform(const xform& reference, ValueArray& destination, const TransformValueIndices& indices)
    {
        // Each reference field is a single value, so its address is passed with single = true, and
        // the slot index applies to the destination alone.
        SubtractKind<kPositions>(&reference.t, nullptr, destination, One(indices.position, destination.m_PositionCount), true);
        SubtractKind<kRotations>(&reference.q, nullptr, destination, One(indices.rotation, destination.m_QuaternionCount), true);
        SubtractKind<kScales>(&reference.s, nullptr, destination, One(indices.scale, destination.m_ScaleCount), true);
    }

    void ValueArrayAddDifference(const ValueArray& a, const ValueArray& b, const ValueArrayMask& mask, ValueArray& destination, float w)
    {
        ForEveryKind([&](auto k) {
            constexpr Kind K = decltype(k)::value;
            // Integers stay as they are, since w of a whole-number step is in general not a whole
            // number.
            if constexpr (K != kInts)
                AddDifferenceKind<K>(Access<K>::Values(a), Access<K>::Values(b), Access<K>::Mask(mask), destination,
                                     All(TripleCount<K>(a, b, mask, destination)), w, false);
        });
    }
    void AddFloatDifference(const ValueArray& a, const ValueArray& b, const ValueArrayMask& mask, ValueArray& destination, float w)
    {
        AddDifferenceKind<kFloats>(a.m_FloatValues.Get(), b.m_FloatValues.Get(), mask.m_FloatValues.Get(), destination,
                                   All(TripleCount<kFloats>(a, b, mask, destination)), w, false);
    }
    void AddTransformDifference(const xform& a, const xform& b, ValueArray& destination, const TransformValueIndices& indices, float w)
    {
        AddDifferenceKind<kPositions>(&a.t, &b.t, nullptr, destination, One(indices.position, destination.m_PositionCount), w, true);
        AddDifferenceKind<kRotations>(&a.q, &b.q, nullptr, destination, One(indices.rotation, destination.m_QuaternionCount), w, true);
        AddDifferenceKind<kScales>(&a.s, &b.s, nullptr, destination, One(indices.scale, destination.m_ScaleCount), w, true);
    }
}
