/*
 * Checks the transform math against plain matrix products, hand-worked values and round trips back
 * to the input. Tests build small trees with MakeHierarchy, pose them with SetNodeTRS, then
 * address a node by a TransformAccess of tree and index. Trees from fixed seeds cover many random
 * poses, while the smaller tests pin down mirrored, flattened, very deep and reparented cases. A
 * test owns the trees it builds and destroys them before the fixture tears the dispatches down.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Transform/Tests/TransformTestSupport.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformMath.h"

namespace
{
    const float kPi = 3.14159265358979f;

    class TransformMathTest : public TransformDispatchFixture {};

    // Normalising first lets callers pass an axis of any non-zero length; the result is then a
    // unit quaternion. A quarter turn about y gives (0, 0.7071, 0, 0.7071), as sine and cosine
    // take half the angle.
    Quaternionf AxisAngle(const Vector3f& axis, float angle)
    {
        const Vector3f a = Normalize(axis);
        const float s = std::sin(angle * 0.5f);
        return Quaternionf(a.x * s, a.y * s, a.z * s, std::cos(angle * 0.5f));
    }

    struct Lcg
    {
        uint32_t state;
        float Next(float lo, float hi)
        {
            // The unsigned product wraps modulo 2^32, which the generator relies on. Dropping the
            // low 8 bits leaves 24, which a float holds exactly, so the fraction is at least 0 and
            // below 1.
            state = state * 1664525u + 1013904223u;
            return lo + (hi - lo) * float(state >> 8) / float(1 << 24);
        }
    };

    void ExpectNear(const Vector3f& expected, const Vector3f& actual, float tolerance, const char* what)
    {
        EXPECT_NEAR(expected.x, actual.x, tolerance) << what;
        EXPECT_NEAR(expected.y, actual.y, tolerance) << what;
        EXPECT_NEAR(expected.z, actual.z, tolerance) << what;
    }

    void ExpectNear(const Matrix4x4f& expected, const Matrix4x4f& actual, float tolerance, const char* what)
    {
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(expected.m_Data[i], actual.m_Data[i], tolerance) << what << " element " << i;
    }

    // Same rotation (q and -q are the same rotation).
    void ExpectSameRotation(const Quaternionf& expected, const Quaternionf& actual, float tolerance, const char* what)
    {
        // For unit quaternions the dot product is the cosine of half the angle between them, so
        // the check is loose for small angles: a tolerance of 1e-4 still accepts a difference of
        // about 1.6 degrees.
        EXPECT_NEAR(1.0f, std::fabs(Dot(expected, actual)), tolerance) << what;
    }

    // A random tree with random poses; scales positive (uniform when asked) or with negative components.
    TransformHierarchy* RandomTree(uint32_t seed, int nodes, bool uniformScale, bool negativeScales)
    {
        Lcg rng{ seed };
        std::vector<int> parents(nodes);
        parents[0] = -1;
        // Pre-order: each node's parent is an earlier node on the current root path.
        std::vector<int> path{ 0 };
        for (int k = 1; k < nodes; ++k)
        {
            // Keeps between 1 and all entries of the path, so the root always stays. With a path
            // of 3 the draw lies between 0 and 2.999, truncates to 0, 1 or 2, and keeps 1, 2 or 3
            // entries. Keeping all hangs node k below node k - 1; keeping 1 hangs it below the
            // root.
            const size_t keep = 1 + size_t(rng.Next(0.0f, float(path.size()) - 0.001f));
            path.resize(keep);
            parents[k] = path.back();
            path.push_back(k);
        }
        TransformHierarchy* h = MakeHierarchy(parents);
        for (int k = 0; k < nodes; ++k)
        {
            const Vector3f axis(rng.Next(-1, 1), rng.Next(-1, 1), rng.Next(0.1f, 1));
            Vector3f scale(rng.Next(0.5f, 2.0f), rng.Next(0.5f, 2.0f), rng.Next(0.5f, 2.0f));
            if (uniformScale)
                scale = Vector3f(scale.x, scale.x, scale.x);
            // Nodes 1, 4, 7 and so on are mirrored on y. This runs after the uniform step, so a
            // uniform tree gets scales such as (s, -s, s) on these nodes.
            if (negativeScales && k % 3 == 1)
                scale.y = -scale.y;
            SetNodeTRS(*h, uint32_t(k), Vector3f(rng.Next(-5, 5), rng.Next(-5, 5), rng.Next(-5, 5)),
                       AxisAngle(axis, rng.Next(-kPi, kPi)), scale);
        }
        return h;
    }
}

// Reading the table: 0 is a scale near 1 on all axes, 1 is uniform, 2 is not uniform, and 6 is
// given when an odd number of components carry a minus sign. The odd sign count wins over
// equality, so (-1, -1, -1) is 6 and not 1, while two minus signs cancel and leave 2.
TEST_F(TransformMathTest, LocalScaleClassification)
{
    struct Case { Vector3f scale; int type; } cases[] = {
        { Vector3f(1, 1, 1), 0 },
        { Vector3f(2, 2, 2), 1 },
        { Vector3f(1, 2, 1), 2 },
        { Vector3f(-1, 1, 1), 6 },
        { Vector3f(-1, -1, 1), 2 },
        { Vector3f(-1, -1, -1), 6 },
        { Vector3f(1.00005f, 1, 1), 0 },   // uniform within 1e-4 and near 1
        { Vector3f(2, 2.00005f, 2), 1 },
        { Vector3f(-0.0f, 1, 1), 6 },     // the sign bit counts
        { Vector3f(0, 0, 0), 1 },         // uniform, away from 1
        { Vector3f(2, 2, 1), 2 },
        { Vector3f(std::nanf(""), 1, 1), 2 },  // every comparison with NaN fails: not uniform
        { Vector3f(1, 1, 2), 2 },         // each component is compared: only z differs
        { Vector3f(2, -2, -2), 2 },       // even parity from y and z, not uniform
        { Vector3f(2, 2, -2), 6 },
        { Vector3f(1, 1, std::nanf("")), 2 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.type, ClassifyLocalScale(c.scale)) << c.scale.x << " " << c.scale.y << " " << c.scale.z;
}

// The type of a node combines its own scale with those of its ancestors. In the first case both
// levels classify as 6 alone; the mirrors cancel, yet the result is 2 and not 0, because
// non-uniform is kept once a level has it.
TEST_F(TransformMathTest, CombinedTypeCancelsNegativeLevelsAndKeepsNonUniform)
{
    struct Case { Vector3f parent; Vector3f child; int type; } cases[] = {
        { Vector3f(1, 1, -1), Vector3f(-1, 1, 1), 2 },  // two negative levels cancel
        { Vector3f(1, 1, 1), Vector3f(-1, 1, 1), 6 },
        { Vector3f(2, 2, 2), Vector3f(3, 3, 3), 1 },
        { Vector3f(2, 2, 2), Vector3f(1, 3, 1), 2 },    // non-uniform removes uniform
        { Vector3f(1, 1, 1), Vector3f(1, 1, 1), 0 },
    };
    for (const Case& c : cases)
    {
        TransformHierarchy* h = MakeHierarchy({ -1, 0 });
        SetNodeTRS(*h, 0, Vector3f::zero, Quaternionf::identity, c.parent);
        SetNodeTRS(*h, 1, Vector3f::zero, Quaternionf::identity, c.child);
        EXPECT_EQ(c.type, ComputeTransformType(TransformAccess{ h, 1 }));
        DestroyTransformHierarchy(h);
    }
}

// The reference is the recursive product of local matrices, compared at each node of four trees:
// with and without uniform scales, with and without mirrored nodes. Checks that hold just for some
// kinds of scale are guarded below.
TEST_F(TransformMathTest, WorldValuesAgreeWithPlainMatrixProducts)
{
    struct Case { uint32_t seed; int nodes; bool uniform; bool negative; } cases[] = {
        { 1, 40, false, false },
        { 2, 40, true, false },
        { 3, 40, false, true },
        { 4, 40, true, true },
    };
    for (const Case& c : cases)
    {
        TransformHierarchy* h = RandomTree(c.seed, c.nodes, c.uniform, c.negative);
        // Results are indexed by node, and the call receives no separate size, so the buffer gets
        // room for the full capacity rather than for the nodes in use.
        std::vector<Matrix4x4f> batch(h->capacity);
        CalculateLocalToWorldMatrices(*h, batch.data());
        for (uint32_t n = 0; n < uint32_t(c.nodes); ++n)
        {
            SCOPED_TRACE(testing::Message() << "seed " << c.seed << " node " << n);
            const TransformAccess a{ h, n };
            const Matrix4x4f reference = ReferenceLocalToWorld(*h, n);
            // Rounding error grows with distance from the origin, so the tolerance follows the
            // world position: at x = 30 and y = 20 it is 2e-3 * 51, about 0.1.
            const float tol = 2e-3f * (1.0f + std::fabs(reference.m_Data[12]) + std::fabs(reference.m_Data[13]));
            ExpectNear(reference, CalculateLocalToWorldMatrix(a), tol, "local to world");
            ExpectNear(reference, batch[n], tol, "batched local to world");
            // The matrix is stored column by column, so the bottom row is every fourth element
            // from 3. The memcmp below compares bits, since a plain comparison would take -0 and 0
            // as equal.
            const float bottomRow[4] = { batch[n].m_Data[3], batch[n].m_Data[7], batch[n].m_Data[11], batch[n].m_Data[15] };
            const float affine[4] = { 0.0f, 0.0f, 0.0f, 1.0f };
            EXPECT_EQ(0, std::memcmp(affine, bottomRow, sizeof(affine))) << "the batched bottom row is written, not computed (no -0)";
            ExpectNear(reference.GetPosition(), CalculateGlobalPosition(a), tol, "position");

            const Vector3f p(0.5f, -1.0f, 2.0f);
            ExpectNear(reference.MultiplyPoint3(p), TransformPoint(a, p), tol, "transform point");
            ExpectNear(p, InverseTransformPoint(a, TransformPoint(a, p)), 2e-2f, "inverse point round trip");

            const Matrix4x4f worldToLocal = CalculateWorldToLocalMatrix(a);
            ExpectNear(Matrix4x4f::identity, worldToLocal * reference, 2e-2f, "world to local inverts");

            if (!c.negative)
            {
                // Positive scales: directions turn with the world rotation and ignore every scale.
                const Vector3f d(0.0f, 0.0f, 1.0f);
                // The rotation is the yardstick here and not the matrix, because non-uniform
                // scales along the path shear the matrix axes. With uniform scales both agree, so
                // the next check can use the normalised matrix direction too.
                ExpectNear(RotateVectorByQuat(CalculateGlobalRotation(a), d), TransformDirection(a, d), 1e-4f, "direction");
                if (c.uniform)
                    ExpectNear(Normalize(reference.MultiplyVector3(d)), TransformDirection(a, d), 2e-3f, "direction along the axes");
                ExpectNear(d, InverseTransformDirection(a, TransformDirection(a, d)), 2e-3f, "inverse direction");
            }
            if (c.uniform && !c.negative)
            {
                // Uniform positive scales: the world rotation is the matrix's normalised basis and the
                // lossy scale the axis lengths.
                Vector3f lengths(Magnitude(reference.GetAxisX()), Magnitude(reference.GetAxisY()), Magnitude(reference.GetAxisZ()));
                ExpectNear(lengths, CalculateLossyScale(a), 2e-3f * lengths.x, "lossy scale");
                Quaternionf expected;
                Matrix3x3f basis;
                // Dividing by the lengths leaves a pure rotation for the quaternion conversion. No
                // length is zero: local scales are at least 0.5, so even 40 nested levels leave
                // about 9e-13.
                basis.SetColumn(0, reference.GetAxisX() / lengths.x);
                basis.SetColumn(1, reference.GetAxisY() / lengths.y);
                basis.SetColumn(2, reference.GetAxisZ() / lengths.z);
                MatrixToQuaternion(basis, expected);
                ExpectSameRotation(expected, CalculateGlobalRotation(a), 1e-4f, "rotation");
                Vector3f pos;
                Quaternionf rot;
                CalculateGlobalPositionAndRotation(a, pos, rot);
                ExpectSameRotation(expected, rot, 1e-4f, "rotation in one walk");
                ExpectNear(reference.GetPosition(), pos, tol, "position in one walk");
                // Leaving the scale out concerns the axes alone. The ancestors' scales still move
                // the node, so its translation must match the full matrix.
                const Matrix4x4f noScale = CalculateLocalToWorldMatrixNoScale(a);
                ExpectNear(Matrix4x4f::identity, CalculateWorldToLocalMatrixNoScale(a) * noScale, 1e-3f, "no-scale inverse");
                ExpectNear(reference.GetPosition(), noScale.GetPosition(), tol, "no-scale translation");
            }
        }
        DestroyTransformHierarchy(h);
    }
}

TEST_F(TransformMathTest, NegativeAndZeroScaleRules)
{
    TransformHierarchy* h = MakeHierarchy({ -1, 0 });
    const TransformAccess child{ h, 1 };

    // A parent mirrored on x turns a child's rotation (x, y, z, w) into (x, -y, -z, w).
    const Quaternionf q = NormalizeSafe(Quaternionf(0.1f, 0.2f, 0.3f, 0.9f));
    SetNodeTRS(*h, 0, Vector3f::zero, Quaternionf::identity, Vector3f(-1, 1, 1));
    SetNodeTRS(*h, 1, Vector3f::zero, q, Vector3f::one);
    const Quaternionf world = CalculateGlobalRotation(child);
    EXPECT_FLOAT_EQ(q.x, world.x);
    EXPECT_FLOAT_EQ(-q.y, world.y);
    EXPECT_FLOAT_EQ(-q.z, world.z);
    EXPECT_FLOAT_EQ(q.w, world.w);
    // Converting back gives the local rotation again.
    const Quaternionf back = InverseTransformRotationRecursive(TransformAccess{ h, 0 }, world);
    // The call above takes the parent's access, not the child's, since a local rotation is
    // relative to the parent.
    ExpectSameRotation(q, back, 1e-6f, "rotation round trip through a mirror");

    // A direction through a parent scaled (-2, 1, 1): x negated, the magnitude 2 ignored.
    SetNodeTRS(*h, 0, Vector3f::zero, Quaternionf::identity, Vector3f(-2, 1, 1));
    SetNodeTRS(*h, 1, Vector3f::zero, Quaternionf::identity, Vector3f::one);
    // The input has length 1 and so has the result; a scale of 2 multiplied in would give (-1.2,
    // 0.8, 0).
    ExpectNear(Vector3f(-0.6f, 0.8f, 0.0f), TransformDirection(child, Vector3f(0.6f, 0.8f, 0.0f)), 1e-6f, "mirrored direction");
    ExpectNear(Vector3f(0.6f, 0.8f, 0.0f), InverseTransformDirection(child, Vector3f(-0.6f, 0.8f, 0.0f)), 1e-6f, "inverse mirrored direction");
    // Points do see the magnitude.
    ExpectNear(Vector3f(-2.0f, 1.0f, 0.0f), TransformPoint(child, Vector3f(1, 1, 0)), 1e-6f, "mirrored point");

    // A flattened parent: the inverse gives 0 on the flat axis instead of infinity.
    SetNodeTRS(*h, 0, Vector3f(1, 0, 0), Quaternionf::identity, Vector3f(0, 1, 1));
    // Taking off the parent's position leaves (4, 2, 3). On y and z this is divided by 1; on x the
    // scale is 0, and 4 / 0 must come out as 0.
    const Vector3f local = InverseTransformPoint(child, Vector3f(5, 2, 3));
    EXPECT_EQ(0.0f, local.x);
    EXPECT_FLOAT_EQ(2.0f, local.y);
    EXPECT_FLOAT_EQ(3.0f, local.z);
    const Matrix4x4f worldToLocal = CalculateWorldToLocalMatrix(child);
    for (float f : worldToLocal.m_Data)
        EXPECT_TRUE(std::isfinite(f));
    DestroyTransformHierarchy(h);
}

TEST_F(TransformMathTest, LossyScaleTakesTheParentsRotationIntoAccount)
{
    // Parent (2, 2, 2) rotated 90 degrees about y; child (1, 3, 1): lossy scale (2, 6, 2).
    TransformHierarchy* h = MakeHierarchy({ -1, 0 });
    SetNodeTRS(*h, 0, Vector3f::zero, AxisAngle(Vector3f::yAxis, kPi / 2), Vector3f(2, 2, 2));
    SetNodeTRS(*h, 1, Vector3f(1, 0, 0), Quaternionf::identity, Vector3f(1, 3, 1));
    ExpectNear(Vector3f(2, 6, 2), CalculateLossyScale(TransformAccess{ h, 1 }), 1e-5f, "lossy scale");
    // And a child rotated against a non-uniform parent sees only the diagonal of the sheared result.
    SetNodeTRS(*h, 0, Vector3f::zero, Quaternionf::identity, Vector3f(1, 2, 1));
    // The quarter turn lays the child's x along the parent's y, so the stretch of 2 shows up in x
    // and not in y.
    SetNodeTRS(*h, 1, Vector3f::zero, AxisAngle(Vector3f::zAxis, kPi / 2), Vector3f::one);
    ExpectNear(Vector3f(2, 1, 1), CalculateLossyScale(TransformAccess{ h, 1 }), 1e-5f, "rotated under non-uniform");
    DestroyTransformHierarchy(h);
}

TEST_F(TransformMathTest, KeepingTheWorldPoseAfterAParentChange)
{
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    const TransformChangeSystemHandle system = dispatch.RegisterSystem(kTransformInterestPosition | kTransformInterestRotation |
                                                                       kTransformInterestScale | kTransformInterestLocal);
    const uint64_t bit = uint64_t(1) << system;

    struct Case
    {
        const char* name;
        Vector3f parentPosition;
        Quaternionf parentRotation;
        Vector3f parentScale;
        Quaternionf oldParentRotation;
        Quaternionf childRotation;
        Vector3f childScale;
        Vector3f expectedLocalScale;  // after the move
        Vector3f expectedLossy;
    } cases[] = {
        { "rotated and moved parent", Vector3f(10, 0, 0), AxisAngle(Vector3f::yAxis, kPi / 2), Vector3f::one,
          AxisAngle(Vector3f::xAxis, 0.3f), AxisAngle(Vector3f::zAxis, 0.4f), Vector3f(1, 2, 3), Vector3f(1, 2, 3), Vector3f(1, 2, 3) },
        { "uniformly scaled parent", Vector3f(-3, 4, 1), AxisAngle(Vector3f(1, 1, 0), 0.7f), Vector3f(2, 2, 2),
          AxisAngle(Vector3f::xAxis, 0.3f), AxisAngle(Vector3f::zAxis, 0.4f), Vector3f::one, Vector3f(0.5f, 0.5f, 0.5f), Vector3f::one },
        // The local scale takes the mirror over so that the world scale stays positive.
        { "mirrored parent", Vector3f(0, 1, 0), Quaternionf::identity, Vector3f(-1, 1, 1),
          AxisAngle(Vector3f::xAxis, 0.3f), AxisAngle(Vector3f::zAxis, 0.4f), Vector3f::one, Vector3f(-1, 1, 1), Vector3f::one },
        // A node turned a quarter about z under a parent stretched on y: its local x shrinks instead.
        { "non-uniform parent", Vector3f(0, 0, 0), Quaternionf::identity, Vector3f(1, 2, 1),
          Quaternionf::identity, AxisAngle(Vector3f::zAxis, kPi / 2), Vector3f::one, Vector3f(0.5f, 1, 1), Vector3f::one },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Two roots' worth of nodes in one tree: 0 root, 1 old parent, 2 the node, 3 new parent.
        TransformHierarchy* h = MakeHierarchy({ -1, 0, 1, 0 });
        // The interest is set on all four nodes, since otherwise a clear bit on node 3 would prove
        // nothing.
        for (uint32_t k = 0; k < 4; ++k)
            dispatch.SetSystemInterested(TransformAccess{ h, k }, system, true);
        SetNodeTRS(*h, 1, Vector3f(1, 2, 3), c.oldParentRotation, Vector3f::one);
        SetNodeTRS(*h, 2, Vector3f(0.5f, 0, 0), c.childRotation, c.childScale);
        SetNodeTRS(*h, 3, c.parentPosition, c.parentRotation, c.parentScale);
        const TransformAccess node{ h, 2 };
        // The pose has to be read before the re-link, as afterwards the walk would go through the
        // new parent. The scale is taken as a 3x3 matrix, which holds the direction of each
        // stretch and not just its size.
        const Vector3f worldPosition = CalculateGlobalPosition(node);
        const Quaternionf worldRotation = CalculateGlobalRotation(node);
        const Matrix3x3f worldScale = CalculateGlobalRotationAndScale(node);

        // Re-link node 2 under node 3 (storage only), then restore the pose.
        UnlinkRange(*h, 2, 2);
        // The chain goes from 0, 1, 2, 3 to 0, 1, 3, 2, with node 2 directly behind its new parent
        // as depth-first order demands. The counts follow: node 1 drops from 2 to 1, node 3 rises
        // from 1 to 2, and the root ends at 4 again.
        AddToDeepChildCount(*h, 1, -1);
        LinkRangeAfter(*h, 3, 2, 2);
        h->parentIndices[2] = 3;
        AddToDeepChildCount(*h, 3, 1);
        ASSERT_EQ("", CheckHierarchy(*h));

        EXPECT_TRUE(KeepWorldPoseAfterReparent(node, worldPosition, worldRotation, worldScale));
        ExpectNear(worldPosition, CalculateGlobalPosition(node), 1e-4f, "world position kept");
        ExpectSameRotation(worldRotation, CalculateGlobalRotation(node), 1e-5f, "world rotation kept");
        ExpectNear(c.expectedLocalScale, h->localTransforms[2].scale, 1e-4f, "local scale");
        ExpectNear(c.expectedLossy, CalculateLossyScale(node), 1e-4f, "lossy scale");
        // The stored type must follow the new scale. With the mirrored parent, node 2 goes from
        // (1, 1, 1), type 0, to about (-1, 1, 1), type 6.
        EXPECT_EQ(ClassifyLocalScale(h->localTransforms[2].scale), h->transformType[2]);
        // The node changed; nothing else did.
        EXPECT_EQ(bit, h->systemChanged[2]);
        EXPECT_EQ(0u, h->systemChanged[3]);
        // Keeping the same pose again changes nothing.
        h->systemChanged[2] = 0;
        const TransformTRS before = h->localTransforms[2];
        const bool changed = KeepWorldPoseAfterReparent(node, CalculateGlobalPosition(node), CalculateGlobalRotation(node),
                                                        CalculateGlobalRotationAndScale(node));
        // The pose passed in is recomputed from the tree, so rounding may still lead to a tiny
        // write. Either answer is accepted; an answer of false must leave the change bits clear,
        // and in both cases position and scale stay within 1e-5.
        if (!changed)
        {
            EXPECT_EQ(0u, h->systemChanged[2]);
        }
        ExpectNear(before.position, h->localTransforms[2].position, 1e-5f, "stable position");
        ExpectNear(before.scale, h->localTransforms[2].scale, 1e-5f, "stable scale");
        DestroyTransformHierarchy(h);
    }
}

TEST_F(TransformMathTest, AHierarchyOfTwoHundredLevels)
{
    const int depth = 200;
    std::vector<int> parents(depth);
    for (int k = 0; k < depth; ++k)
        parents[k] = k - 1;
    TransformHierarchy* h = MakeHierarchy(parents);
    // Each level turns by 1.8 degrees, and 200 unit steps in evenly spread directions add up to
    // zero, so the leaf ends near the origin.
    const Quaternionf step = AxisAngle(Vector3f::zAxis, 2 * kPi / depth);
    for (int k = 0; k < depth; ++k)
        SetNodeTRS(*h, uint32_t(k), Vector3f(1, 0, 0), step, Vector3f::one);
    // The chain walks once around a regular polygon: the leaf's world rotation is a full turn.
    const TransformAccess leaf{ h, uint32_t(depth - 1) };
    const Matrix4x4f reference = ReferenceLocalToWorld(*h, uint32_t(depth - 1));
    ExpectNear(reference.GetPosition(), CalculateGlobalPosition(leaf), 1e-3f, "deep position");
    ExpectNear(reference, CalculateLocalToWorldMatrix(leaf), 1e-3f, "deep matrix");
    // Half of 360 degrees is 180, so the product of the steps is close to (0, 0, 0, -1) and not to
    // identity. The comparison accepts it because it ignores the overall sign.
    ExpectSameRotation(Quaternionf::identity, CalculateGlobalRotation(leaf), 1e-4f, "full turn");
    const Vector3f p(0.25f, 0.5f, 1.0f);
    ExpectNear(p, InverseTransformPoint(leaf, TransformPoint(leaf, p)), 1e-3f, "deep round trip");
    ExpectSameRotation(AxisAngle(Vector3f::zAxis, 0.3f),
                       InverseTransformRotationRecursive(leaf, CalculateGlobalRotation(leaf) * AxisAngle(Vector3f::zAxis, 0.3f)),
                       1e-4f, "deep rotation round trip");
    DestroyTransformHierarchy(h);
}

TEST_F(TransformMathTest, NormalizeSafeReplacesZeroRotations)
{
    EXPECT_EQ(Quaternionf::identity, NormalizeSafe(Quaternionf(0, 0, 0, 0)));
    // The squared length is 1e-32, which a float can still hold, so this needs a threshold: a test
    // against exact zero would let it through as (1, 0, 0, 0).
    EXPECT_EQ(Quaternionf::identity, NormalizeSafe(Quaternionf(1e-16f, 0, 0, 0)));
    const Quaternionf n = NormalizeSafe(Quaternionf(0, 0, 0, 2));
    EXPECT_FLOAT_EQ(1.0f, n.w);
}
