/*
 * Converts rotations between quaternions, matrices and Euler angles, and interpolates between
 * quaternions. Euler decoding comes in two forms: one looks up standard-library functions in a
 * table by rotation order, the other uses refined reciprocals and a polynomial arctangent. Both
 * fold two angles into one when the middle axis nears a quarter turn. Look and from-to rotations
 * are first built as 3x3 matrices and then share one matrix-to-quaternion conversion, which
 * normalises its result. The functions keep no state between calls, and the decoding formulas
 * expect unit quaternions.
 */
#include "Runtime/Math/Quaternion.h"

#include <cmath>

#include "Runtime/Math/MathUtility.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"

// Builds one quaternion per axis from half its angle and multiplies them so that the rightmost
// factor acts first. A 90 degree turn about x alone has hx = 45 degrees and gives (0.7071, 0, 0,
// 0.7071) in each valid order, because the other two factors are the identity. An order outside
// the enum yields the identity.
Quaternionf EulerToQuaternion(const Vector3f& euler, int order)
{
    const float hx = euler.x * 0.5f, hy = euler.y * 0.5f, hz = euler.z * 0.5f;
    const Quaternionf qx(std::sin(hx), 0.0f, 0.0f, std::cos(hx));
    const Quaternionf qy(0.0f, std::sin(hy), 0.0f, std::cos(hy));
    const Quaternionf qz(0.0f, 0.0f, std::sin(hz), std::cos(hz));

    switch (order)
    {
        case kOrderXYZ: return qz * qy * qx;
        case kOrderXZY: return qy * qz * qx;
        case kOrderYZX: return qx * qz * qy;
        case kOrderYXZ: return qz * qx * qy;
        case kOrderZXY: return qy * qx * qz;
        case kOrderZYX: return qx * qy * qz;
        default: return Quaternionf::identity;
    }
}

namespace
{
    // The functions one Euler angle is computed with.
    typedef float (*EulerAngleFunction)(float a, float b);

    float Atan2Function(float y, float x) { return std::atan2(y, x); }
    float ZeroFunction(float, float) { return 0.0f; }
    // Rounding can push the doubled products slightly past 1, where asin returns NaN, hence the
    // clamp. The sign comes from the caller's first argument, 1 or -1.
    float SignedAsin(float sign, float value) { return sign * std::asin(Clamp(value, -1.0f, 1.0f)); }

    // One table row: the function that turns each axis's argument pair into an angle, and the two
    // axes that change roles near gimbal lock. Rows are indexed by the order value, so they must
    // keep the sequence of the RotationOrder enum. SignedAsin sits on the axis applied second.
    struct EulerConversionRow
    {
        EulerAngleFunction angle[3];
        int lockedZeroAxis;  // the atan2 angle set to 0 in gimbal lock
        int lockedAtanAxis;  // the atan2 angle that takes the whole rotation in gimbal lock
    };

    // Per rotation order: the functions of the x, y and z angles.
    const EulerConversionRow kEulerConversion[kRotationOrderCount] = {
        { { Atan2Function, SignedAsin, Atan2Function }, 0, 2 },
        { { Atan2Function, Atan2Function, SignedAsin }, 0, 1 },
        { { Atan2Function, Atan2Function, SignedAsin }, 1, 0 },
        { { SignedAsin, Atan2Function, Atan2Function }, 1, 2 },
        { { SignedAsin, Atan2Function, Atan2Function }, 2, 1 },
        { { Atan2Function, SignedAsin, Atan2Function }, 2, 0 },
    };

    // Compared with half the sine of the middle angle, so lock begins at a sine of 0.999998, about
    // 0.002 radians short of a quarter turn.
    const float kGimbalLockThreshold = 0.499999f;
}

// Fills the argument pairs for the order, then calls the row's three functions on them. The
// differences of squares equal rotation matrix entries only for a unit quaternion. An invalid
// order returns zero angles before the table is indexed.
Vector3f QuaternionToEuler(const Quaternionf& q, int order)
{
    if (order < 0 || order >= kRotationOrderCount)
        return Vector3f::zero;

    const float x = q.x, y = q.y, z = q.z, w = q.w;
    const float xx = x * x, yy = y * y, zz = z * z, ww = w * w;
    const float xy = x * y, xz = x * z, xw = x * w, yz = y * z, yw = y * w, zw = z * w;

    // Arguments (a, b) of each angle's function, the lock term A, the second term B and the
    // arguments (N, D) of the angle that absorbs the rotation in gimbal lock.
    float args[3][2];
    float lock = 0.0f, second = 0.0f, lockedN = 0.0f, lockedD = 0.0f;
    switch (order)
    {
        case kOrderXYZ:
            // A turn of 30 degrees about y has y = sin 15 and w = cos 15, so lock is -0.25; the
            // asin of -0.5, negated, gives 30 degrees back.
            lock = xz - yw;
            args[0][0] = 2.0f * (yz + xw); args[0][1] = ww - xx - yy + zz;
            args[1][0] = -1.0f;            args[1][1] = 2.0f * lock;
            args[2][0] = 2.0f * (xy + zw); args[2][1] = ww + xx - yy - zz;
            second = yz + xw;
            lockedN = lock * (xw - yz) + second * (xz + yw);
            lockedD = second * (xw - yz) - lock * (xz + yw);
            break;
        case kOrderXZY:
            lock = xy + zw;
            args[0][0] = 2.0f * (xw - yz); args[0][1] = ww - xx + yy - zz;
            args[1][0] = 2.0f * (yw - xz); args[1][1] = ww + xx - yy - zz;
            args[2][0] = 1.0f;             args[2][1] = 2.0f * lock;
            second = xw - yz;
            lockedN = lock * (yz + xw) + second * (xy - zw);
            lockedD = second * (yz + xw) - lock * (xy - zw);
            break;
        case kOrderYZX:
            lock = xy - zw;
            args[0][0] = 2.0f * (yz + xw); args[0][1] = ww - xx + yy - zz;
            args[1][0] = 2.0f * (xz + yw); args[1][1] = ww + xx - yy - zz;
            args[2][0] = -1.0f;            args[2][1] = 2.0f * lock;
            second = xz + yw;
            lockedN = lock * (yw - xz) + second * (xy + zw);
            lockedD = second * (yw - xz) - lock * (xy + zw);
            break;
        case kOrderYXZ:
            lock = yz + xw;
            args[0][0] = 1.0f;             args[0][1] = 2.0f * lock;
            args[1][0] = 2.0f * (yw - xz); args[1][1] = ww - xx - yy + zz;
            args[2][0] = 2.0f * (zw - xy); args[2][1] = ww - xx + yy - zz;
            second = yw - xz;
            lockedN = lock * (xz + yw) + second * (yz - xw);
            lockedD = second * (xz + yw) - lock * (yz - xw);
            break;
        case kOrderZXY:
            lock = yz - xw;
            args[0][0] = -1.0f;            args[0][1] = 2.0f * lock;
            args[1][0] = 2.0f * (xz + yw); args[1][1] = ww - xx - yy + zz;
            args[2][0] = 2.0f * (xy + zw); args[2][1] = ww - xx + yy - zz;
            second = xy + zw;
            // Here xw - yz is -lock. With x = 90, y = 30 and z = 50 degrees, lock is -0.5 and
            // second is 0, so the pair yields y = 30 - 50 = -20 degrees while z becomes 0.
            lockedN = second * (yz + xw) + (xw - yz) * (xy - zw);
            lockedD = (xw - yz) * (yz + xw) - second * (xy - zw);
            break;
        default: // kOrderZYX
            lock = xz + yw;
            args[0][0] = 2.0f * (xw - yz); args[0][1] = ww - xx - yy + zz;
            args[1][0] = 1.0f;             args[1][1] = 2.0f * lock;
            args[2][0] = 2.0f * (zw - xy); args[2][1] = ww + xx - yy - zz;
            second = zw - xy;
            lockedN = lock * (xy + zw) + second * (xz - yw);
            lockedD = second * (xy + zw) - lock * (xz - yw);
            break;
    }

    const EulerConversionRow& row = kEulerConversion[order];
    EulerAngleFunction functions[3] = { row.angle[0], row.angle[1], row.angle[2] };
    // Both atan2 pairs shrink with the cosine of the middle angle and lose their meaning near
    // lock, so one angle is zeroed and the other takes the combined turn. The asin axis keeps its
    // function and arguments.
    if (std::fabs(lock) >= kGimbalLockThreshold)
    {
        functions[row.lockedZeroAxis] = ZeroFunction;
        args[row.lockedAtanAxis][0] = lockedN;
        args[row.lockedAtanAxis][1] = lockedD;
    }

    return Vector3f(functions[0](args[0][0], args[0][1]),
                    functions[1](args[1][0], args[1][1]),
                    functions[2](args[2][0], args[2][1]));
}

namespace
{
    // Four-lane arithmetic of the vectorised conversion: reciprocals and square-root reciprocals
    // from an estimate refined by two Newton steps, polynomial arctangent.
    struct Lanes
    {
        float v[4];
    };

    inline float ReciprocalRefined(float d)
    {
        // Refining an infinite or zero estimate would multiply zero by infinity and give NaN, so
        // those inputs leave early.
        float estimate = 1.0f / d;
        if (d == 0.0f || std::isinf(d))
            return estimate; // an exact zero keeps the estimate (infinity), an infinity its zero
        estimate = estimate * (2.0f - d * estimate);
        estimate = estimate * (2.0f - d * estimate);
        return estimate;
    }

    // Expects s >= 0; a negative value gives NaN. The early return for zero avoids the product of
    // zero and infinity in the refinement.
    inline float ReciprocalSqrtRefined(float s)
    {
        float estimate = 1.0f / std::sqrt(s);
        if (s == 0.0f)
            return estimate;
        estimate = estimate * (1.5f - 0.5f * s * estimate * estimate);
        estimate = estimate * (1.5f - 0.5f * s * estimate * estimate);
        return estimate;
    }

    // atan(v) for v >= 0.
    inline float AtanPositive(float v)
    {
        // The polynomial is used on 0..1 only; larger inputs go through atan(v) = pi/2 -
        // atan(1/v). For v = 2, t is 0.5 and the result 1.5708 - 0.4636 = 1.1071. Infinity gives t
        // = 0 and so pi/2.
        const bool large = v > 1.0f;
        const float t = large ? ReciprocalRefined(v) : v;
        const float u = t * t;
        // At t = 1 the coefficients sum to about 0.785398, which is pi/4, so the two branches meet
        // without a visible step.
        const float p = 0.99999946f + u * (-0.3332646f + u * (0.19881524f + u * (-0.13487266f +
                        u * (0.08387136f + u * (-0.037013143f + u * 0.007862508f)))));
        const float a = t * p;
        return large ? kPI * 0.5f - a : a;
    }

    inline float AtanApprox(float v)
    {
        const float a = AtanPositive(std::fabs(v));
        return v < 0.0f ? -a : a;
    }

    // A zero d with a non-zero n makes the ratio infinite and the angle a quarter turn. For n = 1,
    // d = -1 the ratio is 1 and the result pi - pi/4 = 3pi/4.
    inline float Atan2Approx(float n, float d)
    {
        // atan(|n/d|), mirrored for d < 0, with the sign of n. 0/0 counts as 0.
        const float ratio = n == 0.0f ? 0.0f : std::fabs(n * ReciprocalRefined(d));
        float a = AtanPositive(ratio);
        if (d < 0.0f)
            a = kPI - a;
        return std::signbit(n) ? -a : a;
    }

    // Uses asin(s) = atan(s / sqrt(1 - s * s)). For s = 0.5, c is 0.75 and the ratio 0.57735,
    // giving 0.5236, or 30 degrees. Inputs at or beyond 1 in size clamp, make c zero and return
    // half pi with their sign.
    inline float AsinApprox(float s)
    {
        s = Clamp(s, -1.0f, 1.0f);
        const float c = 1.0f - s * s;
        if (c == 0.0f)
            return s < 0.0f ? -kPI * 0.5f : kPI * 0.5f;
        return AtanApprox(s * ReciprocalSqrtRefined(c));
    }

    inline float Square(float v) { return v * v; }
}

// Evaluates the two arctangents at once inside the switch, then overwrites them if the middle
// angle turns out to be locked. Its approximations mean results can differ slightly from
// QuaternionToEuler even away from lock.
Vector4f QuaternionToEulerSimd(const Quaternionf& q, int order)
{
    if (order < 0 || order >= kRotationOrderCount)
        return Vector4f::zero;

    const float x = q.x, y = q.y, z = q.z, w = q.w;
    const float xx = x * x, yy = y * y, zz = z * z, ww = w * w;
    const float xy = x * y, xz = x * z, xw = x * w, yz = y * z, yw = y * w, zw = z * w;
    // Doubled products of the gimbal-lock formulas.
    const float xy2 = 2.0f * xy, xz2 = 2.0f * xz, xw2 = 2.0f * xw, yz2 = 2.0f * yz, yw2 = 2.0f * yw, zw2 = 2.0f * zw;

    float angles[3];
    float lock;
    // The asin axis is the one applied second; firstAxis and lastAxis are those applied first and
    // last, so the three indices together cover each slot of angles.
    int asinAxis, firstAxis, lastAxis;
    float lockedN, lockedD;
    float asinSign;
    switch (order)
    {
        case kOrderXYZ:
            lock = xz - yw; asinSign = -1.0f; asinAxis = 1; firstAxis = 0; lastAxis = 2;
            angles[0] = Atan2Approx(2.0f * (yz + xw), ww - xx - yy + zz);
            angles[2] = Atan2Approx(2.0f * (xy + zw), ww + xx - yy - zz);
            lockedN = 2.0f * (xz2 * zw2 + yw2 * xy2);
            lockedD = Square(yw2) + Square(zw2) - Square(xz2) - Square(xy2);
            break;
        case kOrderXZY:
            lock = xy + zw; asinSign = 1.0f; asinAxis = 2; firstAxis = 0; lastAxis = 1;
            angles[0] = Atan2Approx(2.0f * (xw - yz), ww - xx + yy - zz);
            angles[1] = Atan2Approx(2.0f * (yw - xz), ww + xx - yy - zz);
            lockedN = 2.0f * (xy2 * yw2 + zw2 * xz2);
            lockedD = Square(zw2) + Square(yw2) - Square(xy2) - Square(xz2);
            break;
        case kOrderYZX:
            lock = xy - zw; asinSign = -1.0f; asinAxis = 2; firstAxis = 1; lastAxis = 0;
            angles[0] = Atan2Approx(2.0f * (yz + xw), ww - xx + yy - zz);
            angles[1] = Atan2Approx(2.0f * (xz + yw), ww + xx - yy - zz);
            lockedN = 2.0f * (xy2 * xw2 + zw2 * yz2);
            lockedD = Square(zw2) + Square(xw2) - Square(xy2) - Square(yz2);
            break;
        case kOrderYXZ:
            lock = yz + xw; asinSign = 1.0f; asinAxis = 0; firstAxis = 1; lastAxis = 2;
            angles[1] = Atan2Approx(2.0f * (yw - xz), ww - xx - yy + zz);
            angles[2] = Atan2Approx(2.0f * (zw - xy), ww - xx + yy - zz);
            lockedN = 2.0f * (xw2 * xy2 + yz2 * zw2);
            lockedD = Square(zw2) + Square(xw2) - Square(xy2) - Square(yz2);
            break;
        case kOrderZXY:
            lock = yz - xw; asinSign = -1.0f; asinAxis = 0; firstAxis = 2; lastAxis = 1;
            angles[1] = Atan2Approx(2.0f * (xz + yw), ww - xx - yy + zz);
            angles[2] = Atan2Approx(2.0f * (xy + zw), ww - xx + yy - zz);
            // With x = 90, y = 30 and z = 50 degrees these give z = 50 - 30 = 20 degrees with y
            // set to 0, the same rotation that QuaternionToEuler reports as y = -20.
            lockedN = 2.0f * (xw2 * xz2 + yz2 * yw2);
            lockedD = Square(yw2) + Square(xw2) - Square(xz2) - Square(yz2);
            break;
        default: // kOrderZYX
            lock = xz + yw; asinSign = 1.0f; asinAxis = 1; firstAxis = 2; lastAxis = 0;
            angles[0] = Atan2Approx(2.0f * (xw - yz), ww - xx - yy + zz);
            angles[2] = Atan2Approx(2.0f * (zw - xy), ww + xx - yy - zz);
            lockedN = 2.0f * (xz2 * xw2 + yw2 * yz2);
            lockedD = Square(yw2) + Square(xw2) - Square(xz2) - Square(yz2);
            break;
    }

    const float lock2 = 2.0f * lock;
    angles[asinAxis] = asinSign * AsinApprox(lock2);
    // Squaring covers both signs of the sine, and the limit matches a sine of about 0.999998. The
    // negated comparison also sends NaN into this branch.
    if (!(lock2 * lock2 < 0.99999595f))
    {
        angles[lastAxis] = 0.0f;
        angles[firstAxis] = Atan2Approx(lockedN, lockedD);
    }
    return Vector4f(angles[0], angles[1], angles[2], 0.0f);
}

// Recovers one component from the diagonal and the other three from sums or differences of
// mirrored entries. The formulas hold for a pure rotation; scale in m is not removed beforehand
// and distorts the result.
void MatrixToQuaternion(const Matrix3x3f& m, Quaternionf& q)
{
    const float trace = m.Get(0, 0) + m.Get(1, 1) + m.Get(2, 2);
    if (trace > 0.0f)
    {
        // For a rotation, trace + 1 is 4 * w * w, so s is 2w and the later 0.5 / s is 1 / (4w). A
        // 90 degree turn about z has trace 1: s = 1.4142, w = 0.7071, and z = (1 + 1) * 0.35355 =
        // 0.7071.
        float s = std::sqrt(trace + 1.0f);
        q.w = s * 0.5f;
        s = 0.5f / s;
        q.x = (m.Get(2, 1) - m.Get(1, 2)) * s;
        q.y = (m.Get(0, 2) - m.Get(2, 0)) * s;
        q.z = (m.Get(1, 0) - m.Get(0, 1)) * s;
    }
    else
    {
        static const int kNext[3] = { 1, 2, 0 };
        // With w small, dividing by it would magnify rounding errors, so the largest diagonal
        // entry picks the largest of x, y and z as divisor. For a rotation, s below is then at
        // least 1.
        int i = m.Get(1, 1) > m.Get(0, 0) ? 1 : 0;
        if (m.Get(2, 2) > m.Get(i, i))
            i = 2;
        // The cyclic order i, j, k keeps the sign of the difference that gives w right for each
        // choice of i.
        const int j = kNext[i];
        const int k = kNext[j];

        // A half turn about x has the diagonal 1, -1, -1: i is 0, s is sqrt(4) = 2, and the result
        // is x = 1 with w = 0.
        float s = std::sqrt(m.Get(i, i) - m.Get(j, j) - m.Get(k, k) + 1.0f);
        q[i] = s * 0.5f;
        s = 0.5f / s;
        q.w = (m.Get(k, j) - m.Get(j, k)) * s;
        q[j] = (m.Get(j, i) + m.Get(i, j)) * s;
        q[k] = (m.Get(k, i) + m.Get(i, k)) * s;
    }
    q = Normalize(q);
}

void Matrix4x4ToQuaternion(const Matrix4x4f& m, Quaternionf& q)
{
    MatrixToQuaternion(Matrix3x3f(m), q);
}

// Expects unit quaternions; the spherical branch does not renormalise its result.
Quaternionf Slerp(const Quaternionf& a, const Quaternionf& inB, float t)
{
    Quaternionf b = inB;
    float d = Dot(a, b);
    // q and -q are the same rotation, so flipping b makes the blend take the shorter arc and
    // leaves d in the range from 0 up.
    if (d < 0.0f)
    {
        b = -b;
        d = -d;
    }

    // Below 0.95 the angle is between about 18 and 90 degrees, so sinA stays above 0.31 and the
    // division is well conditioned. Closer inputs, including a dot product rounded above 1 that
    // acos would reject, use a normalised linear blend instead.
    if (d < 0.95f)
    {
        const float angle = std::acos(d);
        const float sinA = std::sin(angle);
        const float sinAT = std::sin(angle * t);
        const float sinAOneMinusT = std::sin(angle * (1.0f - t));
        return (a * sinAOneMinusT + b * sinAT) / sinA;
    }
    return Normalize(a + (b - a) * t);
}

bool LookRotationToQuaternion(const Vector3f& forward, const Vector3f& up, Quaternionf* q)
{
    Matrix3x3f m;
    // q is written only after the matrix has been built, which keeps the caller's value intact on
    // failure.
    if (!LookRotationToMatrix(forward, up, &m))
        return false;
    MatrixToQuaternion(m, *q);
    return true;
}

// The length test comes before the divisions, so zero vectors never produce NaN components.
Quaternionf FromToRotation(const Vector3f& from, const Vector3f& to)
{
    const float fromLength = Magnitude(from);
    const float toLength = Magnitude(to);
    if (fromLength < 1e-5f || toLength < 1e-5f)
        return Quaternionf::identity;
    return FromToRotationNormalized(from / fromLength, to / toLength);
}

// Expects both vectors at unit length and does not check them; FromToRotation does the scaling for
// arbitrary input.
Quaternionf FromToRotationNormalized(const Vector3f& from, const Vector3f& to)
{
    Matrix3x3f m;
    m.SetFromToRotation(from, to);
    Quaternionf q;
    MatrixToQuaternion(m, q);
    return q;
}
