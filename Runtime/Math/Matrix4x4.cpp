/*
 * Builds, combines and inverts column-major matrices that act on column vectors, so in a * b the
 * transform b applies first. The setters overwrite the whole matrix, often by calling a simpler
 * setter and then patching elements, which makes the order inside them matter. The multiply and
 * inverse functions finish in local storage before copying out, and that is why an output may
 * share memory with an input. The array transforms walk raw memory by byte strides and apply the
 * single-vector methods of the class.
 */
#include "Runtime/Math/Matrix4x4.h"

#include <cmath>
#include <cstring>

#include "Runtime/Math/MathUtility.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Quaternion.h"

Matrix4x4f::Matrix4x4f(const float data[16])
{
    std::memcpy(m_Data, data, sizeof(m_Data));
}

Matrix4x4f::Matrix4x4f(const Matrix3x3f& m)
{
    for (int c = 0; c < 3; ++c)
    {
        for (int r = 0; r < 3; ++r)
            Get(r, c) = m.Get(r, c);
        Get(3, c) = 0.0f;
    }
    Get(0, 3) = Get(1, 3) = Get(2, 3) = 0.0f;
    Get(3, 3) = 1.0f;
}

Matrix4x4f& Matrix4x4f::SetIdentity()
{
    *this = identity;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetZero()
{
    std::memset(m_Data, 0, sizeof(m_Data));
    return *this;
}

Matrix4x4f& Matrix4x4f::SetScale(const Vector3f& scale)
{
    SetZero();
    Get(0, 0) = scale.x;
    Get(1, 1) = scale.y;
    Get(2, 2) = scale.z;
    Get(3, 3) = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTranslate(const Vector3f& translation)
{
    SetIdentity();
    Get(0, 3) = translation.x;
    Get(1, 3) = translation.y;
    Get(2, 3) = translation.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetBasis(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    return SetPositionAndAxes(Vector3f::zero, x, y, z);
}

// The axes become rows instead of columns. For orthonormal axes this is the inverse of SetBasis.
Matrix4x4f& Matrix4x4f::SetBasisTransposed(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    SetZero();
    for (int c = 0; c < 3; ++c)
    {
        Get(0, c) = x[c];
        Get(1, c) = y[c];
        Get(2, c) = z[c];
    }
    Get(3, 3) = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPositionAndAxes(const Vector3f& position, const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    const Vector3f* columns[4] = { &x, &y, &z, &position };
    for (int c = 0; c < 4; ++c)
    {
        Get(0, c) = columns[c]->x;
        Get(1, c) = columns[c]->y;
        Get(2, c) = columns[c]->z;
        Get(3, c) = 0.0f;
    }
    Get(3, 3) = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTR(const Vector3f& position, const Quaternionf& rotation)
{
    *this = Matrix4x4f(QuaternionToMatrix(rotation));
    Get(0, 3) = position.x;
    Get(1, 3) = position.y;
    Get(2, 3) = position.z;
    return *this;
}

// Gives T * R * S by scaling the rotation columns in place; column 3 is left alone, so the
// position is not scaled. With no rotation, scale 2 and position 5 on x, the point x = 1 goes to 2
// + 5 = 7.
Matrix4x4f& Matrix4x4f::SetTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    SetTR(position, rotation);
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            Get(r, c) *= scale[c];
    return *this;
}

// The inverse of T * R is R^-1 * T^-1, so the opposite rotation goes in first and Translate then
// sends -position through it into column 3. The conjugate is the inverse for unit quaternions
// only, so rotation must be normalised.
Matrix4x4f& Matrix4x4f::SetTRInverse(const Vector3f& position, const Quaternionf& rotation)
{
    *this = Matrix4x4f(QuaternionToMatrix(Conjugate(rotation)));
    Translate(-position);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPerspective(float fovYDegrees, float aspect, float zNear, float zFar)
{
    // Half the angle in radians: 90 degrees gives 0.125 * 2 * pi = pi / 4, whose cotangent is 1.
    // Neither the angle nor aspect may be 0, as both lead to a divisor.
    const float halfAngle = fovYDegrees * 0.5f / 360.0f * 2.0f * kPI;
    const float cotangent = std::cos(halfAngle) / std::sin(halfAngle);
    SetPerspectiveCotan(cotangent, zNear, zFar);
    Get(0, 0) = cotangent / aspect;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPerspectiveCotan(float cotangent, float zNear, float zFar)
{
    SetZero();
    // The view looks down -z, and row 3 makes w = -z. For near 1 and far 3 the depth terms are 4 /
    // -2 = -2 and 6 / -2 = -3: z = -1 gives -1 / 1 = -1, and z = -3 gives 3 / 3 = 1. The planes
    // must differ.
    const float deltaZ = zNear - zFar;
    Get(0, 0) = cotangent;
    Get(1, 1) = cotangent;
    Get(2, 2) = (zNear + zFar) / deltaZ;
    Get(2, 3) = 2.0f * zNear * zFar / deltaZ;
    Get(3, 2) = -1.0f;
    Get(3, 3) = 0.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar)
{
    SetZero();
    // A scale and an offset map each pair of bounds to -1..1, so the two bounds must differ. For
    // left 0 and right 4 they are 0.5 and -1: x = 0 gives -1 and x = 4 gives 1.
    const float deltaX = right - left;
    const float deltaY = top - bottom;
    const float deltaZ = zFar - zNear;
    Get(0, 0) = 2.0f / deltaX;
    Get(0, 3) = -(left + right) / deltaX;
    Get(1, 1) = 2.0f / deltaY;
    Get(1, 3) = -(bottom + top) / deltaY;
    Get(2, 2) = -2.0f / deltaZ;
    Get(2, 3) = -(zNear + zFar) / deltaZ;
    Get(3, 3) = 1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::operator*=(const Matrix4x4f& b)
{
    MultiplyMatrices4x4(this, &b, this);
    return *this;
}

Matrix4x4f& Matrix4x4f::Scale(const Vector3f& scale)
{
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 4; ++r)
            Get(r, c) *= scale[c];
    return *this;
}

Matrix4x4f& Matrix4x4f::Translate(const Vector3f& t)
{
    // Only column 3 changes, and a row reads nothing but its own elements, so no copy is needed.
    // The offset passes through the existing axes: on a matrix that scales by 2, moving by 1 adds
    // 2.
    for (int r = 0; r < 4; ++r)
        Get(r, 3) = Get(r, 0) * t.x + Get(r, 1) * t.y + Get(r, 2) * t.z + Get(r, 3);
    return *this;
}

Matrix4x4f& Matrix4x4f::Transpose()
{
    for (int r = 0; r < 4; ++r)
        for (int c = r + 1; c < 4; ++c)
        {
            const float t = Get(r, c);
            Get(r, c) = Get(c, r);
            Get(c, r) = t;
        }
    return *this;
}

void Matrix4x4f::AdjustDepthRange(float zNear, float zFar)
{
    const float deltaZ = zFar - zNear;
    const bool orthographic = Get(3, 0) == 0.0f && Get(3, 1) == 0.0f && Get(3, 2) == 0.0f && Get(3, 3) == 1.0f;
    if (orthographic)
    {
        Get(2, 2) = -2.0f / deltaZ;
        Get(2, 3) = -(zNear + zFar) / deltaZ;
    }
    else
    {
        // The terms of SetPerspectiveCotan with deltaZ of the opposite sign, hence the minus
        // signs; near 1 and far 3 again give -2 and -3. They fit a row 3 of (0, 0, -1, 0).
        Get(2, 2) = -(zNear + zFar) / deltaZ;
        Get(2, 3) = -2.0f * zNear * zFar / deltaZ;
    }
}

float Matrix4x4f::GetDeterminant() const
{
    // A product of two floats is exact in double, so the subtractions in the 2x2 minors cancel
    // with little loss.
    double m[4][4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[r][c] = Get(r, c);

    // Laplace expansion along row 0 through 2x2 minors of rows 2 and 3 (the 24-term sum).
    const double s0 = m[2][2] * m[3][3] - m[2][3] * m[3][2];
    const double s1 = m[2][1] * m[3][3] - m[2][3] * m[3][1];
    const double s2 = m[2][1] * m[3][2] - m[2][2] * m[3][1];
    const double s3 = m[2][0] * m[3][3] - m[2][3] * m[3][0];
    const double s4 = m[2][0] * m[3][2] - m[2][2] * m[3][0];
    const double s5 = m[2][0] * m[3][1] - m[2][1] * m[3][0];

    // c0 to c3 are the 3x3 minors of rows 1 to 3 with that column left out; the return applies
    // their alternating signs.
    const double c0 = m[1][1] * s0 - m[1][2] * s1 + m[1][3] * s2;
    const double c1 = m[1][0] * s0 - m[1][2] * s3 + m[1][3] * s4;
    const double c2 = m[1][0] * s1 - m[1][1] * s3 + m[1][3] * s5;
    const double c3 = m[1][0] * s2 - m[1][1] * s4 + m[1][2] * s5;

    return (float)(m[0][0] * c0 - m[0][1] * c1 + m[0][2] * c2 - m[0][3] * c3);
}

bool Matrix4x4f::IsIdentity(float tolerance) const
{
    for (int i = 0; i < 16; ++i)
        if (!(std::fabs(m_Data[i] - identity.m_Data[i]) <= tolerance))
            return false;
    return true;
}

void MultiplyMatrices4x4(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out)
{
    float result[16];
    for (int c = 0; c < 4; ++c)
    {
        const float* bc = b->m_Data + c * 4;
        for (int r = 0; r < 4; ++r)
            result[r + c * 4] = a->m_Data[r] * bc[0] + a->m_Data[r + 4] * bc[1] + a->m_Data[r + 8] * bc[2] + a->m_Data[r + 12] * bc[3];
    }
    std::memcpy(out->m_Data, result, sizeof(result));
}

void MultiplyMatrices3x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out)
{
    float result[16];
    for (int c = 0; c < 4; ++c)
    {
        const float* bc = b.m_Data + c * 4;
        // Takes the place of b's row 3, which is not read: a's translation drops out of columns 0
        // to 2 and is added once in column 3.
        const float w = c == 3 ? 1.0f : 0.0f;
        for (int r = 0; r < 3; ++r)
            result[r + c * 4] = a.Get(r, 0) * bc[0] + a.Get(r, 1) * bc[1] + a.Get(r, 2) * bc[2] + a.Get(r, 3) * w;
        result[3 + c * 4] = w;
    }
    std::memcpy(out.m_Data, result, sizeof(result));
}

bool InvertMatrix4x4Full(const float* m, float* out)
{
    // Gauss-Jordan elimination on [m | I], rows swapped for the largest pivot.
    float rows[4][8];
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 4; ++c)
        {
            rows[r][c] = m[r + c * 4];
            rows[r][c + 4] = r == c ? 1.0f : 0.0f;
        }
    }
    // Row swaps exchange these pointers and leave rows in its first order, so the later steps must
    // go through row.
    float* row[4] = { rows[0], rows[1], rows[2], rows[3] };

    for (int k = 0; k < 4; ++k)
    {
        // The largest remaining value in column k; on a tie the upper row stays.
        int pivot = k;
        for (int r = k + 1; r < 4; ++r)
            if (std::fabs(row[r][k]) > std::fabs(row[pivot][k]))
                pivot = r;
        // The test is for an exact 0, so a nearly singular matrix still goes through, whereas
        // InvertAffineMatrix4x4 applies a threshold.
        if (row[pivot][k] == 0.0f)
        {
            std::memset(out, 0, sizeof(float) * 16);
            return false;
        }
        float* t = row[k];
        row[k] = row[pivot];
        row[pivot] = t;

        const float* p = row[k];
        for (int r = k + 1; r < 4; ++r)
        {
            // At most 1 in magnitude thanks to the pivot choice, which limits the growth of
            // rounding errors.
            const float factor = row[r][k] / p[k];
            for (int c = k + 1; c < 8; ++c)
                if (p[c] != 0.0f)
                    row[r][c] -= factor * p[c];
            row[r][k] = 0.0f;
        }
    }

    // Back-substitution upwards, each row scaled by its pivot.
    for (int k = 3; k >= 0; --k)
    {
        // The rows below k already hold their final part of the inverse in columns 4 to 7, so the
        // loop must run upwards. Subtracting p[j] times row j removes that unknown from this row.
        float* p = row[k];
        for (int j = k + 1; j < 4; ++j)
        {
            const float factor = p[j];
            if (factor != 0.0f)
                for (int c = 4; c < 8; ++c)
                    p[c] -= factor * row[j][c];
        }
        const float inversePivot = 1.0f / p[k];
        for (int c = 4; c < 8; ++c)
            p[c] *= inversePivot;
    }

    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[r + c * 4] = row[r][c + 4];
    return true;
}

bool InvertAffineMatrix4x4(const float* m, float* out)
{
    #define M(r, c) m[(r) + (c) * 4]
    // The determinant of the upper 3x3 as its six triple products, positive and negative terms
    // summed apart and then added.
    float positive = 0.0f, negative = 0.0f, term;
    term = M(0, 0) * M(1, 1) * M(2, 2); if (term >= 0.0f) positive += term; else negative += term;
    term = M(1, 0) * M(2, 1) * M(0, 2); if (term >= 0.0f) positive += term; else negative += term;
    term = M(2, 0) * M(0, 1) * M(1, 2); if (term >= 0.0f) positive += term; else negative += term;
    term = -M(2, 0) * M(1, 1) * M(0, 2); if (term >= 0.0f) positive += term; else negative += term;
    term = -M(1, 0) * M(0, 1) * M(2, 2); if (term >= 0.0f) positive += term; else negative += term;
    term = -M(0, 0) * M(2, 1) * M(1, 2); if (term >= 0.0f) positive += term; else negative += term;
    const float det = positive + negative;

    const float detSquared = det * det;
    // Passes from about |det| = 3.2e-13 up. A uniform scale of 1e-4 has det 1e-12, squared 1e-24,
    // and is inverted; 1e-5 gives 1e-30 and fails. The negated compare also rejects a NaN
    // determinant.
    if (!((double)detSquared >= 1e-25))
    {
        std::memset(out, 0, sizeof(float) * 16);
        return false;
    }

    const float inverseDet = 1.0f / det;
    float inv[16];
    #define I(r, c) inv[(r) + (c) * 4]
    // The transposed cofactors over the determinant: element (r, c) comes from the minor of m
    // without row c and column r.
    I(0, 0) = (M(1, 1) * M(2, 2) - M(2, 1) * M(1, 2)) * inverseDet;
    I(1, 0) = -(M(1, 0) * M(2, 2) - M(2, 0) * M(1, 2)) * inverseDet;
    I(2, 0) = (M(1, 0) * M(2, 1) - M(2, 0) * M(1, 1)) * inverseDet;
    I(0, 1) = -(M(0, 1) * M(2, 2) - M(2, 1) * M(0, 2)) * inverseDet;
    I(1, 1) = (M(0, 0) * M(2, 2) - M(2, 0) * M(0, 2)) * inverseDet;
    I(2, 1) = -(M(0, 0) * M(2, 1) - M(2, 0) * M(0, 1)) * inverseDet;
    I(0, 2) = (M(0, 1) * M(1, 2) - M(1, 1) * M(0, 2)) * inverseDet;
    I(1, 2) = -(M(0, 0) * M(1, 2) - M(1, 0) * M(0, 2)) * inverseDet;
    I(2, 2) = (M(0, 0) * M(1, 1) - M(1, 0) * M(0, 1)) * inverseDet;

    // From y = A x + t follows x = A^-1 y - A^-1 t, so the 3x3 part must be complete first. Scale
    // 2 with translation 6 gives 0.5 and -3.
    for (int r = 0; r < 3; ++r)
        I(r, 3) = -(I(r, 0) * M(0, 3) + I(r, 1) * M(1, 3) + I(r, 2) * M(2, 3));
    I(3, 0) = I(3, 1) = I(3, 2) = 0.0f;
    I(3, 3) = 1.0f;
    #undef I
    #undef M

    std::memcpy(out, inv, sizeof(inv));
    return true;
}

bool CompareApproximately(const Matrix4x4f& a, const Matrix4x4f& b, float tolerance)
{
    // The negated compare counts NaN as a difference, and also two equal infinities, because
    // subtracting them gives NaN.
    for (int i = 0; i < 16; ++i)
        if (!(std::fabs(a.m_Data[i] - b.m_Data[i]) <= tolerance))
            return false;
    return true;
}

MatrixScaleType ClassifyMatrixScale(const Matrix4x4f& m, float tolerance)
{
    // The first test works on squared lengths, so a tolerance of 0.01 accepts lengths of about
    // 0.995 to 1.005.
    const float l0 = SqrMagnitude(m.GetAxisX());
    const float l1 = SqrMagnitude(m.GetAxisY());
    const float l2 = SqrMagnitude(m.GetAxisZ());
    const float mn = std::fmin(l0, std::fmin(l1, l2));
    const float mx = std::fmax(l0, std::fmax(l1, l2));

    if (1.0f - tolerance <= mn && mx <= 1.0f + tolerance)
        return kNoScaleTransform;
    // A collapsed axis has to leave before the division below.
    if (mn == 0.0f)
        return kNonUniformScaleTransform;
    // Ratio of the longest to the shortest axis: lengths 2, 2, 3 give 1.5. The compare is strict,
    // so equal lengths need a tolerance above 0 to count as uniform.
    if (std::sqrt(mx) / std::sqrt(mn) < 1.0f + tolerance)
        return kUniformScaleTransform;
    return kNonUniformScaleTransform;
}

namespace
{
    // Copies bytes instead of casting the pointer, because a byte stride may put the vector at an
    // address not aligned for float.
    inline Vector3f LoadVector3(const void* base, size_t stride, size_t index)
    {
        Vector3f v;
        std::memcpy(&v, static_cast<const unsigned char*>(base) + stride * index, sizeof(v));
        return v;
    }

    inline void StoreVector3(void* base, size_t stride, size_t index, const Vector3f& v)
    {
        std::memcpy(static_cast<unsigned char*>(base) + stride * index, &v, sizeof(v));
    }
}

void TransformDirections3x3(const Matrix4x4f& m, const void* in, size_t inStride, void* out, size_t outStride, size_t count)
{
    // A vector is loaded in full before its result is stored, so out may be the same array as in
    // when the strides match.
    for (size_t i = 0; i < count; ++i)
        StoreVector3(out, outStride, i, m.MultiplyVector3(LoadVector3(in, inStride, i)));
}

void TransformPoints3x4(const Matrix4x4f& m, const void* in, size_t inStride, void* out, size_t outStride, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        StoreVector3(out, outStride, i, m.MultiplyPoint3(LoadVector3(in, inStride, i)));
}

const char* GetMatrix4x4ElementName(int row, int column)
{
    static const char* const kNames[4][4] = {
        { "e00", "e01", "e02", "e03" },
        { "e10", "e11", "e12", "e13" },
        { "e20", "e21", "e22", "e23" },
        { "e30", "e31", "e32", "e33" },
    };
    if (row < 0 || row > 3 || column < 0 || column > 3)
        return "";
    return kNames[row][column];
}
