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

    // A ValueArray with one zeroed slot per described value of each storage type, laid out in one
    // block by an in-place allocator over storage taken from the allocator; null when it fails.
    ValueArray* CreateValueArray(const ValueArrayConstant& constant, memory::Allocator& allocator);
}
