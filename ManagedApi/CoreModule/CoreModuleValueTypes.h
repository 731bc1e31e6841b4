#pragma once
// The core module's plain engine value types, laid out as the engine's own.
#include <cstdint>

namespace VeltoEngine
{
    struct Vector3
    {
        float x, y, z;
    };
    struct Quaternion
    {
        float x, y, z, w;
    };
    struct Color32
    {
        uint8_t r, g, b, a;
    };
    // One key of a curve, laid out as the engine's own key, so arrays of keys cross unchanged.
    struct Keyframe
    {
        float time, value, inSlope, outSlope;
        int32_t weightedMode;
        float inWeight, outWeight;
    };
    // Sixteen floats, column after column: element 4 * column + row.
    struct Matrix4x4
    {
        float m[16];
    };
}
