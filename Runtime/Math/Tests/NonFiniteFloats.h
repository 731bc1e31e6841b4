#pragma once
// Test helper: the infinite and not-a-number floats the math tables are checked against.
#include <limits>

namespace testutil
{
    inline const float kInf = std::numeric_limits<float>::infinity();
    inline const float kNaN = std::numeric_limits<float>::quiet_NaN();
}
