/*
 * Finds described values by identifier with a linear scan, and counts the slots each storage array
 * needs, which sizes the blocks of the creation functions.
 */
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
            // Entries are counted and m_Index is ignored, so two floats with indices 0 and 5 give
            // floats = 2, and slot 5 lies outside the array.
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
}
