#include "Runtime/Animation/ValueArray.h"

#include <cstring>

namespace jorvane
{
    int32_t FindValueIndex(const ValueArrayConstant& constant, uint32_t id)
    {
        for (uint32_t i = 0; i < constant.m_Count; ++i)
            if (constant.m_ValueArray[i].m_ID == id)
                return int32_t(i);
        return -1;
    }

    ValueArrayCounts CountValueSlots(const ValueArrayConstant& constant)
    {
        ValueArrayCounts counts;
        for (uint32_t i = 0; i < constant.m_Count; ++i)
        {
            switch (constant.m_ValueArray[i].m_Type)
            {
                case kFloatType: ++counts.floats; break;
                case kIntType: ++counts.ints; break;
                case kBoolType:
                case kTriggerType: ++counts.bools; break;
                case kPositionType: ++counts.positions; break;
                case kQuaternionType: ++counts.quaternions; break;
                case kScaleType: ++counts.scales; break;
                default: break;
            }
        }
        return counts;
    }

    namespace
    {
        template<class T>
        bool Carve(memory::InPlaceAllocator& carver, uint32_t count, uint32_t& outCount, OffsetPtr<T>& out)
        {
            outCount = count;
            if (count == 0)
                return true;
            void* memory = carver.Allocate(uint64_t(count) * sizeof(T), alignof(T));
            if (memory == nullptr)
                return false;
            std::memset(memory, 0, size_t(count) * sizeof(T));
            out = static_cast<T*>(memory);
            return true;
        }
    }

    ValueArray* CreateValueArray(const ValueArrayConstant& constant, memory::Allocator& allocator)
    {
        const ValueArrayCounts c = CountValueSlots(constant);
        uint64_t size = sizeof(ValueArray);
        size = memory::AlignUp(size, 16) + uint64_t(c.positions) * sizeof(float3);
        size = memory::AlignUp(size, 16) + uint64_t(c.quaternions) * sizeof(float4);
        size = memory::AlignUp(size, 16) + uint64_t(c.scales) * sizeof(float3);
        size = memory::AlignUp(size, 4) + uint64_t(c.floats) * 4;
        size = memory::AlignUp(size, 4) + uint64_t(c.ints) * 4;
        size += c.bools;
        void* block = allocator.Allocate(size, 16);
        if (block == nullptr)
            return nullptr;
        memory::InPlaceAllocator carver(block, size_t(size));
        ValueArray* values = new (carver.Allocate(sizeof(ValueArray), 16)) ValueArray();
        bool ok = Carve(carver, c.positions, values->m_PositionCount, values->m_PositionValues);
        ok = ok && Carve(carver, c.quaternions, values->m_QuaternionCount, values->m_QuaternionValues);
        ok = ok && Carve(carver, c.scales, values->m_ScaleCount, values->m_ScaleValues);
        ok = ok && Carve(carver, c.floats, values->m_FloatCount, values->m_FloatValues);
        ok = ok && Carve(carver, c.ints, values->m_IntCount, values->m_IntValues);
        ok = ok && Carve(carver, c.bools, values->m_BoolCount, values->m_BoolValues);
        return ok ? values : nullptr;
    }
}
