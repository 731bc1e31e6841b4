#include "Runtime/Math/Matrix3x3Svd.h"

#include <cmath>

// The singular value decomposition of McAdams and others: a Jacobi eigen-analysis of A^T A with
// approximate Givens rotations accumulated in a quaternion gives V; the columns of A V are sorted
// by length and a Givens QR decomposition gives U and the singular values.
namespace
{
    const float kGamma = 5.8284273f;       // 3 + 2 sqrt(2)
    const float kCosPiOver8 = 0.9238795f;
    const float kSinPiOver8 = 0.38268343f;
    const float kQrEpsilon = 1e-15f;
    const float kSingularEpsilon = 1e-6f;
    const int kJacobiSweeps = 5;

    struct Mat3
    {
        float m[3][3]; // [row][column]
    };

    inline float ReciprocalSqrt(float v)
    {
        return 1.0f / std::sqrt(v);
    }

    // Reciprocal through an estimate refined by two Newton steps.
    inline float Reciprocal(float v)
    {
        float estimate = 1.0f / v;
        estimate = estimate * (2.0f - v * estimate);
        estimate = estimate * (2.0f - v * estimate);
        return estimate;
    }

    // Half-angle cosine and sine of the rotation that zeroes s_pq of the symmetric 2x2 block.
    inline void ApproximateGivensQuaternion(float spp, float spq, float sqq, float& ch, float& sh)
    {
        ch = 2.0f * (spp - sqq);
        sh = spq;
        if (kGamma * sh * sh < ch * ch)
        {
            const float w = ReciprocalSqrt(ch * ch + sh * sh);
            ch *= w;
            sh *= w;
        }
        else
        {
            ch = kCosPiOver8;
            sh = kSinPiOver8;
        }
    }

    // One Jacobi conjugation of the symmetric matrix S (lower triangle) on the pair (p, q) = (0, 1)
    // of its current arrangement; the matrix is then cycled so the next call treats the next pair.
    // x, y, z name the quaternion components the rotation acts on.
    inline void JacobiConjugation(int x, int y, int z,
                                  float& s11, float& s21, float& s22, float& s31, float& s32, float& s33,
                                  float* qV)
    {
        float ch, sh;
        ApproximateGivensQuaternion(s11, s21, s22, ch, sh);

        const float scale = ch * ch + sh * sh;
        const float a = (ch * ch - sh * sh) / scale;
        const float b = (2.0f * sh * ch) / scale;

        const float t11 = s11, t21 = s21, t22 = s22, t31 = s31, t32 = s32, t33 = s33;
        s11 = a * (a * t11 + b * t21) + b * (a * t21 + b * t22);
        s21 = a * (-b * t11 + a * t21) + b * (-b * t21 + a * t22);
        s22 = -b * (-b * t11 + a * t21) + a * (-b * t21 + a * t22);
        s31 = a * t31 + b * t32;
        s32 = -b * t31 + a * t32;
        s33 = t33;

        // qV = qV * (sh on axis z, ch)
        float tmp[3] = { qV[0] * sh, qV[1] * sh, qV[2] * sh };
        sh *= qV[3];
        qV[0] *= ch;
        qV[1] *= ch;
        qV[2] *= ch;
        qV[3] *= ch;
        qV[z] += sh;
        qV[3] -= tmp[z];
        qV[x] += tmp[y];
        qV[y] -= tmp[x];

        // Cycle the matrix for the next pair.
        const float n11 = s22, n21 = s32, n22 = s33, n31 = s21, n32 = s31, n33 = s11;
        s11 = n11; s21 = n21; s22 = n22; s31 = n31; s32 = n32; s33 = n33;
    }

    inline Mat3 QuaternionToMat3(const float* q)
    {
        const float x = q[0], y = q[1], z = q[2], w = q[3];
        const float xx = x * x, yy = y * y, zz = z * z;
        const float xy = x * y, xz = x * z, yz = y * z;
        const float wx = w * x, wy = w * y, wz = w * z;
        Mat3 r;
        r.m[0][0] = 1.0f - 2.0f * (yy + zz); r.m[0][1] = 2.0f * (xy - wz);        r.m[0][2] = 2.0f * (xz + wy);
        r.m[1][0] = 2.0f * (xy + wz);        r.m[1][1] = 1.0f - 2.0f * (xx + zz); r.m[1][2] = 2.0f * (yz - wx);
        r.m[2][0] = 2.0f * (xz - wy);        r.m[2][1] = 2.0f * (yz + wx);        r.m[2][2] = 1.0f - 2.0f * (xx + yy);
        return r;
    }

    inline Mat3 Multiply(const Mat3& a, const Mat3& b)
    {
        Mat3 r;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
        return r;
    }

    inline float ColumnLengthSquared(const Mat3& a, int c)
    {
        return a.m[0][c] * a.m[0][c] + a.m[1][c] * a.m[1][c] + a.m[2][c] * a.m[2][c];
    }

    // Exchanges columns i and j, negating the one moved into j: a quarter turn, so a rotation
    // stays a rotation.
    inline void NegatedSwapColumns(Mat3& a, int i, int j)
    {
        for (int r = 0; r < 3; ++r)
        {
            const float t = -a.m[r][i];
            a.m[r][i] = a.m[r][j];
            a.m[r][j] = t;
        }
    }

    // The Givens rotation (cosine a, sine b) that zeroes a2 against a1.
    inline void QrGivens(float a1, float a2, float& c, float& s)
    {
        const float rho = std::sqrt(a1 * a1 + a2 * a2);
        float sh = rho > kQrEpsilon ? a2 : 0.0f;
        float ch = std::fabs(a1) + std::fmax(rho, kQrEpsilon);
        if (a1 < 0.0f)
        {
            const float t = sh;
            sh = ch;
            ch = t;
        }
        const float w = ReciprocalSqrt(ch * ch + sh * sh);
        ch *= w;
        sh *= w;
        // The half-angle pair to the full-angle rotation.
        c = 1.0f - 2.0f * sh * sh;
        s = 2.0f * ch * sh;
    }

    // A rotation in the plane of rows p and q: rows p and q of G^T B.
    inline void ApplyGivensTransposed(Mat3& b, int p, int q, float c, float s)
    {
        for (int col = 0; col < 3; ++col)
        {
            const float bp = b.m[p][col];
            const float bq = b.m[q][col];
            b.m[p][col] = c * bp + s * bq;
            b.m[q][col] = -s * bp + c * bq;
        }
    }

    // U = U * G, with G's columns p and q the rotation.
    inline void AccumulateGivens(Mat3& u, int p, int q, float c, float s)
    {
        for (int row = 0; row < 3; ++row)
        {
            const float up = u.m[row][p];
            const float uq = u.m[row][q];
            u.m[row][p] = c * up + s * uq;
            u.m[row][q] = -s * up + c * uq;
        }
    }
}

Matrix3x3Columns InvertMatrix3x3Svd(const Matrix3x3Columns& input)
{
    Mat3 a;
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            a.m[r][c] = input.columns[c][r];

    // 1. S = A^T A (symmetric; the lower triangle is kept).
    float s[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            s[i][j] = a.m[0][i] * a.m[0][j] + a.m[1][i] * a.m[1][j] + a.m[2][i] * a.m[2][j];
    float s11 = s[0][0], s21 = s[1][0], s22 = s[1][1], s31 = s[2][0], s32 = s[2][1], s33 = s[2][2];

    // 2. Jacobi sweeps over the pairs (0, 1), (1, 2), (2, 0), accumulated into V's quaternion.
    float qV[4] = { 0.0f, 0.0f, 0.0f, 1.0f };
    for (int sweep = 0; sweep < kJacobiSweeps; ++sweep)
    {
        JacobiConjugation(0, 1, 2, s11, s21, s22, s31, s32, s33, qV);
        JacobiConjugation(1, 2, 0, s11, s21, s22, s31, s32, s33, qV);
        JacobiConjugation(2, 0, 1, s11, s21, s22, s31, s32, s33, qV);
    }
    Mat3 v = QuaternionToMat3(qV);

    // 3. B = A V with its columns ordered by decreasing length; the same swaps turn V.
    Mat3 b = Multiply(a, v);
    float rho[3] = { ColumnLengthSquared(b, 0), ColumnLengthSquared(b, 1), ColumnLengthSquared(b, 2) };
    const int pairs[3][2] = { { 0, 1 }, { 0, 2 }, { 1, 2 } };
    for (const auto& pair : pairs)
    {
        const int i = pair[0], j = pair[1];
        if (rho[i] < rho[j])
        {
            NegatedSwapColumns(b, i, j);
            NegatedSwapColumns(v, i, j);
            const float t = rho[i];
            rho[i] = rho[j];
            rho[j] = t;
        }
    }

    // QR decomposition B = U R by Givens rotations on rows (0, 1), (0, 2), (1, 2).
    Mat3 u = { { { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 } } };
    float c, sn;
    QrGivens(b.m[0][0], b.m[1][0], c, sn);
    ApplyGivensTransposed(b, 0, 1, c, sn);
    AccumulateGivens(u, 0, 1, c, sn);
    QrGivens(b.m[0][0], b.m[2][0], c, sn);
    ApplyGivensTransposed(b, 0, 2, c, sn);
    AccumulateGivens(u, 0, 2, c, sn);
    QrGivens(b.m[1][1], b.m[2][1], c, sn);
    ApplyGivensTransposed(b, 1, 2, c, sn);
    AccumulateGivens(u, 1, 2, c, sn);

    // 4. Reciprocal singular values, 0 for the vanishing ones.
    float sigmaInverse[3];
    for (int i = 0; i < 3; ++i)
    {
        const float sigma = b.m[i][i];
        sigmaInverse[i] = std::fabs(sigma) < kSingularEpsilon ? 0.0f : Reciprocal(sigma);
    }

    // 5. V * Sigma+ * U^T
    Matrix3x3Columns result;
    for (int col = 0; col < 3; ++col)
    {
        for (int row = 0; row < 3; ++row)
        {
            float sum = 0.0f;
            for (int k = 0; k < 3; ++k)
                sum += v.m[row][k] * sigmaInverse[k] * u.m[col][k];
            result.columns[col][row] = sum;
        }
        result.columns[col][3] = 0.0f;
    }
    return result;
}
