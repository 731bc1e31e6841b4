/*
 * Inline quaternion and matrix math that runs on plain values, next to declarations of the
 * operations defined elsewhere. Quaternion equality, angle and stepping build on one another: the
 * dot product feeds the near-equality test, the angle returns zero when that test passes, and the
 * stepping function takes that zero as its sign to finish. The matrix functions share one
 * column-major layout, read through a single element accessor or a whole-column helper. In both
 * products the right operand is applied first. Functions that take a self pointer and have their
 * body here dereference it without a null test.
 */
#pragma once
// VeltoEngine.Quaternion and VeltoEngine.Matrix4x4: products, comparisons, angles and element
// access are computed here; interpolation, Euler conversions, the constructed rotations, the inverse
// and the projection go through the engine's internal calls.
#include <cmath>
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "ManagedApi/CoreModule/Mathf.h"
#include "ManagedApi/CoreModule/VectorTypes.h"

namespace managed
{
    // Declared only by name, since the signatures below use these types through pointers alone.
    struct Image;
    class Object;
    class String;
}

namespace VeltoEngine
{
    // == holds when the dot product is above this.
    constexpr float kQuaternionSameRotationDot = 0.999999f;

    // Hands out a reference to shared storage; the getter below returns a copy, so a caller who
    // changes its result leaves the shared identity alone.
    const Quaternion& QuaternionIdentityStorage();
    inline Quaternion Quaternion_get_identity() { return QuaternionIdentityStorage(); }

    Quaternion Quaternion_FromToRotation(Vector3 from, Vector3 to);
    Quaternion Quaternion_Inverse(Quaternion q);
    Quaternion Quaternion_Slerp(Quaternion a, Quaternion b, float t);
    Quaternion Quaternion_SlerpUnclamped(Quaternion a, Quaternion b, float t);
    Quaternion Quaternion_Lerp(Quaternion a, Quaternion b, float t);
    Quaternion Quaternion_Internal_FromEulerRad(Vector3 euler);
    Vector3 Quaternion_Internal_ToEulerRad(Quaternion q);
    Quaternion Quaternion_AngleAxis(float angle, Vector3 axis);
    Quaternion Quaternion_LookRotation(Vector3 forward, Vector3 upwards);
    // Fixes the upwards argument to Vector3's up vector, for callers that have a forward direction
    // only.
    inline Quaternion Quaternion_LookRotationForward(Vector3 forward) { return Quaternion_LookRotation(forward, Vector3_get_up()); }

    // Hamilton product, which is not commutative: rotating a vector by the result equals rotating
    // it by r and then by l. The terms are grouped explicitly, and regrouping them can change the
    // last bits of the floats.
    inline Quaternion Quaternion_op_Multiply(Quaternion l, Quaternion r)
    {
        return Quaternion{((l.w * r.x + l.x * r.w) + l.y * r.z) - l.z * r.y, ((l.w * r.y + l.y * r.w) + l.z * r.x) - l.x * r.z,
                          ((l.w * r.z + l.z * r.w) + l.x * r.y) - l.y * r.x, ((l.w * r.w - l.x * r.x) - l.y * r.y) - l.z * r.z};
    }
    // The vector rotated by the quaternion, in closed form (no unit quaternion needed).
    inline Vector3 Quaternion_op_MultiplyVector(Quaternion q, Vector3 p)
    {
        // The doubled components give the nine entries of a rotation matrix without trigonometry.
        // For a quarter turn about z, z and w are both about 0.7071, so zz and wz are 1 and (1, 0,
        // 0) becomes (0, 1, 0).
        const float x2 = q.x + q.x, y2 = q.y + q.y, z2 = q.z + q.z;
        const float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
        const float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
        const float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
        return Vector3{((1.0f - (yy + zz)) * p.x + (xy - wz) * p.y) + (xz + wy) * p.z,
                       ((xy + wz) * p.x + (1.0f - (xx + zz)) * p.y) + (yz - wx) * p.z,
                       ((xz - wy) * p.x + (yz + wx) * p.y) + (1.0f - (xx + yy)) * p.z};
    }
    inline float Quaternion_Dot(Quaternion a, Quaternion b) { return ((a.x * b.x + a.y * b.y) + a.z * b.z) + a.w * b.w; }
    inline bool Quaternion_IsNearlySameRotation(float dot) { return dot > kQuaternionSameRotationDot; }
    // The sign of the dot product counts here: q and its negation describe the same rotation, yet
    // their dot is -1 and they compare unequal. A NaN component also makes the comparison false.
    inline bool Quaternion_op_Equality(Quaternion a, Quaternion b) { return Quaternion_IsNearlySameRotation(Quaternion_Dot(a, b)); }
    inline bool Quaternion_op_Inequality(Quaternion a, Quaternion b) { return !Quaternion_op_Equality(a, b); }
    inline float Quaternion_Angle(Quaternion a, Quaternion b)
    {
        // The dot of two unit quaternions is the cosine of half the angle between them, hence the
        // doubling below. For rotations 90 degrees apart it is about 0.7071, acos gives 0.7854
        // radians, and twice that is 90 degrees.
        const float dot = Quaternion_Dot(a, b);
        // For unit quaternions the threshold corresponds to roughly 0.16 degrees, so smaller
        // differences are reported as exactly 0.
        if (Quaternion_IsNearlySameRotation(dot))
            return 0.0f;
        // The absolute value makes q and its negation zero degrees apart. The cap at 1 matters
        // because rounding can push the dot slightly higher, where acos returns NaN.
        return std::acos(Mathf_Min(std::fabs(dot), 1.0f)) * 2.0f * kRadiansToDegrees;
    }
    Vector3 Quaternion_get_eulerAngles(Quaternion* self);
    // Each component of an angle in degrees wrapped by one turn when it lies outside the tolerance
    // of 0.0001 radians below 0 and below 360.
    inline float QuaternionWrapDegrees(float c)
    {
        // Only one turn is added or taken away: -90 becomes 270, but -400 becomes -40. A value
        // such as -0.001 stays as it is rather than jumping to almost 360.
        if (c < -0.005729578f)
            return c + 360.0f;
        if (c > 359.99426f)
            return c - 360.0f;
        return c;
    }
    inline Quaternion Quaternion_Euler(float x, float y, float z)
    {
        // The internal call takes radians, so each angle in degrees is converted first; 180 goes
        // in as about 3.14159.
        return Quaternion_Internal_FromEulerRad(Vector3{x * kDegreesToRadians, y * kDegreesToRadians, z * kDegreesToRadians});
    }
    inline Quaternion Quaternion_EulerVector(Vector3 euler) { return Quaternion_Euler(euler.x, euler.y, euler.z); }
    inline Quaternion Quaternion_RotateTowards(Quaternion from, Quaternion to, float maxDegreesDelta)
    {
        const float angle = Quaternion_Angle(from, to);
        // Returning the target avoids a division by zero and ends the motion exactly on it, even
        // when a tiny difference was left.
        if (angle == 0.0f)
            return to;
        // The fraction is the allowed step over the remaining angle: 30 of 90 degrees gives a
        // third of the way, and a step of 120 is capped at 1 so it cannot overshoot. A negative
        // step is not capped and passes on as a negative fraction.
        return Quaternion_SlerpUnclamped(from, to, Mathf_Min(1.0f, maxDegreesDelta / angle));
    }
    inline int32_t Quaternion_GetHashCode(Quaternion* self)
    {
        // The differing shifts make the position of a component count, so swapping two values
        // normally changes the hash. The tolerance used by == plays no part here.
        return FloatHash(self->x) ^ HashShiftLeft(FloatHash(self->y), 2) ^ (FloatHash(self->z) >> 2) ^ (FloatHash(self->w) >> 1);
    }
    bool Quaternion_Equals(Quaternion* self, managed::Object* other);
    managed::String* Quaternion_ToString(Quaternion* self);

    // ---- Matrix4x4: element (row, column) at flat index row + 4 * column ----
    struct Matrix4x4Statics
    {
        Matrix4x4 zero, identity;
    };
    const Matrix4x4Statics& Matrix4x4StaticStorage();
    inline Matrix4x4 Matrix4x4_get_zero() { return Matrix4x4StaticStorage().zero; }
    inline Matrix4x4 Matrix4x4_get_identity() { return Matrix4x4StaticStorage().identity; }
    // Row 1, column 3 is flat index 13. Nothing checks the range, so both arguments must be 0 to
    // 3.
    inline float M(const Matrix4x4& m, int row, int column) { return m.m[row + 4 * column]; }

    void Matrix4x4_ctor(Matrix4x4* self, Vector4 column0, Vector4 column1, Vector4 column2, Vector4 column3);
    Matrix4x4 Matrix4x4_Inverse(Matrix4x4 m);
    inline Matrix4x4 Matrix4x4_get_inverse(Matrix4x4* self) { return Matrix4x4_Inverse(*self); }
    Matrix4x4 Matrix4x4_Ortho(float left, float right, float bottom, float top, float zNear, float zFar);
    float Matrix4x4_get_Item(Matrix4x4* self, int32_t index);
    void Matrix4x4_set_Item(Matrix4x4* self, int32_t index, float value);
    // Only the combined index is passed on, so row and column must each be 0 to 3: row 4, column 0
    // would address the element at row 0, column 1.
    inline float Matrix4x4_get_ItemRowColumn(Matrix4x4* self, int32_t row, int32_t column) { return Matrix4x4_get_Item(self, row + column * 4); }
    inline void Matrix4x4_set_ItemRowColumn(Matrix4x4* self, int32_t row, int32_t column, float value)
    {
        Matrix4x4_set_Item(self, row + column * 4, value);
    }
    Vector4 Matrix4x4_GetColumn(Matrix4x4* self, int32_t index);
    Vector4 Matrix4x4_GetRow(Matrix4x4* self, int32_t index);
    void Matrix4x4_SetRow(Matrix4x4* self, int32_t index, Vector4 row);
    inline Matrix4x4 Matrix4x4_op_Multiply(Matrix4x4 l, Matrix4x4 r)
    {
        // Left uninitialized because the loops write all sixteen elements. Each result column is l
        // applied to the same column of r.
        Matrix4x4 result;
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 4; ++i)
                result.m[i + 4 * j] = ((M(l, i, 0) * M(r, 0, j) + M(l, i, 1) * M(r, 1, j)) + M(l, i, 2) * M(r, 2, j)) + M(l, i, 3) * M(r, 3, j);
        return result;
    }
    inline Vector4 Matrix4x4_op_MultiplyVector4(Matrix4x4 m, Vector4 v)
    {
        float out[4];
        for (int i = 0; i < 4; ++i)
            out[i] = ((M(m, i, 0) * v.x + M(m, i, 1) * v.y) + M(m, i, 2) * v.z) + M(m, i, 3) * v.w;
        return Vector4{out[0], out[1], out[2], out[3]};
    }
    inline Vector3 Matrix4x4_MultiplyPoint(Matrix4x4* self, Vector3 p)
    {
        const Matrix4x4& m = *self;
        // The bottom row gives the homogeneous w, and dividing by it applies perspective. With a
        // bottom row of (0, 0, 1, 0) and z = 2, the scale is 0.5. A w of zero yields infinities or
        // NaN.
        const float s = 1.0f / (((M(m, 3, 0) * p.x + M(m, 3, 1) * p.y) + M(m, 3, 2) * p.z) + M(m, 3, 3));
        return Vector3{((((M(m, 0, 0) * p.x + M(m, 0, 1) * p.y) + M(m, 0, 2) * p.z) + M(m, 0, 3)) * s),
                       ((((M(m, 1, 0) * p.x + M(m, 1, 1) * p.y) + M(m, 1, 2) * p.z) + M(m, 1, 3)) * s),
                       ((((M(m, 2, 0) * p.x + M(m, 2, 1) * p.y) + M(m, 2, 2) * p.z) + M(m, 2, 3)) * s)};
    }
    inline Vector3 Matrix4x4_MultiplyPoint3x4(Matrix4x4* self, Vector3 p)
    {
        const Matrix4x4& m = *self;
        // Adds the translation column but ignores the bottom row, so it matches the full point
        // transform only when that row is (0, 0, 0, 1).
        return Vector3{((M(m, 0, 0) * p.x + M(m, 0, 1) * p.y) + M(m, 0, 2) * p.z) + M(m, 0, 3),
                       ((M(m, 1, 0) * p.x + M(m, 1, 1) * p.y) + M(m, 1, 2) * p.z) + M(m, 1, 3),
                       ((M(m, 2, 0) * p.x + M(m, 2, 1) * p.y) + M(m, 2, 2) * p.z) + M(m, 2, 3)};
    }
    inline Vector3 Matrix4x4_MultiplyVector(Matrix4x4* self, Vector3 v)
    {
        const Matrix4x4& m = *self;
        // Leaves out the translation column, as a direction or difference does not depend on
        // position; scale and rotation still apply.
        return Vector3{(M(m, 0, 0) * v.x + M(m, 0, 1) * v.y) + M(m, 0, 2) * v.z, (M(m, 1, 0) * v.x + M(m, 1, 1) * v.y) + M(m, 1, 2) * v.z,
                       (M(m, 2, 0) * v.x + M(m, 2, 1) * v.y) + M(m, 2, 2) * v.z};
    }
    inline Vector4 Matrix4x4Column(const Matrix4x4& m, int column)
    {
        // A column is four consecutive floats in this layout, which makes it the cheap unit for
        // comparing matrices. The index is not checked.
        return Vector4{m.m[4 * column], m.m[4 * column + 1], m.m[4 * column + 2], m.m[4 * column + 3]};
    }
    inline bool Matrix4x4_op_Equality(Matrix4x4 a, Matrix4x4 b)
    {
        // Uses Vector4's own equality for each column, so its notion of equal applies here, and
        // stops at the first column that differs.
        for (int column = 0; column < 4; ++column)
            if (!Vector4_op_Equality(Matrix4x4Column(a, column), Matrix4x4Column(b, column)))
                return false;
        return true;
    }
    inline bool Matrix4x4_op_Inequality(Matrix4x4 a, Matrix4x4 b) { return !Matrix4x4_op_Equality(a, b); }
    int32_t Matrix4x4_GetHashCode(Matrix4x4* self);
    bool Matrix4x4_Equals(Matrix4x4* self, managed::Object* other);
    managed::String* Matrix4x4_ToString(Matrix4x4* self);
}

void DeclareQuaternionMatrixMembers(managed::Image* image);
