#pragma once
// Rotation quaternions (x, y, z, w) and their conversions to and from matrices and Euler angles.
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

class Matrix3x3f;
class Matrix4x4f;

struct Quaternionf
{
    float x, y, z, w;

    Quaternionf() = default;
    constexpr Quaternionf(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}

    void Set(float inX, float inY, float inZ, float inW) { x = inX; y = inY; z = inZ; w = inW; }
    float* GetPtr() { return &x; }
    const float* GetPtr() const { return &x; }

    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }

    bool operator==(const Quaternionf& q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }
    bool operator!=(const Quaternionf& q) const { return !(*this == q); }

    // Serialized form: "x", "y", "z", "w".
    static const char* GetTypeString() { return "Quaternionf"; }
    static constexpr bool kSerializedAsFloats = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(w, "w");
    }

    static const Quaternionf identity;
};

inline constexpr Quaternionf Quaternionf::identity(0.0f, 0.0f, 0.0f, 1.0f);

inline Quaternionf operator+(const Quaternionf& a, const Quaternionf& b) { return Quaternionf(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w); }
inline Quaternionf operator-(const Quaternionf& a, const Quaternionf& b) { return Quaternionf(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w); }
inline Quaternionf operator-(const Quaternionf& a) { return Quaternionf(-a.x, -a.y, -a.z, -a.w); }
inline Quaternionf operator*(const Quaternionf& a, float s) { return Quaternionf(a.x * s, a.y * s, a.z * s, a.w * s); }
inline Quaternionf operator*(float s, const Quaternionf& a) { return a * s; }
inline Quaternionf operator/(const Quaternionf& a, float s) { return Quaternionf(a.x / s, a.y / s, a.z / s, a.w / s); }

// Hamilton product: the rotation b followed by the rotation a.
inline Quaternionf operator*(const Quaternionf& a, const Quaternionf& b)
{
    return Quaternionf(
        a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
        a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
        a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x,
        a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}

inline float Dot(const Quaternionf& a, const Quaternionf& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
inline float SqrMagnitude(const Quaternionf& q) { return Dot(q, q); }
inline float Magnitude(const Quaternionf& q) { return std::sqrt(Dot(q, q)); }
inline Quaternionf Normalize(const Quaternionf& q) { return q / Magnitude(q); }
inline Quaternionf Conjugate(const Quaternionf& q) { return Quaternionf(-q.x, -q.y, -q.z, q.w); }
// The inverse of a unit quaternion is its conjugate.
inline Quaternionf Inverse(const Quaternionf& q) { return Conjugate(q); }

// Rotates v by the unit quaternion q.
inline Vector3f RotateVectorByQuat(const Quaternionf& q, const Vector3f& v)
{
    // v + 2w(u x v) + 2u x (u x v), with u the vector part of q
    Vector3f u(q.x, q.y, q.z);
    Vector3f t = Cross(u, v) * 2.0f;
    return v + t * q.w + Cross(u, t);
}

inline bool CompareApproximately(const Quaternionf& a, const Quaternionf& b, float epsilon = 1e-5f)
{
    return std::fabs(a.x - b.x) <= epsilon && std::fabs(a.y - b.y) <= epsilon &&
           std::fabs(a.z - b.z) <= epsilon && std::fabs(a.w - b.w) <= epsilon;
}

// Euler rotation orders: which single-axis rotations the quaternion is the product of.
enum RotationOrder
{
    kOrderXYZ = 0, // qz * qy * qx: x applied first
    kOrderXZY = 1, // qy * qz * qx
    kOrderYZX = 2, // qx * qz * qy
    kOrderYXZ = 3, // qz * qx * qy
    kOrderZXY = 4, // qy * qx * qz (the default)
    kOrderZYX = 5, // qx * qy * qz
    kRotationOrderCount = 6,
    kDefaultRotationOrder = kOrderZXY,
};

// Euler angles are radians, one per axis. Orders outside 0..5 are a caller error.
Quaternionf EulerToQuaternion(const Vector3f& euler, int order = kDefaultRotationOrder);
Vector3f QuaternionToEuler(const Quaternionf& q, int order = kDefaultRotationOrder);
// The vectorised conversion the animation system uses: x, y, z in lanes 0..2, lane 3 written as 0.
// In gimbal lock it keeps the angle of the axis applied first, unlike QuaternionToEuler.
Vector4f QuaternionToEulerSimd(const Quaternionf& q, int order = kDefaultRotationOrder);

void MatrixToQuaternion(const Matrix3x3f& m, Quaternionf& q);
void Matrix4x4ToQuaternion(const Matrix4x4f& m, Quaternionf& q);
// t is not clamped.
Quaternionf Slerp(const Quaternionf& a, const Quaternionf& b, float t);
// False and q untouched when forward is too short or parallel to up.
[[nodiscard]] bool LookRotationToQuaternion(const Vector3f& forward, const Vector3f& up, Quaternionf* q);
// The identity when either vector is shorter than 1e-5.
Quaternionf FromToRotation(const Vector3f& from, const Vector3f& to);
Quaternionf FromToRotationNormalized(const Vector3f& from, const Vector3f& to);
