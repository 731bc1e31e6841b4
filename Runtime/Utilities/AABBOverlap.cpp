/*
 * Tests each box against the four lanes, axis by axis, and leaves at the first hit.
 */
#include "Runtime/Utilities/AABBOverlap.h"
#include <cmath>

bool AnyAABBOverlapsFour(const float* centres, const float* extents, const float* boxes, size_t count)
{
    for (size_t b = 0; b < count; ++b)
    {
        const float* box = boxes + b * 6;
        for (int lane = 0; lane < 4; ++lane)
        {
            bool overlaps = true;
            for (int axis = 0; axis < 3 && overlaps; ++axis)
            {
                // Lane 2's y sits at 1 * 4 + 2 = 6; a NaN here compares false, so that pair
                // misses.
                float distance = std::fabs(centres[axis * 4 + lane] - box[axis]);
                overlaps = distance <= extents[axis * 4 + lane] + box[3 + axis];
            }
            if (overlaps)
                return true;
        }
    }
    return false;
}
