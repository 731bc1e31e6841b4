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
    struct Vector2
    {
        float x, y;
    };
    struct Vector2Int
    {
        int32_t x, y;
    };
    struct Vector3Int
    {
        int32_t x, y, z;
    };
    struct Vector4
    {
        float x, y, z, w;
    };
    struct Color
    {
        float r, g, b, a;
    };
    struct Rect
    {
        float x, y, width, height;
    };
    struct RectInt
    {
        int32_t x, y, width, height;
    };
    // Centre and extents.
    struct Bounds
    {
        Vector3 center, extents;
    };
    struct BoundsInt
    {
        Vector3Int position, size;
    };
    struct LayerMask
    {
        uint32_t m_Mask;
    };
    struct PropertyName
    {
        int32_t id;
    };
    // Four skinning weights, then the four bone indices they weigh.
    struct BoneWeight
    {
        float weight0, weight1, weight2, weight3;
        int32_t boneIndex0, boneIndex1, boneIndex2, boneIndex3;
    };
    // An origin and a direction (normalised by the constructor).
    struct Ray
    {
        Vector3 origin, direction;
    };
    // A start and a length.
    struct RangeInt
    {
        int32_t start, length;
    };
}
