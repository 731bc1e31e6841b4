#pragma once
// Typed value descriptions and value storage of animation data. A ValueArrayConstant lists values
// (id, type code, slot); a ValueArray holds them, one array per storage type. Both live in blobs.
#include <cstdint>

#include "Runtime/Animation/BlobTransfer.h"
#include "Runtime/Animation/MathTypes.h"

namespace jorvane
{
    enum ValueType : uint32_t
    {
        kFloatType = 1,
        kIntType = 3,
        kBoolType = 4,
        kPositionType = 6,
        kQuaternionType = 7,
        kScaleType = 8,
        kTriggerType = 9,
        kLastType = 10,  // no type: what a new entry holds
    };

    struct ValueConstant
    {
        uint32_t m_ID = 0;
        uint32_t m_Type = kLastType;
        uint32_t m_Index = 0;

        static constexpr size_t kStreamedBytes = 12;
        static const char* GetTypeString() { return "ValueConstant"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(m_ID, "m_ID");
            transfer.Transfer(m_Type, "m_Type");
            transfer.Transfer(m_Index, "m_Index");
        }
    };

    struct ValueArrayConstant
    {
        uint32_t m_Count = 0;
        OffsetPtr<ValueConstant> m_ValueArray;

        static const char* GetTypeString() { return "ValueArrayConstant"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            TransferOffsetArray(transfer, m_Count, m_ValueArray, "m_ValueArray");
        }
    };

    // The index of the first entry with the id, or -1.
    int32_t FindValueIndex(const ValueArrayConstant& constant, uint32_t id);
    // The slots of each storage array a description needs: bools and triggers share the bool array;
    // types 2, 5 and unknown types take none.
    struct ValueArrayCounts
    {
        uint32_t positions = 0, quaternions = 0, scales = 0, floats = 0, ints = 0, bools = 0;
    };
    ValueArrayCounts CountValueSlots(const ValueArrayConstant& constant);

    struct ValueArray
    {
        uint32_t m_PositionCount = 0;
        OffsetPtr<float3> m_PositionValues;
        uint32_t m_QuaternionCount = 0;
        OffsetPtr<float4> m_QuaternionValues;
        uint32_t m_ScaleCount = 0;
        OffsetPtr<float3> m_ScaleValues;
        uint32_t m_FloatCount = 0;
        OffsetPtr<float> m_FloatValues;
        uint32_t m_IntCount = 0;
        OffsetPtr<int32_t> m_IntValues;
        uint32_t m_BoolCount = 0;
        OffsetPtr<bool> m_BoolValues;

        static const char* GetTypeString() { return "ValueArray"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            TransferOffsetArray(transfer, m_PositionCount, m_PositionValues, "m_PositionValues");
            TransferOffsetArray(transfer, m_QuaternionCount, m_QuaternionValues, "m_QuaternionValues");
            TransferOffsetArray(transfer, m_ScaleCount, m_ScaleValues, "m_ScaleValues");
            TransferOffsetArray(transfer, m_FloatCount, m_FloatValues, "m_FloatValues");
            TransferOffsetArray(transfer, m_IntCount, m_IntValues, "m_IntValues");
            TransferOffsetArray(transfer, m_BoolCount, m_BoolValues, "m_BoolValues");
            transfer.Align();
        }
    };

    // A ValueArray with one slot per described value of each storage type, laid out in one block by
    // an in-place allocator over storage taken from the allocator; null when it fails. Positions start
    // at (0, 0, 0, 0), rotations at the identity, scales at (1, 1, 1, 0), everything else at 0.
    ValueArray* CreateValueArray(const ValueArrayConstant& constant, memory::Allocator& allocator);
    // Every slot back to the value CreateValueArray starts it at.
    void ValueArrayReset(ValueArray& values);
    // The same record with only its float slots (zeroed); the other arrays are null.
    ValueArray* CreateFloatValueArray(const ValueArrayConstant& constant, memory::Allocator& allocator);
    // A layout of count entries of one type, ids 0 and indices 0 to count - 1.
    ValueArrayConstant* CreateValueArrayConstant(uint32_t count, uint32_t type, memory::Allocator& allocator);
    ValueArrayConstant* CopyValueArrayConstant(const ValueArrayConstant& source, memory::Allocator& allocator);
    // Its entries, then the record; null does nothing.
    void DestroyValueArrayConstant(ValueArrayConstant* constant, memory::Allocator& allocator);
    // FindValueIndex on a layout that may be missing.
    inline int32_t FindValueIndex(const ValueArrayConstant* constant, uint32_t id) { return constant != nullptr ? FindValueIndex(*constant, id) : -1; }
    // The identifier of well-known value name `index` (0 for an index outside the table).
    uint32_t GetValueNameID(int32_t index);

    // Which entries were written or are wanted: one byte per position, rotation, scale, float and
    // integer slot. Bools and triggers have no mask.
    struct ValueArrayMask
    {
        uint32_t m_PositionCount = 0;
        OffsetPtr<uint8_t> m_PositionValues;
        uint32_t m_QuaternionCount = 0;
        OffsetPtr<uint8_t> m_QuaternionValues;
        uint32_t m_ScaleCount = 0;
        OffsetPtr<uint8_t> m_ScaleValues;
        uint32_t m_FloatCount = 0;
        OffsetPtr<uint8_t> m_FloatValues;
        uint32_t m_IntCount = 0;
        OffsetPtr<uint8_t> m_IntValues;
    };

    // The weight summed so far per entry (integers before floats).
    struct ValueArrayWeights
    {
        uint32_t m_PositionCount = 0;
        OffsetPtr<float> m_PositionValues;
        uint32_t m_QuaternionCount = 0;
        OffsetPtr<float> m_QuaternionValues;
        uint32_t m_ScaleCount = 0;
        OffsetPtr<float> m_ScaleValues;
        uint32_t m_IntCount = 0;
        OffsetPtr<float> m_IntValues;
        uint32_t m_FloatCount = 0;
        OffsetPtr<float> m_FloatValues;
    };

    // One zeroed block each; freed with one Deallocate.
    ValueArrayMask* CreateValueArrayMask(const ValueArrayConstant& constant, memory::Allocator& allocator);
    ValueArrayWeights* CreateValueArrayWeights(const ValueArrayConstant& constant, memory::Allocator& allocator);

    // A transform's three value indices, -1 for none.
    struct TransformValueIndices
    {
        int32_t position = -1;
        int32_t rotation = -1;
        int32_t scale = -1;
    };

    // ---- Masks ----
    // Operations on two records work on the smaller count of each kind.
    void FillMask(ValueArrayMask& mask, uint8_t value);
    inline void ClearMask(ValueArrayMask& mask) { FillMask(mask, 0); }
    void FillFloatMask(ValueArrayMask& mask, uint8_t value);
    inline void ClearFloatMask(ValueArrayMask& mask) { FillFloatMask(mask, 0); }
    void CopyMask(const ValueArrayMask& source, ValueArrayMask& destination);
    void CopyFloatMask(const ValueArrayMask& source, ValueArrayMask& destination);
    void MaskOr(ValueArrayMask& destination, const ValueArrayMask& source);
    void FloatMaskOr(ValueArrayMask& destination, const ValueArrayMask& source);
    void MaskAnd(ValueArrayMask& destination, const ValueArrayMask& source);
    void MaskInvert(ValueArrayMask& mask);
    void ClearWeights(ValueArrayWeights& weights);
    void SetTransformMask(ValueArrayMask& mask, const TransformValueIndices& indices, uint8_t value);
    inline void ClearTransformMask(ValueArrayMask& mask, const TransformValueIndices& indices) { SetTransformMask(mask, indices, 0); }
    void CopyTransformMask(const ValueArrayMask& source, ValueArrayMask& destination, const TransformValueIndices& indices);

    // ---- Copies ----
    void ValueArrayCopy(const ValueArray& source, ValueArray& destination);
    void CopyFloatValues(const ValueArray& source, ValueArray& destination);
    // Masked positions, rotations, scales, floats and integers; bools are not copied.
    void ValueArrayCopyMasked(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask);
    void CopyFloatsMasked(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask);
    void CopyTransformValues(const ValueArray& source, ValueArray& destination, const TransformValueIndices& indices);
    // For each source entry i with map[i] != -1 and the same type on both sides, the value by type.
    void CopyMappedValues(const ValueArrayConstant& sourceLayout, const ValueArray& source, const ValueArrayConstant& destinationLayout,
                          ValueArray& destination, const int32_t* map);
    // The reverse: destination entry map[i] back into source entry i.
    void CopyMappedValuesBack(const ValueArrayConstant& sourceLayout, ValueArray& source, const ValueArrayConstant& destinationLayout,
                              const ValueArray& destination, const int32_t* map);

    // ---- Blending ----
    // A mixer adds one input of weight w: entries masked in `sourceMask` are started at zero the first
    // time (`written` set), then take w of the source (rotations sign-aligned); integers take the value
    // of the heaviest input.
    void ValueArrayAccumulate(const ValueArray& source, const ValueArrayMask& sourceMask, ValueArray& destination, ValueArrayMask& written,
                              ValueArrayWeights& weights, float w);
    void AccumulateFloats(const ValueArray& source, const ValueArrayMask& sourceMask, ValueArray& destination, ValueArrayMask& written,
                          ValueArrayWeights& weights, float w);
    void AccumulateTransform(const ValueArray& source, ValueArray& destination, ValueArrayMask& written, ValueArrayWeights& weights,
                             const TransformValueIndices& indices, float w);
    // After the inputs: the weight missing below 1 comes from the defaults (null: none), then every
    // masked rotation is normalised. Integers and bools are not touched.
    void ValueArrayFillDefaults(const ValueArray* defaults, const ValueArrayMask& mask, const ValueArrayWeights& weights, ValueArray& destination);
    void FillFloatDefaults(const ValueArray* defaults, const ValueArrayMask& mask, const ValueArrayWeights& weights, ValueArray& destination);
    void FillTransformDefaults(const ValueArray* defaults, const ValueArrayWeights& weights, ValueArray& destination, const TransformValueIndices& indices);
    // A layer of weight w over the layers below (the destination where `written` is set, else base).
    void ValueArrayLayerBlend(const ValueArray& base, const ValueArray& source, const ValueArrayMask& sourceMask, bool additive,
                              ValueArray& destination, ValueArrayMask& written, float w);
    void LayerBlendFloats(const ValueArray& base, const ValueArray& source, const ValueArrayMask& sourceMask, bool additive, ValueArray& destination,
                          ValueArrayMask& written, float w);
    void LayerBlendTransform(const ValueArray& base, const ValueArray& source, bool additive, ValueArray& destination, ValueArrayMask& written,
                             const TransformValueIndices& indices, float w);
    // Additive clips: the reference is removed from the masked entries.
    void ValueArraySubtract(const ValueArray& reference, const ValueArrayMask& mask, ValueArray& destination);
    void SubtractFloats(const ValueArray& reference, const ValueArrayMask& mask, ValueArray& destination);
    void SubtractTransform(const xform& reference, ValueArray& destination, const TransformValueIndices& indices);
    // destination += w (a - b) on the masked entries (rotations: the weighted turn from b to a).
    void ValueArrayAddDifference(const ValueArray& a, const ValueArray& b, const ValueArrayMask& mask, ValueArray& destination, float w);
    void AddFloatDifference(const ValueArray& a, const ValueArray& b, const ValueArrayMask& mask, ValueArray& destination, float w);
    void AddTransformDifference(const xform& a, const xform& b, ValueArray& destination, const TransformValueIndices& indices, float w);
}
