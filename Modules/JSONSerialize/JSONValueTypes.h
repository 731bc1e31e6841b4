#pragma once
// Value records the JSON transfers read and write that have no engine type of their own yet. Each
// lies in memory exactly as the script API's struct of the same role (Bounds, Vector2Int,
// Vector3Int, BoundsInt, RectInt, LayerMask, PropertyName, RectOffset), so a script field's bytes
// can be handed over as they are.
#include <cstdint>

#include "Runtime/Math/Vector3.h"

// Bounds: centre and half size.
struct AABB
{
    Vector3f m_Center;
    Vector3f m_Extent;
};

struct int2_storage
{
    int32_t x, y;
};

struct int3_storage
{
    int32_t x, y, z;
};

struct BoundsInt
{
    int3_storage m_Position;
    int3_storage m_Size;
};

struct RectIntStorage
{
    int32_t x, y, width, height;
};

// A layer mask.
struct BitField
{
    uint32_t m_Bits;
};

// A property name by its numeric id.
struct PropertyNameStorage
{
    int32_t id;
};

struct RectOffset
{
    int32_t m_Left = 0;
    int32_t m_Right = 0;
    int32_t m_Top = 0;
    int32_t m_Bottom = 0;
};

// A reference to an engine object by instance id (0: none).
struct JSONObjectReference
{
    int32_t instanceID = 0;
};
