/*
 * Moves the flat float buffer of a sampled clip, and the clip's stored start, stop and reference
 * numbers, into typed value slots, and turns such slots into node transforms. A binding table
 * gives each slot the index of its first curve, or -1 for none. The sampling path writes a default
 * where no curve exists and records the outcome in an output mask; the start and stop path writes
 * nothing there, so its caller has to fill the arrays first. Both leave slots outside the read
 * mask untouched, apart from integers, which the sampling path writes regardless of it.
 */
#include "Runtime/Animation/ClipValues.h"

#include <cmath>
#include <cstring>

#include "Runtime/Animation/ClipSampling.h"
#include "Runtime/Animation/Kernels/AnimationMath.h"
#include "Runtime/Math/MathUtility.h"

namespace jorvane
{
    namespace
    {
        // No mask means every slot is read; with a mask, a slot past its end counts as unset.
        bool Read(const ValueArrayMask* mask, const OffsetPtr<uint8_t>& bytes, uint32_t count, uint32_t i)
        {
            return mask == nullptr || (i < count && bytes[i] != 0);
        }
        float3 Three(const float* v, int32_t k) { return float3(v[k], v[k + 1], v[k + 2]); }

        void FloatsInto(const ValueArray& defaults, const float* values, const AnimationSetClip& binding, ValueArray& out, ValueArrayMask& outMask,
                        uint8_t defaultMask, const ValueArrayMask* readMask)
        {
            for (uint32_t i = 0; i < out.m_FloatCount; ++i)
            {
                // Without a read mask the out mask's bytes are passed only to give the reference
                // something to bind to; Read returns before it looks at them. A skipped slot keeps
                // both its old value and its old mask byte.
                if (!Read(readMask, readMask != nullptr ? readMask->m_FloatValues : outMask.m_FloatValues, readMask != nullptr ? readMask->m_FloatCount : 0, i))
                    continue;
                // A missing table acts like a table full of -1. That is the one value tested: any
                // other entry indexes the sample buffer directly and must lie inside it.
                const int32_t k = binding.floatIndex != nullptr ? binding.floatIndex[i] : -1;
                out.m_FloatValues[i] = k == -1 ? defaults.m_FloatValues[i] : values[k];
                outMask.m_FloatValues[i] = k == -1 ? defaultMask : 1;
            }
        }

        // The object reference a curve value names, or false when it lies outside the table.
        bool ObjectReference(float value, const void* table, uint32_t count, uint32_t stride, int32_t& out)
        {
            // Negated comparisons refuse NaN as well, since every ordered comparison with it is
            // false. The range test has to come before the cast, because converting a negative or
            // too large float to an unsigned integer is undefined.
            if (!(value >= 0.0f) || table == nullptr || !(value < float(count)))
                return false;
            const uint32_t index = uint32_t(value);
            if (index >= count)
                return false;
            // The reference is the first four bytes of a record, whatever the stride. With stride
            // 12 a value of 2.7 gives index 2 and reads bytes 24 to 27. Copying by memcpy also
            // works for records that are not aligned for an int32.
            std::memcpy(&out, static_cast<const uint8_t*>(table) + size_t(index) * stride, sizeof(int32_t));
            return true;
        }
    }

    void ClipValuesToValueArray(const ValueArray& defaults, const float* values, const AnimationSetClip& binding, const void* objectReferences,
                                uint32_t objectReferenceCount, uint32_t stride, ValueArray& out, ValueArrayMask& outMask, uint8_t defaultMask,
                                const ValueArrayMask* readMask)
    {
        // An empty pointer for Read to bind when there is no read mask; it is not dereferenced,
        // because Read answers from the null mask first.
        const OffsetPtr<uint8_t> none;
        for (uint32_t i = 0; i < out.m_PositionCount; ++i)
        {
            if (!Read(readMask, readMask != nullptr ? readMask->m_PositionValues : none, readMask != nullptr ? readMask->m_PositionCount : 0, i))
                continue;
            // The index names the x curve, and y and z are the next two floats: index 6 reads
            // values 6, 7 and 8.
            const int32_t p = binding.positionIndex != nullptr ? binding.positionIndex[i] : -1;
            out.m_PositionValues[i] = p == -1 ? defaults.m_PositionValues[i] : Three(values, p);
            outMask.m_PositionValues[i] = p == -1 ? defaultMask : 1;
        }
        for (uint32_t i = 0; i < out.m_QuaternionCount; ++i)
        {
            if (!Read(readMask, readMask != nullptr ? readMask->m_QuaternionValues : none, readMask != nullptr ? readMask->m_QuaternionCount : 0, i))
                continue;
            const int32_t q = binding.quaternionIndex != nullptr ? binding.quaternionIndex[i] : -1;
            const int32_t e = binding.eulerIndex != nullptr ? binding.eulerIndex[i] : -1;
            // A rotation may come from either of two curve kinds, so the default applies only when
            // both are absent. When both are present the quaternion curves win inside
            // CurveRotation.
            if (q == -1 && e == -1)
            {
                out.m_QuaternionValues[i] = defaults.m_QuaternionValues[i];
                outMask.m_QuaternionValues[i] = defaultMask;
                continue;
            }
            // The order table is read for quaternion curves too, so it must be present whenever
            // any rotation has a curve.
            out.m_QuaternionValues[i] = CurveRotation(values, q, e, binding.eulerOrder[i]);
            outMask.m_QuaternionValues[i] = 1;
        }
        for (uint32_t i = 0; i < out.m_ScaleCount; ++i)
        {
            if (!Read(readMask, readMask != nullptr ? readMask->m_ScaleValues : none, readMask != nullptr ? readMask->m_ScaleCount : 0, i))
                continue;
            const int32_t s = binding.scaleIndex != nullptr ? binding.scaleIndex[i] : -1;
            out.m_ScaleValues[i] = s == -1 ? defaults.m_ScaleValues[i] : Three(values, s);
            outMask.m_ScaleValues[i] = s == -1 ? defaultMask : 1;
        }
        for (uint32_t i = 0; i < out.m_IntCount; ++i)
        {
            const int32_t k = binding.intIndex != nullptr ? binding.intIndex[i] : -1;
            if (k == -1)
            {
                out.m_IntValues[i] = defaults.m_IntValues[i];
                outMask.m_IntValues[i] = defaultMask;
                continue;
            }
            // In a marked slot the curve value is a position in the object table, not the integer
            // to store.
            if (binding.pptrMark != nullptr && binding.pptrMark[i] != 0)
            {
                int32_t reference = 0;
                out.m_IntValues[i] = ObjectReference(values[k], objectReferences, objectReferenceCount, stride, reference) ? reference : defaults.m_IntValues[i];
            }
            else
                out.m_IntValues[i] = TruncateToInt32Saturated(values[k]);
            // Set even when the reference lay outside the table and the default was used: the byte
            // says that a curve feeds the slot, not that its value was usable.
            outMask.m_IntValues[i] = 1;
        }
        FloatsInto(defaults, values, binding, out, outMask, defaultMask, readMask);
    }

    void ClipFloatsToValueArray(const ValueArray& defaults, const float* values, const AnimationSetClip& binding, ValueArray& out,
                                ValueArrayMask& outMask, uint8_t defaultMask, const ValueArrayMask* readMask)
    {
        // The same helper ends the full conversion, so a float slot gets the same value and mask
        // byte from either function.
        FloatsInto(defaults, values, binding, out, outMask, defaultMask, readMask);
    }

    namespace
    {
        // Reads the clip's delta table by curve index. It keeps a reference to the constant and
        // must not outlive it. Its accessors check no range, so Valid has to pass for the full
        // width first.
        struct DeltaReader
        {
            const ClipMuscleConstant& constant;
            bool hasReference;

            // The sign is tested before the cast, since -1 as unsigned plus 3 wraps round to 2 and
            // could pass. With 10 entries and width 3, index 7 passes (7 + 3 = 10) and index 8
            // fails.
            bool Valid(int32_t k, uint32_t width) const { return k >= 0 && uint32_t(k) + width <= constant.m_ValueArrayDeltaCount; }
            float Start(int32_t k) const { return constant.m_ValueArrayDelta[k].m_Start; }
            float Stop(int32_t k) const { return constant.m_ValueArrayDelta[k].m_Stop; }
            // Falling back to the start makes the two equal, so a difference between reference and
            // start is zero.
            float Reference(int32_t k) const { return hasReference ? constant.m_ValueArrayReferencePose[k] : Start(k); }
            float3 Start3(int32_t k) const { return float3(Start(k), Start(k + 1), Start(k + 2)); }
            float3 Stop3(int32_t k) const { return float3(Stop(k), Stop(k + 1), Stop(k + 2)); }
            float3 Reference3(int32_t k) const { return float3(Reference(k), Reference(k + 1), Reference(k + 2)); }
        };
        DeltaReader Deltas(const ClipMuscleConstant& constant)
        {
            // A reference pose counts only when it is as long as the delta table, because Valid
            // checks an index against the delta count alone.
            return DeltaReader{constant, constant.m_ValueArrayReferencePoseCount != 0 && constant.m_ValueArrayReferencePoseCount == constant.m_ValueArrayDeltaCount};
        }
        // Unlike Read this has no case for a missing mask; a slot past the mask's end is skipped.
        bool Masked(const OffsetPtr<uint8_t>& bytes, uint32_t count, uint32_t i) { return i < count && bytes[i] != 0; }
    }

    void ClipDeltaFloatsToValueArrays(const ClipMuscleConstant& constant, const AnimationSetClip& binding, const ValueArrayMask& readMask,
                                      ValueArray& start, ValueArray& stop, ValueArray& reference)
    {
        const DeltaReader d = Deltas(constant);
        // The three outputs are written in step, so the loop ends at the shortest of them.
        const uint32_t n = std::min({start.m_FloatCount, stop.m_FloatCount, reference.m_FloatCount});
        for (uint32_t i = 0; i < n && binding.floatIndex != nullptr; ++i)
        {
            const int32_t k = binding.floatIndex[i];
            // A slot without a usable curve keeps what the caller put there, in all three arrays.
            if (!Masked(readMask.m_FloatValues, readMask.m_FloatCount, i) || !d.Valid(k, 1))
                continue;
            start.m_FloatValues[i] = d.Start(k);
            stop.m_FloatValues[i] = d.Stop(k);
            reference.m_FloatValues[i] = d.Reference(k);
        }
    }

    void ClipStartStopValues(const ClipMuscleConstant& constant, const AnimationSetClip& binding, const ValueArrayMask& readMask, ValueArray& start,
                             ValueArray& stop, ValueArray& reference)
    {
        const DeltaReader d = Deltas(constant);
        const uint32_t positions = std::min({start.m_PositionCount, stop.m_PositionCount, reference.m_PositionCount});
        for (uint32_t i = 0; i < positions && binding.positionIndex != nullptr; ++i)
        {
            const int32_t k = binding.positionIndex[i];
            if (!Masked(readMask.m_PositionValues, readMask.m_PositionCount, i) || !d.Valid(k, 3))
                continue;
            start.m_PositionValues[i] = d.Start3(k);
            stop.m_PositionValues[i] = d.Stop3(k);
            reference.m_PositionValues[i] = d.Reference3(k);
        }
        const uint32_t rotations = std::min({start.m_QuaternionCount, stop.m_QuaternionCount, reference.m_QuaternionCount});
        // Both tables must exist for any rotation to be written, as each slot consults the two
        // together.
        for (uint32_t i = 0; i < rotations && binding.quaternionIndex != nullptr && binding.eulerIndex != nullptr; ++i)
        {
            if (!Masked(readMask.m_QuaternionValues, readMask.m_QuaternionCount, i))
                continue;
            const int32_t q = binding.quaternionIndex[i];
            const int32_t e = binding.eulerIndex[i];
            // The stored components are copied as they are, without normalising.
            if (d.Valid(q, 4))
            {
                start.m_QuaternionValues[i] = float4(d.Start(q), d.Start(q + 1), d.Start(q + 2), d.Start(q + 3));
                stop.m_QuaternionValues[i] = float4(d.Stop(q), d.Stop(q + 1), d.Stop(q + 2), d.Stop(q + 3));
                reference.m_QuaternionValues[i] = float4(d.Reference(q), d.Reference(q + 1), d.Reference(q + 2), d.Reference(q + 3));
            }
            else if (q == -1 && d.Valid(e, 3))
            {
                // Reached only when the quaternion table says -1. A quaternion index that runs
                // past the delta table leaves the slot alone instead of trying the Euler curves.
                const int order = binding.eulerOrder[i];
                start.m_QuaternionValues[i] = quatFromEuler(d.Start3(e), order);
                stop.m_QuaternionValues[i] = quatFromEuler(d.Stop3(e), order);
                reference.m_QuaternionValues[i] = quatFromEuler(d.Reference3(e), order);
            }
        }
        const uint32_t scales = std::min({start.m_ScaleCount, stop.m_ScaleCount, reference.m_ScaleCount});
        for (uint32_t i = 0; i < scales && binding.scaleIndex != nullptr; ++i)
        {
            const int32_t k = binding.scaleIndex[i];
            if (!Masked(readMask.m_ScaleValues, readMask.m_ScaleCount, i) || !d.Valid(k, 3))
                continue;
            start.m_ScaleValues[i] = d.Start3(k);
            stop.m_ScaleValues[i] = d.Stop3(k);
            reference.m_ScaleValues[i] = d.Reference3(k);
        }
        ClipDeltaFloatsToValueArrays(constant, binding, readMask, start, stop, reference);
    }

    void ValueArrayToSkeletonPose(const Skeleton& skeleton, const SkeletonPose& defaultPose, const ValueArray& values, const int32_t* nodeValueIndices,
                                  SkeletonPose& out, const int32_t* humanReverse, uint32_t firstNode)
    {
        // This bounds the poses, not the index tables: nodeValueIndices needs three entries for
        // each node below the count, and humanReverse, when given, needs one.
        const uint32_t count = std::min({skeleton.m_Count, defaultPose.m_Count, out.m_Count});
        for (uint32_t n = firstNode; n < count; ++n)
        {
            // Human nodes keep whatever the output pose already holds.
            if (humanReverse != nullptr && humanReverse[n] != -1)
                continue;
            // Node 4 reads entries 12, 13 and 14.
            const int32_t p = nodeValueIndices[n * 3], r = nodeValueIndices[n * 3 + 1], s = nodeValueIndices[n * 3 + 2];
            const xform& d = defaultPose.m_X[n];
            xform& x = out.m_X[n];
            // Each part falls back on its own, so a node can take an animated rotation with the
            // default position and scale. An index past its array is treated like -1.
            x.t = p >= 0 && uint32_t(p) < values.m_PositionCount ? values.m_PositionValues[p] : d.t;
            x.q = r >= 0 && uint32_t(r) < values.m_QuaternionCount ? values.m_QuaternionValues[r] : d.q;
            x.s = s >= 0 && uint32_t(s) < values.m_ScaleCount ? values.m_ScaleValues[s] : d.s;
        }
    }
}
