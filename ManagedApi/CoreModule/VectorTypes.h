/*
 * Gives the vector types their arithmetic as free functions named after type and member; a member
 * that reads or changes its instance takes it by pointer, while operands travel by value.
 * Normalising, measuring angles and limiting length build on the magnitude functions, and a vector
 * too short to be divided by becomes the zero vector from static storage. Equality is a tolerance
 * test on the squared difference, not a comparison of bits. SmoothDamp is the one operation here
 * that carries state between calls, in a velocity the caller owns and passes back each time.
 */
#pragma once
// VeltoEngine.Vector2, Vector3 and Vector4: plain values computed here in single precision, sums
// left to right; only Vector3.Slerp reaches the engine. The constants live in static storage that
// each type's static initialiser fills once; the accessors return copies.
#include <cmath>
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "ManagedApi/CoreModule/Mathf.h"

namespace managed
{
    // Only pointers to these types appear in this header, so forward declarations are enough and
    // the runtime's headers stay out of its includers.
    struct Image;
    class Object;
    class String;
}

namespace VeltoEngine
{
    // A length must be greater than this to be divided by.
    constexpr float kVectorNormalizeEpsilon = 9.99999975e-06f;
    // == compares the squared length of the difference with this (the single square of the above).
    constexpr float kVectorEqualityEpsilon = 9.99999944e-11f;

    // Of these, zero, one, up and right have accessors in this header; the others are read from
    // the storage reference itself.
    struct Vector2Statics
    {
        Vector2 zero, one, up, down, left, right, plusInfinity, minusInfinity;
    };
    struct Vector3Statics
    {
        Vector3 zero, one, up, down, left, right, forward, back, plusInfinity, minusInfinity;
    };
    struct Vector4Statics
    {
        Vector4 zero, one, plusInfinity, minusInfinity;
    };
    // The static storage, filled by the type's static initialiser on first use.
    const Vector2Statics& Vector2StaticStorage();
    const Vector3Statics& Vector3StaticStorage();
    const Vector4Statics& Vector4StaticStorage();

    // ---- Vector2 ----
    inline Vector2 Vector2_get_zero() { return Vector2StaticStorage().zero; }
    inline Vector2 Vector2_get_one() { return Vector2StaticStorage().one; }
    inline Vector2 Vector2_get_up() { return Vector2StaticStorage().up; }
    inline Vector2 Vector2_get_right() { return Vector2StaticStorage().right; }
    float Vector2_get_Item(Vector2* self, int32_t index);
    void Vector2_set_Item(Vector2* self, int32_t index, float value);
    // No square root is taken, which makes this the cheaper choice for comparing lengths against a
    // squared limit. Components beyond about 1.8e19 overflow the square to infinity.
    inline float Vector2_get_sqrMagnitude(Vector2* self) { return self->x * self->x + self->y * self->y; }
    inline float Vector2_get_magnitude(Vector2* self) { return std::sqrt(self->x * self->x + self->y * self->y); }
    inline void Vector2_Normalize(Vector2* self)
    {
        const float magnitude = Vector2_get_magnitude(self);
        // A NaN magnitude also fails this test, so such a vector becomes zero as well. For (3, 4)
        // the magnitude is 5 and the result is (0.6, 0.8). Both quotients are formed before the
        // assignment, so y is divided by the old magnitude too.
        if (magnitude > kVectorNormalizeEpsilon)
            *self = Vector2{self->x / magnitude, self->y / magnitude};
        else
            *self = Vector2_get_zero();
    }
    // Works on a copy, so the caller's vector keeps its length; Vector2_Normalize is the form that
    // changes it in place.
    inline Vector2 Vector2_get_normalized(Vector2* self)
    {
        Vector2 copy = *self;
        Vector2_Normalize(&copy);
        return copy;
    }
    inline float Vector2_Dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
    // The unsigned angle in degrees, from 0 to 180. Rounding can push the dot product of two unit
    // vectors just past 1, where the arc cosine has no value, hence the clamp. A zero-length input
    // normalises to zero, gives a dot product of 0 and so reads as 90 degrees.
    inline float Vector2_Angle(Vector2 from, Vector2 to)
    {
        const float dot = Vector2_Dot(Vector2_get_normalized(&from), Vector2_get_normalized(&to));
        return Mathf_Acos(Mathf_Clamp(dot, -1.0f, 1.0f)) * kRadiansToDegrees;
    }
    inline Vector2 Vector2_Scale(Vector2 a, Vector2 b) { return Vector2{a.x * b.x, a.y * b.y}; }
    inline Vector2 Vector2_op_Addition(Vector2 a, Vector2 b) { return Vector2{a.x + b.x, a.y + b.y}; }
    inline Vector2 Vector2_op_Subtraction(Vector2 a, Vector2 b) { return Vector2{a.x - b.x, a.y - b.y}; }
    inline Vector2 Vector2_op_Multiply(Vector2 a, float d) { return Vector2{a.x * d, a.y * d}; }
    // A zero divisor is not caught: by floating-point rules it yields infinities, or NaN for a
    // zero component.
    inline Vector2 Vector2_op_Division(Vector2 a, float d) { return Vector2{a.x / d, a.y / d}; }
    // Vectors closer than about 1e-5 count as equal: a difference of 0.000001 squares to 1e-12 and
    // passes, 0.0001 squares to 1e-8 and does not. The relation is therefore not transitive. NaN
    // fails the comparison, and so does infinity minus infinity.
    inline bool Vector2_op_Equality(Vector2 a, Vector2 b)
    {
        const float dx = a.x - b.x, dy = a.y - b.y;
        return dx * dx + dy * dy < kVectorEqualityEpsilon;
    }
    inline bool Vector2_op_Inequality(Vector2 a, Vector2 b) { return !Vector2_op_Equality(a, b); }
    inline Vector2 Vector2_FromVector3(Vector3 v) { return Vector2{v.x, v.y}; }
    inline Vector3 Vector2_ToVector3(Vector2 v) { return Vector3{v.x, v.y, 0.0f}; }
    bool Vector2_Equals(Vector2* self, managed::Object* other);
    // Shifting y makes the order of components matter; a plain exclusive or would give (1, 2) and
    // (2, 1) the same hash and cancel to 0 whenever x equals y.
    inline int32_t Vector2_GetHashCode(Vector2* self) { return FloatHash(self->x) ^ HashShiftLeft(FloatHash(self->y), 2); }
    managed::String* Vector2_ToString(Vector2* self);
    managed::String* Vector2_ToStringFormat(Vector2* self, managed::String* format);

    // ---- Vector3 ----
    inline Vector3 Vector3_get_zero() { return Vector3StaticStorage().zero; }
    inline Vector3 Vector3_get_one() { return Vector3StaticStorage().one; }
    inline Vector3 Vector3_get_up() { return Vector3StaticStorage().up; }
    inline Vector3 Vector3_get_down() { return Vector3StaticStorage().down; }
    inline Vector3 Vector3_get_left() { return Vector3StaticStorage().left; }
    inline Vector3 Vector3_get_right() { return Vector3StaticStorage().right; }
    inline Vector3 Vector3_get_forward() { return Vector3StaticStorage().forward; }
    inline Vector3 Vector3_get_back() { return Vector3StaticStorage().back; }
    float Vector3_get_Item(Vector3* self, int32_t index);
    void Vector3_set_Item(Vector3* self, int32_t index, float value);
    inline float Vector3_SqrMagnitude(Vector3 v) { return (v.x * v.x + v.y * v.y) + v.z * v.z; }
    inline float Vector3_Magnitude(Vector3 v) { return std::sqrt((v.x * v.x + v.y * v.y) + v.z * v.z); }
    inline float Vector3_get_sqrMagnitude(Vector3* self) { return Vector3_SqrMagnitude(*self); }
    inline float Vector3_get_magnitude(Vector3* self) { return Vector3_Magnitude(*self); }
    // The shared core of both normalising members, of Vector3_Angle and of Vector3_LimitLength.
    // For (0, 3, 4) the magnitude is 5 and the result is (0, 0.6, 0.8).
    inline Vector3 Vector3_NormalizeValue(Vector3 v)
    {
        const float magnitude = Vector3_Magnitude(v);
        if (magnitude > kVectorNormalizeEpsilon)
            return Vector3{v.x / magnitude, v.y / magnitude, v.z / magnitude};
        return Vector3_get_zero();
    }
    inline void Vector3_Normalize(Vector3* self) { *self = Vector3_NormalizeValue(*self); }
    inline Vector3 Vector3_get_normalized(Vector3* self) { return Vector3_NormalizeValue(*self); }
    inline float Vector3_Dot(Vector3 a, Vector3 b) { return (a.x * b.x + a.y * b.y) + a.z * b.z; }
    // Operand order sets the sign: (1, 0, 0) with (0, 1, 0) gives (0, 0, 1), and swapped operands
    // give the negative. Parallel vectors give zero.
    inline Vector3 Vector3_Cross(Vector3 a, Vector3 b)
    {
        return Vector3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    // Follows Vector2_Angle, including the clamp before the arc cosine and the 90 degrees for a
    // zero-length input.
    inline float Vector3_Angle(Vector3 from, Vector3 to)
    {
        const float dot = Vector3_Dot(Vector3_NormalizeValue(from), Vector3_NormalizeValue(to));
        return Mathf_Acos(Mathf_Clamp(dot, -1.0f, 1.0f)) * kRadiansToDegrees;
    }
    inline float Vector3_Distance(Vector3 a, Vector3 b)
    {
        const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
        return std::sqrt((dx * dx + dy * dy) + dz * dz);
    }
    inline Vector3 Vector3_op_Multiply(Vector3 a, float d) { return Vector3{a.x * d, a.y * d, a.z * d}; }
    inline Vector3 Vector3_op_MultiplyScalarFirst(float d, Vector3 a) { return Vector3{a.x * d, a.y * d, a.z * d}; }
    inline Vector3 Vector3_op_Division(Vector3 a, float d) { return Vector3{a.x / d, a.y / d, a.z / d}; }
    inline Vector3 Vector3_op_Addition(Vector3 a, Vector3 b) { return Vector3{a.x + b.x, a.y + b.y, a.z + b.z}; }
    inline Vector3 Vector3_op_Subtraction(Vector3 a, Vector3 b) { return Vector3{a.x - b.x, a.y - b.y, a.z - b.z}; }
    inline Vector3 Vector3_op_UnaryNegation(Vector3 a) { return Vector3{-a.x, -a.y, -a.z}; }
    // Comparing squares means the root is taken only when the vector must be cut. With a limit of
    // 5, (6, 8, 0) has 100 > 25 and becomes (3, 4, 0). The limit must not be negative, as squaring
    // loses its sign. An infinite limit returns v unchanged.
    inline Vector3 Vector3_LimitLength(Vector3 v, float maxLength)
    {
        if (Vector3_SqrMagnitude(v) > maxLength * maxLength)
            return Vector3_op_Multiply(Vector3_NormalizeValue(v), maxLength);
        return v;
    }
    inline Vector3 Vector3_Min(Vector3 a, Vector3 b) { return Vector3{Mathf_Min(a.x, b.x), Mathf_Min(a.y, b.y), Mathf_Min(a.z, b.z)}; }
    inline Vector3 Vector3_Max(Vector3 a, Vector3 b) { return Vector3{Mathf_Max(a.x, b.x), Mathf_Max(a.y, b.y), Mathf_Max(a.z, b.z)}; }
    // The clamp rules out extrapolation: t below 0 gives a, and t above 1 acts as 1. From 2 to 10
    // at t = 0.25 a component becomes 4.
    inline Vector3 Vector3_Lerp(Vector3 a, Vector3 b, float t)
    {
        t = Mathf_Clamp01(t);
        return Vector3{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
    }
    Vector3 Vector3_Slerp(Vector3 a, Vector3 b, float t);

    // A critically damped spring step per component; velocity is updated in place.
    inline Vector3 Vector3_SmoothDamp(Vector3 current, Vector3 target, Vector3& velocity, float smoothTime, float maxSpeed, float deltaTime)
    {
        // The floor keeps omega finite when the caller passes zero or a negative time; omega is
        // then at most about 20000.
        smoothTime = Mathf_Max(0.0001f, smoothTime);
        const float omega = 2.0f / smoothTime;
        const float k = omega * deltaTime;
        // A rational approximation of exp(-k) that needs no exponential call. At k = 1 it gives 1
        // / 2.715, about 0.3683, against the exact 0.3679; at k = 0 it is exactly 1.
        const float decay = 1.0f / (((k + 1.0f) + k * (k * 0.48f)) + k * (k * (k * 0.235f)));
        const float maxChange = smoothTime * maxSpeed;
        // The gap points from target to current. Cutting its length caps the speed, and goal then
        // becomes a nearer point on the way; uncut, goal is the target up to rounding.
        const Vector3 change = Vector3_LimitLength(Vector3_op_Subtraction(current, target), maxChange);
        const Vector3 goal = Vector3_op_Subtraction(current, change);
        const Vector3 temp{(velocity.x + omega * change.x) * deltaTime, (velocity.y + omega * change.y) * deltaTime,
                           (velocity.z + omega * change.z) * deltaTime};
        // Must follow temp, which needs the incoming velocity. From 0 to 10 at rest, with
        // smoothTime 1, deltaTime 0.5 and no speed limit, omega is 2, change -10 and temp -10, so
        // velocity becomes about 7.37 and output about 2.63.
        velocity = Vector3{(velocity.x - omega * temp.x) * decay, (velocity.y - omega * temp.y) * decay, (velocity.z - omega * temp.z) * decay};
        Vector3 output{goal.x + (change.x + temp.x) * decay, goal.y + (change.y + temp.y) * decay, goal.z + (change.z + temp.z) * decay};
        const Vector3 toTarget = Vector3_op_Subtraction(target, current);
        const Vector3 past = Vector3_op_Subtraction(output, target);
        // A positive dot product means the step went beyond the real target, not the shortened
        // goal, in the direction of travel. The output then snaps to the target, so the spring
        // does not swing round it.
        if ((toTarget.x * past.x + toTarget.y * past.y) + toTarget.z * past.z > 0.0f)
        {
            output = target;
            // A paused frame (delta time 0) keeps the spring at rest instead of dividing 0 by 0.
            velocity = deltaTime != 0.0f ? Vector3_op_Division(Vector3_op_Subtraction(target, target), deltaTime) : Vector3_get_zero();
        }
        return output;
    }
    // The four-argument form: no speed limit, the frame's delta time.
    Vector3 Vector3_SmoothDampFrame(Vector3 current, Vector3 target, Vector3& velocity, float smoothTime);

    inline bool Vector3_op_Equality(Vector3 a, Vector3 b)
    {
        const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
        return (dx * dx + dy * dy) + dz * dz < kVectorEqualityEpsilon;
    }
    inline bool Vector3_op_Inequality(Vector3 a, Vector3 b) { return !Vector3_op_Equality(a, b); }
    bool Vector3_Equals(Vector3* self, managed::Object* other);
    // y and z are shifted in opposite directions, so exchanging any two components generally
    // changes the hash.
    inline int32_t Vector3_GetHashCode(Vector3* self)
    {
        return FloatHash(self->x) ^ HashShiftLeft(FloatHash(self->y), 2) ^ (FloatHash(self->z) >> 2);
    }
    managed::String* Vector3_ToString(Vector3* self);

    // ---- Vector4 ----
    inline Vector4 Vector4_get_zero() { return Vector4StaticStorage().zero; }
    inline Vector4 Vector4_get_one() { return Vector4StaticStorage().one; }
    float Vector4_get_Item(Vector4* self, int32_t index);
    void Vector4_set_Item(Vector4* self, int32_t index, float value);
    inline float Vector4_SqrMagnitude(Vector4 v) { return ((v.x * v.x + v.y * v.y) + v.z * v.z) + v.w * v.w; }
    inline float Vector4_get_sqrMagnitude(Vector4* self) { return Vector4_SqrMagnitude(*self); }
    inline float Vector4_Dot(Vector4 a, Vector4 b) { return ((a.x * b.x + a.y * b.y) + a.z * b.z) + a.w * b.w; }
    inline Vector4 Vector4_op_Subtraction(Vector4 a, Vector4 b) { return Vector4{a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
    inline Vector4 Vector4_op_Multiply(Vector4 a, float d) { return Vector4{a.x * d, a.y * d, a.z * d, a.w * d}; }
    inline Vector4 Vector4_op_Division(Vector4 a, float d) { return Vector4{a.x / d, a.y / d, a.z / d, a.w / d}; }
    inline bool Vector4_op_Equality(Vector4 a, Vector4 b) { return Vector4_SqrMagnitude(Vector4_op_Subtraction(a, b)) < kVectorEqualityEpsilon; }
    inline bool Vector4_op_Inequality(Vector4 a, Vector4 b) { return !Vector4_op_Equality(a, b); }
    inline Vector4 Vector4_FromVector3(Vector3 v) { return Vector4{v.x, v.y, v.z, 0.0f}; }
    inline Vector4 Vector4_FromVector2(Vector2 v) { return Vector4{v.x, v.y, 0.0f, 0.0f}; }
    // Drops w without dividing by it, so this is not a perspective divide.
    inline Vector3 Vector4_ToVector3(Vector4 v) { return Vector3{v.x, v.y, v.z}; }
    bool Vector4_Equals(Vector4* self, managed::Object* other);
    inline int32_t Vector4_GetHashCode(Vector4* self)
    {
        return FloatHash(self->x) ^ HashShiftLeft(FloatHash(self->y), 2) ^ (FloatHash(self->z) >> 2) ^ (FloatHash(self->w) >> 1);
    }
    managed::String* Vector4_ToString(Vector4* self);

    // The text of floats through VeltoString.Format with a fixed format text.
    managed::String* FormatFloats(const char* format, const float* values, int count);
}

void DeclareVectorMembers(managed::Image* image);
