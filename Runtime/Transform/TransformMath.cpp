/*
 * Turns the local poses of a hierarchy into world-space values and back. Forward queries start at
 * the node and follow parentIndices until -1, applying one level per step: scale, then rotate,
 * then translate. Converting a point, direction, rotation or scale into a node's space needs the
 * opposite order, so those functions collect the path first and replay it from the root.
 * KeepWorldPoseAfterReparent builds on that replay to rewrite a node's local entry, while the
 * batch pass fills one matrix per node, parents first.
 */
#include "Runtime/Transform/TransformMath.h"

#include <cmath>
#include <cstring>

#include "Runtime/Utilities/dynamic_array.h"

namespace
{
    inline bool SignBit(float f) { return std::signbit(f); }

    // The path from a node up to its root, visited from the root down.
    class RootPath
    {
    public:
        // Parent links lead only upwards, so the nodes are stored from the given node to the root
        // and FromRoot reverses the index. The first 128 go into the inline array and only deeper
        // paths allocate.
        RootPath(const TransformHierarchy& h, int32_t node) : m_Count(0), m_Heap(kMemTempAlloc)
        {
            for (int32_t n = node; n != -1; n = h.parentIndices[n])
            {
                if (m_Count < kInline)
                    m_Inline[m_Count] = n;
                else
                    m_Heap.push_back(n);
                ++m_Count;
            }
        }
        uint32_t Count() const { return m_Count; }
        // i = 0 is the root, Count() - 1 the node.
        int32_t FromRoot(uint32_t i) const
        {
            // With 130 nodes on the path, i = 0 gives k = 129, which is m_Heap[1], the root; i =
            // 129 gives k = 0, the node itself. i must be below Count(), or the subtraction wraps.
            const uint32_t k = m_Count - 1 - i;
            return k < kInline ? m_Inline[k] : m_Heap[k - kInline];
        }

    private:
        enum { kInline = 128 };
        int32_t m_Inline[kInline];
        uint32_t m_Count;
        dynamic_array<int32_t> m_Heap;
    };

    // Rotation-scale part of a local pose: R's axes scaled by S.
    Matrix3x3f RotationScale(const TransformTRS& trs)
    {
        Matrix3x3f m = QuaternionToMatrix(trs.rotation);
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r)
                m.Get(r, c) *= trs.scale[c];
        // Each column c was multiplied by scale[c], which makes this R * S: a vector is scaled
        // first and rotated afterwards.
        return m;
    }

    // diag(safe inverse of S) * R^T
    Matrix3x3f InverseRotationScale(const TransformTRS& trs)
    {
        Matrix3x3f m = QuaternionToMatrix(trs.rotation);
        m.Transpose();
        // Here the rows are scaled instead of the columns, because the inverse of R * S is the
        // inverse of S applied after R's transpose. An axis with zero scale becomes a zero row.
        const Vector3f inv = SafeInverseScale(trs.scale);
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r)
                m.Get(r, c) *= inv[r];
        return m;
    }

    // The affine product a * b of two matrices whose row 3 is (0, 0, 0, 1), written out.
    inline void MultiplyAffine(const float* a, const float* b, float* out)
    {
        // Matrices are stored column by column, so a[4] is row 0 of column 1. out must not be a,
        // whose elements are still read after the first column is written; callers pass a separate
        // temporary.
        for (int c = 0; c < 3; ++c)
        {
            const float b0 = b[c * 4 + 0], b1 = b[c * 4 + 1], b2 = b[c * 4 + 2];
            out[c * 4 + 0] = a[0] * b0 + a[4] * b1 + a[8] * b2;
            out[c * 4 + 1] = a[1] * b0 + a[5] * b1 + a[9] * b2;
            out[c * 4 + 2] = a[2] * b0 + a[6] * b1 + a[10] * b2;
            out[c * 4 + 3] = 0.0f;
        }
        // The translation column has an implied 1 in row 3, which is why a's own translation is
        // added here and not in the loop above.
        const float t0 = b[12], t1 = b[13], t2 = b[14];
        out[12] = a[0] * t0 + a[4] * t1 + a[8] * t2 + a[12];
        out[13] = a[1] * t0 + a[5] * t1 + a[9] * t2 + a[13];
        out[14] = a[2] * t0 + a[6] * t1 + a[10] * t2 + a[14];
        out[15] = 1.0f;
    }

    // Four float lanes, which the compilers the engine builds with (GCC and Clang) keep in one 128-bit
    // vector register on every target; arithmetic with a float applies it to each lane.
    typedef float Float4 __attribute__((vector_size(16)));
    inline Float4 LoadFloat4(const float* p)
    {
        Float4 v;
        // memcpy puts no alignment demand on p, so matrix data need not start on a 16-byte
        // boundary.
        std::memcpy(&v, p, sizeof(v));
        return v;
    }
    inline void StoreFloat4(float* p, Float4 v) { std::memcpy(p, &v, sizeof(v)); }

    inline const TransformTRS& Node(TransformAccess a, int32_t n) { return a.hierarchy->localTransforms[n]; }
    inline int32_t Parent(TransformAccess a, int32_t n) { return a.hierarchy->parentIndices[n]; }
}

int CombineTransformTypes(int type, int ancestorType)
{
    const int scaleBits = kTransformTypeUniformScale | kTransformTypeNonUniformScale;
    // Two odd-negative levels cancel, since mirroring twice is no mirroring, while a scale bit set
    // on either level stays set. The result can hold both scale bits; ComputeTransformType settles
    // that at the end of its walk.
    return ((type | ancestorType) & scaleBits) | ((type ^ ancestorType) & kTransformTypeOddNegativeScale);
}

Quaternionf FlipRotationByScale(const Quaternionf& q, const Vector3f& s)
{
    // A component changes sign when the scales of the other two axes differ in sign. For s = (-1,
    // 1, 1), x stays and y and z are negated, so a turn about y reverses under a mirror along x.
    // Applying the same flip twice restores q, which the inverse conversions rely on. The sign bit
    // is tested, so -0.0 counts as negative here.
    const bool sx = SignBit(s.x), sy = SignBit(s.y), sz = SignBit(s.z);
    return Quaternionf(sy != sz ? -q.x : q.x, sx != sz ? -q.y : q.y, sx != sy ? -q.z : q.z, q.w);
}

Vector3f FlipDirectionByScale(const Vector3f& d, const Vector3f& s)
{
    return Vector3f(s.x < 0.0f ? -d.x : d.x, s.y < 0.0f ? -d.y : d.y, s.z < 0.0f ? -d.z : d.z);
}

Vector3f SafeInverseScale(const Vector3f& s)
{
    // For example (2, 0, -4) gives (0.5, 0, -0.25): the sign is kept and the flat axis collapses
    // to 0.
    return Vector3f(std::fabs(s.x) < 1e-9f ? 0.0f : 1.0f / s.x,
                    std::fabs(s.y) < 1e-9f ? 0.0f : 1.0f / s.y,
                    std::fabs(s.z) < 1e-9f ? 0.0f : 1.0f / s.z);
}

Quaternionf NormalizeSafe(const Quaternionf& q)
{
    const float d = SqrMagnitude(q);
    // The test is also false for NaN, so a quaternion with a NaN component yields the identity.
    if (d > 1e-30f)
        return q / std::sqrt(d);
    return Quaternionf::identity;
}

void TRSToMatrix(const TransformTRS& trs, Matrix4x4f& out)
{
    // Expects a unit quaternion, as no normalization happens here. A 90 degree turn about z, q =
    // (0, 0, 0.7071, 0.7071), with scale (2, 3, 4) gives zz = 1 and wz = 1, so m[0] = 0, m[1] = 2,
    // m[4] = -3, m[5] = 0 and m[10] = 4. The batch pass repeats these formulas inline, so a change
    // here has to be made there too.
    const Quaternionf& q = trs.rotation;
    const float x2 = q.x * 2.0f, y2 = q.y * 2.0f, z2 = q.z * 2.0f;
    const float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
    const float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
    const float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
    const Vector3f& s = trs.scale;
    float* m = out.m_Data;
    m[0] = (1.0f - (yy + zz)) * s.x;
    m[1] = (xy + wz) * s.x;
    m[2] = (xz - wy) * s.x;
    m[3] = 0.0f;
    m[4] = (xy - wz) * s.y;
    m[5] = (1.0f - (xx + zz)) * s.y;
    m[6] = (yz + wx) * s.y;
    m[7] = 0.0f;
    m[8] = (xz + wy) * s.z;
    m[9] = (yz - wx) * s.z;
    m[10] = (1.0f - (xx + yy)) * s.z;
    m[11] = 0.0f;
    m[12] = trs.position.x;
    m[13] = trs.position.y;
    m[14] = trs.position.z;
    m[15] = 1.0f;
}

void TRSToInverseMatrix(const TransformTRS& trs, Matrix4x4f& out)
{
    const Matrix3x3f inv = InverseRotationScale(trs);
    out = Matrix4x4f(inv);
    // Undoing x -> M * x + t gives inv * x + inv * (-t), so the translation is scaled and rotated
    // as well. With no rotation, position (4, 0, 0) and scale 2, it becomes (-2, 0, 0).
    const Vector3f t = inv.MultiplyVector3(-trs.position);
    out.Get(0, 3) = t.x;
    out.Get(1, 3) = t.y;
    out.Get(2, 3) = t.z;
}

Vector3f CalculateGlobalPosition(TransformAccess a)
{
    int32_t n = static_cast<int32_t>(a.index);
    // The node's own rotation and scale do not move its origin, so the walk starts from its
    // position and applies ancestors only. A local (1, 0, 0) under a parent at (5, 0, 0) with
    // scale 2 and no rotation ends at (7, 0, 0).
    Vector3f p = Node(a, n).position;
    for (n = Parent(a, n); n != -1; n = Parent(a, n))
    {
        const TransformTRS& t = Node(a, n);
        p = t.position + RotateVectorByQuat(t.rotation, Scale(t.scale, p));
    }
    return p;
}

Quaternionf CalculateGlobalRotation(TransformAccess a)
{
    int32_t n = static_cast<int32_t>(a.index);
    Quaternionf q = Node(a, n).rotation;
    for (n = Parent(a, n); n != -1; n = Parent(a, n))
    {
        const TransformTRS& t = Node(a, n);
        // The ancestor's scale signs are applied before its rotation, the same order in which
        // points pass through the level. The node's own scale has no part in its rotation.
        q = t.rotation * FlipRotationByScale(q, t.scale);
    }
    return q;
}

void CalculateGlobalPositionAndRotation(TransformAccess a, Vector3f& position, Quaternionf& rotation)
{
    int32_t n = static_cast<int32_t>(a.index);
    Vector3f p = Node(a, n).position;
    Quaternionf q = Node(a, n).rotation;
    // One walk carries both values; they are independent, as p never reads q.
    for (n = Parent(a, n); n != -1; n = Parent(a, n))
    {
        const TransformTRS& t = Node(a, n);
        p = t.position + RotateVectorByQuat(t.rotation, Scale(t.scale, p));
        q = t.rotation * FlipRotationByScale(q, t.scale);
    }
    position = p;
    rotation = q;
}

Matrix4x4f CalculateLocalToWorldMatrix(TransformAccess a)
{
    int32_t n = static_cast<int32_t>(a.index);
    Matrix4x4f m, level, tmp;
    TRSToMatrix(Node(a, n), m);
    for (n = Parent(a, n); n != -1; n = Parent(a, n))
    {
        TRSToMatrix(Node(a, n), level);
        // The walk goes upwards, so each ancestor is multiplied on the left. The product goes
        // through tmp because MultiplyAffine cannot write over its first operand while reading it.
        MultiplyAffine(level.m_Data, m.m_Data, tmp.m_Data);
        m = tmp;
    }
    return m;
}

Matrix4x4f CalculateWorldToLocalMatrix(TransformAccess a)
{
    int32_t n = static_cast<int32_t>(a.index);
    Matrix4x4f m, level, tmp;
    TRSToInverseMatrix(Node(a, n), m);
    for (n = Parent(a, n); n != -1; n = Parent(a, n))
    {
        TRSToInverseMatrix(Node(a, n), level);
        // Inverting a product reverses its order, so ancestors go on the right here, the opposite
        // of the local-to-world walk.
        MultiplyAffine(m.m_Data, level.m_Data, tmp.m_Data);
        m = tmp;
    }
    return m;
}

Matrix4x4f CalculateLocalToWorldMatrixNoScale(TransformAccess a)
{
    Vector3f p;
    Quaternionf q;
    // Only the final matrix is free of scale: the position still includes the ancestors' scales,
    // and the rotation their sign flips.
    CalculateGlobalPositionAndRotation(a, p, q);
    Matrix4x4f m;
    m.SetTR(p, q);
    return m;
}

Matrix4x4f CalculateWorldToLocalMatrixNoScale(TransformAccess a)
{
    Vector3f p;
    Quaternionf q;
    CalculateGlobalPositionAndRotation(a, p, q);
    Matrix4x4f m;
    m.SetTRInverse(p, q);
    return m;
}

Matrix3x3f CalculateGlobalRotationAndScale(TransformAccess a)
{
    int32_t n = static_cast<int32_t>(a.index);
    Matrix3x3f product = RotationScale(Node(a, n));
    Quaternionf q = Node(a, n).rotation;
    for (n = Parent(a, n); n != -1; n = Parent(a, n))
    {
        const TransformTRS& t = Node(a, n);
        // product gathers the full rotation and scale of the chain, while q follows the pure world
        // rotation by the same rule as CalculateGlobalRotation.
        product = RotationScale(t) * product;
        q = t.rotation * FlipRotationByScale(q, t.scale);
    }
    Matrix3x3f inverseRotation = QuaternionToMatrix(q);
    inverseRotation.Transpose();
    // Because product equals the world rotation times this result, KeepWorldPoseAfterReparent can
    // rebuild it by multiplying the two again.
    return inverseRotation * product;
}

Vector3f CalculateLossyScale(TransformAccess a)
{
    // Only the diagonal is read, so shear is lost. A child with scale 1, turned 90 degrees about z
    // under a parent scaled (2, 1, 1), reports (1, 2, 1), as its y axis lies along the stretched
    // direction.
    const Matrix3x3f m = CalculateGlobalRotationAndScale(a);
    return Vector3f(m.Get(0, 0), m.Get(1, 1), m.Get(2, 2));
}

int ComputeTransformType(TransformAccess a)
{
    int32_t n = static_cast<int32_t>(a.index);
    int type = a.hierarchy->transformType[n];
    for (n = Parent(a, n); n != -1; n = Parent(a, n))
        type = CombineTransformTypes(type, a.hierarchy->transformType[n]);
    // One non-uniform level makes the whole chain non-uniform, so the uniform bit gives way and at
    // most one of the two remains.
    if (type & kTransformTypeNonUniformScale)
        type &= ~kTransformTypeUniformScale;
    return type;
}

Vector3f TransformPoint(TransformAccess a, const Vector3f& point)
{
    Vector3f p = point;
    // Unlike CalculateGlobalPosition, the loop includes the node itself, so the point (0, 0, 0)
    // maps to the node's world position.
    for (int32_t n = static_cast<int32_t>(a.index); n != -1; n = Parent(a, n))
    {
        const TransformTRS& t = Node(a, n);
        p = t.position + RotateVectorByQuat(t.rotation, Scale(t.scale, p));
    }
    return p;
}

Vector3f InverseTransformPoint(TransformAccess a, const Vector3f& point)
{
    return InverseTransformPointRecursive(a, point);
}

Vector3f TransformDirection(TransformAccess a, const Vector3f& direction)
{
    int32_t n = static_cast<int32_t>(a.index);
    // The node's own scale is left out, even its signs. Ancestors contribute rotation and sign
    // flips but no magnitude, so unit rotations keep the direction's length.
    Vector3f d = RotateVectorByQuat(Node(a, n).rotation, direction);
    for (n = Parent(a, n); n != -1; n = Parent(a, n))
    {
        const TransformTRS& t = Node(a, n);
        d = RotateVectorByQuat(t.rotation, FlipDirectionByScale(d, t.scale));
    }
    return d;
}

Vector3f InverseTransformDirection(TransformAccess a, const Vector3f& direction)
{
    RootPath path(*a.hierarchy, static_cast<int32_t>(a.index));
    Vector3f d = direction;
    // Stops before the node itself: TransformDirection never applied the node's scale, so its
    // rotation is undone alone after the loop.
    for (uint32_t i = 0; i + 1 < path.Count(); ++i)
    {
        const TransformTRS& t = Node(a, path.FromRoot(i));
        d = FlipDirectionByScale(RotateVectorByQuat(Conjugate(t.rotation), d), t.scale);
    }
    return RotateVectorByQuat(Conjugate(Node(a, static_cast<int32_t>(a.index)).rotation), d);
}

Vector3f InverseTransformPointRecursive(TransformAccess a, const Vector3f& point)
{
    RootPath path(*a.hierarchy, static_cast<int32_t>(a.index));
    Vector3f p = point;
    for (uint32_t i = 0; i < path.Count(); ++i)
    {
        const TransformTRS& t = Node(a, path.FromRoot(i));
        // Undoes one level in reverse order: translation, rotation, scale. With no rotation, x = 7
        // under a root at 5 with scale 2 gives (7 - 5) / 2 = 1, which the next level then takes as
        // its input.
        p = Scale(SafeInverseScale(t.scale), RotateVectorByQuat(Conjugate(t.rotation), p - t.position));
    }
    return p;
}

Quaternionf InverseTransformRotationRecursive(TransformAccess a, const Quaternionf& rotation)
{
    RootPath path(*a.hierarchy, static_cast<int32_t>(a.index));
    Quaternionf q = rotation;
    for (uint32_t i = 0; i < path.Count(); ++i)
    {
        const TransformTRS& t = Node(a, path.FromRoot(i));
        // The flip comes after the rotation is removed, mirroring CalculateGlobalRotation. The
        // given node's own scale signs are applied too, since it stands for the parent of the
        // transform being set.
        q = FlipRotationByScale(Conjugate(t.rotation) * q, t.scale);
    }
    return q;
}

Vector3f InverseTransformScaleRecursive(TransformAccess a, const Vector3f& scale)
{
    RootPath path(*a.hierarchy, static_cast<int32_t>(a.index));
    Vector3f s = scale;
    // Works per axis and ignores rotations, so it undoes plain scale factors only: 6 under levels
    // scaled 2 and 3 becomes 1.
    for (uint32_t i = 0; i < path.Count(); ++i)
        s = Scale(SafeInverseScale(Node(a, path.FromRoot(i)).scale), s);
    return s;
}

void InverseTransformPositionAndRotationRecursive(TransformAccess a, Vector3f& position, Quaternionf& rotation)
{
    RootPath path(*a.hierarchy, static_cast<int32_t>(a.index));
    Vector3f p = position;
    Quaternionf q = rotation;
    for (uint32_t i = 0; i < path.Count(); ++i)
    {
        const TransformTRS& t = Node(a, path.FromRoot(i));
        const Quaternionf inverse = Conjugate(t.rotation);
        p = Scale(SafeInverseScale(t.scale), RotateVectorByQuat(inverse, p - t.position));
        q = FlipRotationByScale(inverse * q, t.scale);
    }
    position = p;
    rotation = q;
}

// The node must already be linked to its new parent, because the chain to undo is read from
// parentIndices here.
bool KeepWorldPoseAfterReparent(TransformAccess a, const Vector3f& worldPosition, const Quaternionf& worldRotation,
                                const Matrix3x3f& worldRotationAndScale)
{
    TransformHierarchy& h = *a.hierarchy;
    const int32_t n = static_cast<int32_t>(a.index);
    const int32_t parent = h.parentIndices[n];
    TransformTRS& trs = h.localTransforms[n];

    Vector3f position = worldPosition;
    Quaternionf rotation = worldRotation;
    // The conversion goes into the parent's space, not the node's, since local values are relative
    // to the parent. A root keeps the world values as its local ones.
    if (parent != -1)
        InverseTransformPositionAndRotationRecursive(TransformAccess{ &h, static_cast<uint32_t>(parent) }, position, rotation);
    // Products over a deep chain drift from unit length, and the matrices built from the stored
    // rotation expect a unit quaternion.
    rotation = NormalizeSafe(rotation);

    const bool positionChanged = trs.position != position;
    const bool rotationChanged = trs.rotation != rotation;
    trs.position = position;
    trs.rotation = rotation;
    // The position mask is passed even when only the rotation changed, because turning a node
    // moves its descendants. The rotation mask is added only for a real rotation change.
    if (positionChanged || rotationChanged)
        MarkNodeAndSubtree(h, a.index, h.selfChangeMask, h.positionChangeMask | (rotationChanged ? h.rotationChangeMask : 0));

    // The old world rotation-scale, taken back through the new ancestors' inverse rotation-scales.
    Matrix3x3f m = QuaternionToMatrix(worldRotation) * worldRotationAndScale;
    if (parent != -1)
    {
        // Grows to the right while climbing, giving inverse(parent) * inverse(grandparent) and so
        // on, which is the inverse of the ancestors' combined rotation and scale.
        Matrix3x3f inverseChain = Matrix3x3f::identity;
        for (int32_t p = parent; p != -1; p = h.parentIndices[p])
            inverseChain = inverseChain * InverseRotationScale(h.localTransforms[p]);
        m = inverseChain * m;
    }
    // Uses the rotation stored above, so what is left after removing it is the local scale, plus
    // any shear.
    Matrix3x3f localRotationT = QuaternionToMatrix(trs.rotation);
    localRotationT.Transpose();
    const Matrix3x3f local = localRotationT * m;
    // With no rotations, a world scale of 1 under a parent scaled 2 gives 0.5. Under a parent axis
    // scaled 0 the safe inverse makes this component 0, so the old world size on that axis cannot
    // be kept.
    const Vector3f scale(local.Get(0, 0), local.Get(1, 1), local.Get(2, 2));

    bool scaleChanged = false;
    if (scale.x != trs.scale.x || scale.y != trs.scale.y || scale.z != trs.scale.z)
    {
        trs.scale = scale;
        // The node's type classifies its scale, and ComputeTransformType reads the stored type, so
        // it has to be refreshed whenever the scale is written.
        UpdateTransformType(h, a.index);
        MarkNodeAndSubtree(h, a.index, h.selfChangeMask,
                           h.positionChangeMask | h.rotationChangeMask | h.scaleChangeMask);
        scaleChanged = true;
    }
    return positionChanged || rotationChanged || scaleChanged;
}

namespace
{
// The pass below, compiled once per instruction set it is built for.
[[gnu::always_inline]] inline void CalculateLocalToWorldMatricesPass(const TransformHierarchy& h, Matrix4x4f* out)
{
    // The capacity is tested first, so the arrays are not read for a hierarchy without slots.
    if (h.capacity == 0 || h.deepChildCount[0] == 0)
        return;
    TRSToMatrix(h.localTransforms[0], out[0]);
    // The count includes the root, which is already written, so the loop makes count - 1 steps
    // along the chain.
    const uint32_t count = h.deepChildCount[0];
    const TransformTRS* locals = h.localTransforms;
    const int32_t* next = h.nextIndices;
    const int32_t* parents = h.parentIndices;
    int32_t n = 0;
    for (uint32_t i = 1; i < count; ++i)
    {
        // The chain visits a parent before its children, so out[parents[n]] is complete when it is
        // read. Slots of out that belong to no node on the chain are left untouched.
        n = next[n];
        // The parent's columns are held in registers: out[n] cannot be told apart from out[parent]
        // by the compiler, and reloading them after every store costs more than the product itself.
        const float* p = out[parents[n]].m_Data;
        const Float4 p0 = LoadFloat4(p), p1 = LoadFloat4(p + 4), p2 = LoadFloat4(p + 8), p3 = LoadFloat4(p + 12);

        // The local matrix as TRSToMatrix writes it, column by column.
        const TransformTRS& trs = locals[n];
        const Quaternionf& q = trs.rotation;
        const float x2 = q.x * 2.0f, y2 = q.y * 2.0f, z2 = q.z * 2.0f;
        const float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
        const float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
        const float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
        const Vector3f& s = trs.scale;
        const float l0 = (1.0f - (yy + zz)) * s.x, l1 = (xy + wz) * s.x, l2 = (xz - wy) * s.x;
        const float l4 = (xy - wz) * s.y, l5 = (1.0f - (xx + zz)) * s.y, l6 = (yz + wx) * s.y;
        const float l8 = (xz + wy) * s.z, l9 = (yz - wx) * s.z, l10 = (1.0f - (xx + yy)) * s.z;

        // parent * local with both bottom rows (0, 0, 0, 1); the sums run in MultiplyAffine's order,
        // and the bottom row is written as it is rather than computed.
        Float4 c0 = p0 * l0 + p1 * l1 + p2 * l2;
        Float4 c1 = p0 * l4 + p1 * l5 + p2 * l6;
        Float4 c2 = p0 * l8 + p1 * l9 + p2 * l10;
        // Only the translation column adds p3, the parent's own position; the other three are
        // directions.
        Float4 c3 = p0 * trs.position.x + p1 * trs.position.y + p2 * trs.position.z + p3;
        c0[3] = 0.0f;
        c1[3] = 0.0f;
        c2[3] = 0.0f;
        c3[3] = 1.0f;
        float* o = out[n].m_Data;
        StoreFloat4(o, c0);
        StoreFloat4(o + 4, c1);
        StoreFloat4(o + 8, c2);
        StoreFloat4(o + 12, c3);
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same pass for processors with AVX: its three-operand forms of the same operations save the
// register copies that dominate the loop's SSE form. There is no fused multiply-add in it, so every
// product and sum rounds exactly as in the SSE form.
__attribute__((target("avx"))) void CalculateLocalToWorldMatricesAVX(const TransformHierarchy& h, Matrix4x4f* out)
{
    // The pass is always inlined, so its body is compiled here with AVX enabled.
    CalculateLocalToWorldMatricesPass(h, out);
}
bool HasAVX()
{
    static const bool has = [] {
        // Processor detection is run explicitly, as this may be called from a static constructor.
        // The static keeps the answer, so the check is made once.
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx") != 0;
    }();
    return has;
}
#endif
}

void CalculateLocalToWorldMatrices(const TransformHierarchy& h, Matrix4x4f* out)
{
#if defined(__x86_64__) && defined(__GNUC__)
    // Chosen at run time, since an AVX instruction would fault on a processor without it.
    if (HasAVX())
        return CalculateLocalToWorldMatricesAVX(h, out);
#endif
    CalculateLocalToWorldMatricesPass(h, out);
}
