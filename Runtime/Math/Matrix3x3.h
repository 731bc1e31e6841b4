#pragma once
// 3x3 float matrix, column-major: element (row r, column c) is m_Data[r + 3c].
#include "Runtime/Math/Vector3.h"

class Matrix4x4f;
struct Quaternionf;

class Matrix3x3f
{
public:
    float m_Data[9];

    Matrix3x3f() = default; // left uninitialised
    constexpr Matrix3x3f(float m00, float m01, float m02,
                         float m10, float m11, float m12,
                         float m20, float m21, float m22)
        : m_Data{ m00, m10, m20, m01, m11, m21, m02, m12, m22 } {}
    // The upper-left 3x3 of a 4x4.
    explicit Matrix3x3f(const Matrix4x4f& m);

    float& Get(int row, int column) { return m_Data[row + column * 3]; }
    const float& Get(int row, int column) const { return m_Data[row + column * 3]; }
    float& operator[](int index) { return m_Data[index]; }
    const float& operator[](int index) const { return m_Data[index]; }
    float* GetPtr() { return m_Data; }
    const float* GetPtr() const { return m_Data; }

    Vector3f GetColumn(int column) const { return Vector3f(m_Data + column * 3); }
    void SetColumn(int column, const Vector3f& v)
    {
        m_Data[column * 3 + 0] = v.x;
        m_Data[column * 3 + 1] = v.y;
        m_Data[column * 3 + 2] = v.z;
    }

    Matrix3x3f& SetIdentity();
    Matrix3x3f& SetZero();
    // Rodrigues rotation about a unit axis, angle in radians.
    Matrix3x3f& SetAxisAngle(const Vector3f& axis, float angle);
    // The rotation that turns the unit vector from onto the unit vector to.
    Matrix3x3f& SetFromToRotation(const Vector3f& from, const Vector3f& to);

    Matrix3x3f& operator*=(const Matrix3x3f& b);
    Matrix3x3f& Transpose();
    // False for a singular matrix, which then becomes all zeros.
    [[nodiscard]] bool Invert();
    // Invert, then transpose (the transpose happens after a failure too).
    [[nodiscard]] bool InvertTranspose();

    Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[3] * v.y + m_Data[6] * v.z,
                        m_Data[1] * v.x + m_Data[4] * v.y + m_Data[7] * v.z,
                        m_Data[2] * v.x + m_Data[5] * v.y + m_Data[8] * v.z);
    }
    Vector3f MultiplyVector3Transpose(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[1] * v.y + m_Data[2] * v.z,
                        m_Data[3] * v.x + m_Data[4] * v.y + m_Data[5] * v.z,
                        m_Data[6] * v.x + m_Data[7] * v.y + m_Data[8] * v.z);
    }

    static const Matrix3x3f identity;
    static const Matrix3x3f zero;
};

inline constexpr Matrix3x3f Matrix3x3f::identity(1, 0, 0, 0, 1, 0, 0, 0, 1);
inline constexpr Matrix3x3f Matrix3x3f::zero(0, 0, 0, 0, 0, 0, 0, 0, 0);

inline Matrix3x3f operator*(const Matrix3x3f& a, const Matrix3x3f& b)
{
    Matrix3x3f result = a;
    result *= b;
    return result;
}

// The rotation matrix of a unit quaternion.
Matrix3x3f QuaternionToMatrix(const Quaternionf& q);

// Builds the rotation whose z axis is forward and whose y axis lies in the plane of forward and up.
// False with the identity in out when forward is shorter than 1e-5 or parallel to up; false with out
// unchanged when the resulting axes are not orthonormal.
[[nodiscard]] bool LookRotationToMatrix(const Vector3f& forward, const Vector3f& up, Matrix3x3f* out);
