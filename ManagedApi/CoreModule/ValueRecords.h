/*
 * Gives colours, boxes, rectangles, bone weights, rays and ranges their arithmetic as small free
 * functions that take values or a pointer to the record they read or change. Colours and boxes
 * compare and hash through the vector functions, so whatever rule those follow holds here too,
 * while a rectangle compares its floats directly. A box is kept as centre and half size, a
 * rectangle as a corner and a size, and their other edges are worked out on each call. The
 * functions that accept a boxed object or build text are only declared.
 */
#pragma once
// The small value records of the core module: Color, Color32, Bounds, Rect, BoneWeight, Ray,
// RangeInt and Keyframe's constructors. All computed here; only Color.linear reaches the engine
// (through Mathf's gamma conversion).
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "ManagedApi/CoreModule/Mathf.h"
#include "ManagedApi/CoreModule/VectorTypes.h"

namespace managed
{
    struct Image;
    class Object;
    class String;
}

namespace VeltoEngine
{
    // ---- Color ----
    inline Color Color_get_red() { return Color{1.0f, 0.0f, 0.0f, 1.0f}; }
    inline Color Color_get_green() { return Color{0.0f, 1.0f, 0.0f, 1.0f}; }
    inline Color Color_get_white() { return Color{1.0f, 1.0f, 1.0f, 1.0f}; }
    inline Color Color_get_black() { return Color{0.0f, 0.0f, 0.0f, 1.0f}; }
    // Not the plain sum of red and green: green is a little under 1 and blue a little above 0, so
    // {1, 1, 0, 1} is a different colour.
    inline Color Color_get_yellow() { return Color{1.0f, 0.921568632f, 0.0156862754f, 1.0f}; }
    inline Color Color_get_gray() { return Color{0.5f, 0.5f, 0.5f, 1.0f}; }
    // Transparent black, so a blend towards white passes through grey: halfway, Color_Lerp gives
    // {0.5, 0.5, 0.5, 0.5}.
    inline Color Color_get_clear() { return Color{0.0f, 0.0f, 0.0f, 0.0f}; }
    // Alpha is scaled too and nothing is clamped: {1, 0.5, 0, 1} times 2 gives {2, 1, 0, 2}.
    inline Color Color_op_Multiply(Color c, float d) { return Color{c.r * d, c.g * d, c.b * d, c.a * d}; }
    inline Color Color_Lerp(Color a, Color b, float t)
    {
        // Clamped first so the result can't run past either end: t of 1.5 gives b.
        t = Mathf_Clamp01(t);
        return Color{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
    }
    inline Vector4 Color_ToVector4(Color c) { return Vector4{c.r, c.g, c.b, c.a}; }
    inline Color Color_FromVector4(Vector4 v) { return Color{v.x, v.y, v.z, v.w}; }
    inline bool Color_op_Equality(Color a, Color b) { return Vector4_op_Equality(Color_ToVector4(a), Color_ToVector4(b)); }
    inline bool Color_op_Inequality(Color a, Color b) { return !Color_op_Equality(a, b); }
    bool Color_Equals(Color* self, managed::Object* other);
    inline int32_t Color_GetHashCode(Color* self)
    {
        // Going through Vector4 in r, g, b, a order gives a colour the same hash code as its
        // Vector4 form.
        Vector4 v = Color_ToVector4(*self);
        return Vector4_GetHashCode(&v);
    }
    Color Color_get_linear(Color* self);
    managed::String* Color_ToString(Color* self);

    // ---- Color32 ----
    inline uint8_t Color32Channel(float c)
    {
        // Both limits are tested before the cast because converting a float that doesn't fit a
        // uint8_t is undefined in C++. A NaN fails both tests and reaches the last line.
        if (c < 0.0f)
            return 0;
        if (c > 1.0f)
            return 255;
        const float scaled = c * 255.0f;
        // The cast truncates rather than rounds: 0.5 scales to 127.5 and gives 127.
        return scaled == scaled ? uint8_t(scaled) : uint8_t(0);  // NaN gives 0
    }
    inline Color32 Color32_FromColor(Color c) { return Color32{Color32Channel(c.r), Color32Channel(c.g), Color32Channel(c.b), Color32Channel(c.a)}; }
    inline Color Color32_ToColor(Color32 c)
    {
        // 255 gives exactly 1, but a trip through bytes loses precision: 0.5 becomes 127 and comes
        // back as about 0.498.
        return Color{float(c.r) / 255.0f, float(c.g) / 255.0f, float(c.b) / 255.0f, float(c.a) / 255.0f};
    }
    managed::String* Color32_ToString(Color32* self);

    // ---- Bounds ----
    void Bounds_ctor(Bounds* self, Vector3 center, Vector3 size);
    inline Vector3 Bounds_get_size(Bounds* self) { return Vector3_op_Multiply(self->extents, 2.0f); }
    // The centre is left alone, so the box grows or shrinks evenly on both sides: size 4 on an
    // axis is stored as 2.
    inline void Bounds_set_size(Bounds* self, Vector3 value) { self->extents = Vector3_op_Multiply(value, 0.5f); }
    inline Vector3 Bounds_get_min(Bounds* self) { return Vector3_op_Subtraction(self->center, self->extents); }
    inline Vector3 Bounds_get_max(Bounds* self) { return Vector3_op_Addition(self->center, self->extents); }
    inline void Bounds_SetMinMax(Bounds* self, Vector3 min, Vector3 max)
    {
        // Extents must be stored first, since the centre is built from them: min 2 and max 10 give
        // extents 4, then centre 6.
        self->extents = Vector3_op_Multiply(Vector3_op_Subtraction(max, min), 0.5f);
        self->center = Vector3_op_Addition(min, self->extents);
    }
    inline void Bounds_Encapsulate(Bounds* self, Vector3 point)
    {
        // Both old corners are read before SetMinMax overwrites them: 0 to 4 with a point at 7
        // becomes 0 to 7. A zero box counts as a point, so growing from a default one keeps the
        // origin inside.
        Bounds_SetMinMax(self, Vector3_Min(Bounds_get_min(self), point), Vector3_Max(Bounds_get_max(self), point));
    }
    inline void Bounds_EncapsulateBounds(Bounds* self, Bounds bounds)
    {
        // Two opposite corners are enough for an axis-aligned box. bounds is a copy, so the first
        // call can't disturb the second corner.
        Bounds_Encapsulate(self, Vector3_op_Subtraction(bounds.center, bounds.extents));
        Bounds_Encapsulate(self, Vector3_op_Addition(bounds.center, bounds.extents));
    }
    inline bool Bounds_op_Equality(Bounds a, Bounds b)
    {
        return Vector3_op_Equality(a.center, b.center) && Vector3_op_Equality(a.extents, b.extents);
    }
    inline bool Bounds_op_Inequality(Bounds a, Bounds b) { return !Bounds_op_Equality(a, b); }
    bool Bounds_Equals(Bounds* self, managed::Object* other);
    inline int32_t Bounds_GetHashCode(Bounds* self)
    {
        // Without the shift, a box whose centre equals its extents would XOR to 0.
        return Vector3_GetHashCode(&self->center) ^ HashShiftLeft(Vector3_GetHashCode(&self->extents), 2);
    }
    managed::String* Bounds_ToString(Bounds* self);

    // ---- Rect ----
    void Rect_ctor(Rect* self, float x, float y, float width, float height);
    void Rect_ctorPositionSize(Rect* self, Vector2 position, Vector2 size);
    inline Rect Rect_get_zero() { return Rect{0.0f, 0.0f, 0.0f, 0.0f}; }
    inline Rect Rect_MinMaxRect(float xmin, float ymin, float xmax, float ymax) { return Rect{xmin, ymin, xmax - xmin, ymax - ymin}; }
    inline Vector2 Rect_get_position(Rect* self) { return Vector2{self->x, self->y}; }
    inline Vector2 Rect_get_size(Rect* self) { return Vector2{self->width, self->height}; }
    inline Vector2 Rect_get_center(Rect* self) { return Vector2{self->x + self->width * 0.5f, self->y + self->height * 0.5f}; }
    inline Vector2 Rect_get_max(Rect* self) { return Vector2{self->x + self->width, self->y + self->height}; }
    inline float Rect_get_xMax(Rect* self) { return self->x + self->width; }
    inline float Rect_get_yMax(Rect* self) { return self->y + self->height; }
    // The minimum edges keep the maximum ones: the new size comes from the old position.
    inline void Rect_set_xMin(Rect* self, float value)
    {
        // Here x must still hold the old edge: x 2 and width 8 moved to 5 give (8 + 2) - 5 = 5, so
        // the right edge stays at 10.
        self->width = (self->width + self->x) - value;
        self->x = value;
    }
    inline void Rect_set_yMin(Rect* self, float value)
    {
        self->height = (self->height + self->y) - value;
        self->y = value;
    }
    inline void Rect_set_xMax(Rect* self, float value) { self->width = value - self->x; }
    inline void Rect_set_yMax(Rect* self, float value) { self->height = value - self->y; }
    inline bool Rect_Contains(Rect* self, Vector2 p)
    {
        // The minimum edges are inside and the maximum ones outside, so a point on the border of
        // two adjoining rectangles belongs to one of them. A zero or negative size contains
        // nothing.
        return p.x >= self->x && p.x < self->x + self->width && p.y >= self->y && p.y < self->y + self->height;
    }
    inline bool Rect_ContainsVector3(Rect* self, Vector3 p) { return Rect_Contains(self, Vector2{p.x, p.y}); }
    inline Rect RectWithPositiveSize(Rect r)
    {
        Rect result = r;
        if (r.x > r.x + r.width)
        {
            // r keeps the old corner while result changes: x 10 with width -4 becomes x 6 with
            // width 4.
            result.x = r.x + r.width;
            result.width = r.x - (r.x + r.width);
        }
        if (r.y > r.y + r.height)
        {
            result.y = r.y + r.height;
            result.height = r.y - (r.y + r.height);
        }
        return result;
    }
    inline bool Rect_Overlaps(Rect* self, Rect o)
    {
        // Strict comparisons, so rectangles that merely touch don't overlap: 0 to 4 and 4 to 8
        // give false.
        return o.x + o.width > self->x && o.x < self->x + self->width && o.y + o.height > self->y && o.y < self->y + self->height;
    }
    inline bool Rect_OverlapsInverse(Rect* self, Rect o, bool allowInverse)
    {
        // A copy, so flipping negative sizes never alters the caller's rectangle.
        Rect r = *self;
        if (allowInverse)
        {
            r = RectWithPositiveSize(r);
            o = RectWithPositiveSize(o);
        }
        return Rect_Overlaps(&r, o);
    }
    // No tolerance: a NaN field makes a rectangle unequal even to itself.
    inline bool Rect_op_Equality(Rect a, Rect b) { return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height; }
    inline bool Rect_op_Inequality(Rect a, Rect b) { return a.x != b.x || a.y != b.y || a.width != b.width || a.height != b.height; }
    bool Rect_Equals(Rect* self, managed::Object* other);
    inline int32_t Rect_GetHashCode(Rect* self)
    {
        // Different shifts keep equal fields, such as x and y on the diagonal, from cancelling
        // under XOR.
        return FloatHash(self->x) ^ HashShiftLeft(FloatHash(self->width), 2) ^ (FloatHash(self->y) >> 2) ^ (FloatHash(self->height) >> 1);
    }
    managed::String* Rect_ToString(Rect* self);
    managed::String* Rect_ToStringFormat(Rect* self, managed::String* format);

    // ---- BoneWeight ----
    inline int32_t BoneWeight_GetHashCode(BoneWeight* self)
    {
        return self->boneIndex0 ^ HashShiftLeft(self->boneIndex1, 2) ^ (self->boneIndex2 >> 2) ^ (self->boneIndex3 >> 1) ^
               HashShiftLeft(FloatHash(self->weight0), 5) ^ HashShiftLeft(FloatHash(self->weight1), 4) ^ (FloatHash(self->weight2) >> 4) ^
               (FloatHash(self->weight3) >> 3);
    }
    bool BoneWeight_Equals(BoneWeight* self, managed::Object* other);

    // ---- Ray ----
    inline void Ray_ctor(Ray* self, Vector3 origin, Vector3 direction)
    {
        self->origin = origin;
        // Ray_GetPoint needs a unit direction for its distance to be a length: {0, 0, 5} is stored
        // as {0, 0, 1}, so distance 3 lies 3 units away, not 15.
        self->direction = Vector3_NormalizeValue(direction);
    }
    inline Vector3 Ray_GetPoint(Ray* self, float distance) { return Vector3_op_Addition(self->origin, Vector3_op_Multiply(self->direction, distance)); }
    managed::String* Ray_ToString(Ray* self);

    // ---- RangeInt ----
    inline void RangeInt_ctor(RangeInt* self, int32_t start, int32_t length)
    {
        self->start = start;
        self->length = length;
    }
    // Added as unsigned because signed overflow is undefined; a sum past the int32 maximum wraps
    // to a negative end. Start 3 with length 4 gives 7, one past the last element.
    inline int32_t RangeInt_get_end(RangeInt* self) { return int32_t(uint32_t(self->start) + uint32_t(self->length)); }

    // ---- Keyframe ----
    void Keyframe_ctor(Keyframe* self, float time, float value);
    void Keyframe_ctorSlopes(Keyframe* self, float time, float value, float inSlope, float outSlope);
}

void DeclareValueRecordMembers(managed::Image* image);
