#pragma once
// 4x4 float matrix, column-major: element (row r, column c) is m_Data[r + 4c]. Columns 0..2 are
// the axes, column 3 the translation. Serialized as "e00" "e01" ... "e33" row by row.
#include <cstddef>
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

class Matrix3x3f;
struct Quaternionf;

class Matrix4x4f
{
public:
    float m_Data[16];

    Matrix4x4f() = default; // left uninitialised
    // Sixteen floats in memory (column-major) order.
    explicit Matrix4x4f(const float data[16]);
    // The 3x3 in the upper left, translation 0, row 3 = (0, 0, 0, 1).
    explicit Matrix4x4f(const Matrix3x3f& m);

    float& Get(int row, int column) { return m_Data[row + column * 4]; }
    const float& Get(int row, int column) const { return m_Data[row + column * 4]; }
    float& operator[](int index) { return m_Data[index]; }
    const float& operator[](int index) const { return m_Data[index]; }
    float* GetPtr() { return m_Data; }
    const float* GetPtr() const { return m_Data; }

    Vector3f GetAxisX() const { return Vector3f(m_Data + 0); }
    Vector3f GetAxisY() const { return Vector3f(m_Data + 4); }
    Vector3f GetAxisZ() const { return Vector3f(m_Data + 8); }
    Vector3f GetPosition() const { return Vector3f(m_Data + 12); }
    Vector4f GetColumn(int column) const
    {
        const float* c = m_Data + column * 4;
        return Vector4f(c[0], c[1], c[2], c[3]);
    }
    Vector4f GetRow(int row) const { return Vector4f(m_Data[row], m_Data[row + 4], m_Data[row + 8], m_Data[row + 12]); }

    // m * (p, 1) without a perspective divide.
    Vector3f MultiplyPoint3(const Vector3f& p) const
    {
        return Vector3f(m_Data[0] * p.x + m_Data[4] * p.y + m_Data[8] * p.z + m_Data[12],
                        m_Data[1] * p.x + m_Data[5] * p.y + m_Data[9] * p.z + m_Data[13],
                        m_Data[2] * p.x + m_Data[6] * p.y + m_Data[10] * p.z + m_Data[14]);
    }
    // The upper 3x3 times v.
    Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[4] * v.y + m_Data[8] * v.z,
                        m_Data[1] * v.x + m_Data[5] * v.y + m_Data[9] * v.z,
                        m_Data[2] * v.x + m_Data[6] * v.y + m_Data[10] * v.z);
    }

    // Setters: each overwrites the whole matrix.
    Matrix4x4f& SetIdentity();
    Matrix4x4f& SetZero();
    Matrix4x4f& SetScale(const Vector3f& scale);
    Matrix4x4f& SetTranslate(const Vector3f& translation);
    Matrix4x4f& SetBasis(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix4x4f& SetBasisTransposed(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix4x4f& SetPositionAndAxes(const Vector3f& position, const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix4x4f& SetTR(const Vector3f& position, const Quaternionf& rotation);
    Matrix4x4f& SetTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);
    Matrix4x4f& SetTRInverse(const Vector3f& position, const Quaternionf& rotation);
    // Field of view in degrees; clip depth runs from -1 (near) to +1 (far).
    Matrix4x4f& SetPerspective(float fovYDegrees, float aspect, float zNear, float zFar);
    Matrix4x4f& SetPerspectiveCotan(float cotangent, float zNear, float zFar);
    Matrix4x4f& SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar);

    // this = this * b
    Matrix4x4f& operator*=(const Matrix4x4f& b);
    // this = this * S(scale): column i (all four rows) times scale[i].
    Matrix4x4f& Scale(const Vector3f& scale);
    // this = this * T(translation).
    Matrix4x4f& Translate(const Vector3f& translation);
    Matrix4x4f& Transpose();
    // Rewrites the depth terms (2, 2) and (2, 3) of a projection for new clip planes.
    void AdjustDepthRange(float zNear, float zFar);

    // The full determinant, evaluated in double precision.
    float GetDeterminant() const;
    // Every element within tolerance of the identity (inclusive); NaN fails.
    bool IsIdentity(float tolerance = 1e-5f) const;

    static const Matrix4x4f identity;
};

namespace MathInternal
{
    constexpr Matrix4x4f MakeIdentity4x4()
    {
        Matrix4x4f m{};
        m.m_Data[0] = m.m_Data[5] = m.m_Data[10] = m.m_Data[15] = 1.0f;
        return m;
    }
}
inline constexpr Matrix4x4f Matrix4x4f::identity = MathInternal::MakeIdentity4x4();

// out = a * b; out may alias a or b.
void MultiplyMatrices4x4(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out);
// out = a * b for affine a and b (row 3 of b taken as 0, 0, 0, 1); out's row 3 = (0, 0, 0, 1).
void MultiplyMatrices3x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out);

inline Matrix4x4f operator*(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f result;
    MultiplyMatrices4x4(&a, &b, &result);
    return result;
}

// General inverse by Gauss-Jordan elimination with partial pivoting. A singular matrix gives
// false and all zeros in out. m and out may be the same matrix.
bool InvertMatrix4x4Full(const float* m, float* out);
inline bool InvertMatrix4x4Full(const Matrix4x4f& m, Matrix4x4f& out) { return InvertMatrix4x4Full(m.m_Data, out.m_Data); }
// Inverse of a matrix whose row 3 is (0, 0, 0, 1). A (nearly) singular matrix gives false and all
// zeros in out. m and out may be the same matrix.
bool InvertAffineMatrix4x4(const float* m, float* out);
inline bool InvertAffineMatrix4x4(const Matrix4x4f& m, Matrix4x4f& out) { return InvertAffineMatrix4x4(m.m_Data, out.m_Data); }

// Every element differs by at most tolerance.
bool CompareApproximately(const Matrix4x4f& a, const Matrix4x4f& b, float tolerance = 1e-5f);

enum MatrixScaleType
{
    kNoScaleTransform = 0,
    kUniformScaleTransform = 1,
    kNonUniformScaleTransform = 2,
};
// Classifies the scale of the axes (columns 0..2) of m.
MatrixScaleType ClassifyMatrixScale(const Matrix4x4f& m, float tolerance);

// Array transforms; strides are in bytes so the vectors may sit inside larger records.
// out = upper 3x3 of m times each input vector.
void TransformDirections3x3(const Matrix4x4f& m, const void* in, size_t inStride, void* out, size_t outStride, size_t count);
// out = m * (p, 1), no perspective divide.
void TransformPoints3x4(const Matrix4x4f& m, const void* in, size_t inStride, void* out, size_t outStride, size_t count);

// Name of the serialized field of element (row, column): "e" followed by the row and the column.
const char* GetMatrix4x4ElementName(int row, int column);
