/*
 * Checks how local bone transforms are composed into global ones and taken apart again, both as
 * translation, rotation and scale and as matrices. A three-bone chain with turns, offsets and
 * scales supplies most of the input, and expected values are composed by hand with the parent on
 * the left. Each test fills poses, runs conversions over a skeleton and compares what was written.
 * Some steps reuse poses left by the step before, so their order within a test matters.
 */
#include <gtest/gtest.h>

#include "Runtime/Animation/Kernels/AnimationMath.h"
#include "Runtime/Animation/Kernels/SkeletonHierarchy.h"
#include "Runtime/Animation/Tests/KernelTestSupport.h"

using namespace jorvane;

namespace
{
    // Root, a child and a grandchild with turns, offsets and scales.
    struct Chain
    {
        // Backs the skeleton and both poses, which are held as plain pointers into it, so they
        // must not be used after the chain is gone.
        memory::ChainedAllocator allocator{1 << 14, kMemAnimation};
        Skeleton* skeleton = nullptr;
        SkeletonPose* local = nullptr;
        SkeletonPose* global = nullptr;
        Chain()
        {
            skeleton = NewSkeleton(3, 0, allocator);
            local = NewSkeletonPose(3, allocator);
            global = NewSkeletonPose(3, allocator);
            // Links node i to node i - 1, so a parent's index is lower than its child's; node 0
            // stays as NewSkeleton made it.
            for (int i = 1; i < 3; ++i)
                skeleton->m_Node[i].m_ParentId = i - 1;
            local->m_X[0].t = float3(1, 0, 0);
            local->m_X[0].q = AxisAngle(0, 0, 1, 0.5f);
            local->m_X[1].t = float3(0, 2, 0);
            local->m_X[1].q = AxisAngle(1, 0, 0, 0.7f);
            local->m_X[1].s = float3(1.5f, 0.5f, 2.0f);
            local->m_X[2].t = float3(0.3f, 0.4f, 1);
            local->m_X[2].q = AxisAngle(0, 1, 1, -0.4f);
        }
    };

    TEST(SkeletonHierarchy, WholePosesAndChainsAgree)
    {
        Chain c;
        {
            // Limits the check to the conversion itself; the expectations after it are free to
            // allocate.
            NoAllocationScope scope;
            PoseToGlobal(*c.skeleton, *c.local, *c.global);
        }
        EXPECT_TRUE(NearX(xformMul(xformMul(c.local->m_X[0], c.local->m_X[1]), c.local->m_X[2]), c.global->m_X[2]));

        // ChainToGlobal(n, n) recomputes n alone from its parent's current global transform.
        xform stale = c.global->m_X[1];
        c.local->m_X[2].t = float3(5, 5, 5);
        // The moved parent no longer matches its own local transform, so a call that also
        // recomputed node 1 would overwrite the nines and fail the next check.
        c.global->m_X[1].t = float3(9, 9, 9);
        ChainToGlobal(*c.skeleton, *c.local, *c.global, 2, 2);
        EXPECT_TRUE(Near(float3(9, 9, 9), c.global->m_X[1].t));
        EXPECT_TRUE(NearX(xformMul(c.global->m_X[1], c.local->m_X[2]), c.global->m_X[2]));
        c.global->m_X[1] = stale;

        // ChainToLocal then ChainToGlobal reproduces the globals.
        PoseToGlobal(*c.skeleton, *c.local, *c.global);
        SkeletonPose* back = NewSkeletonPose(3, c.allocator);
        SkeletonPose* again = NewSkeletonPose(3, c.allocator);
        // Both ends belong to the chain: from node 2 up to node 0 makes three bones, which the
        // loop below compares one by one.
        ChainToLocal(*c.skeleton, *c.global, *back, 2, 0);
        ChainToGlobal(*c.skeleton, *back, *again, 2, 0);
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(NearX(c.global->m_X[i], again->m_X[i], 1e-4f)) << i;

        // A parent scale of (2, 0, 1): the child's local translation has y 0 and x halved.
        c.global->m_X[1] = xform();
        // With the parent otherwise at identity, x gives 4 / 2 = 2 and z gives 5 / 1 = 5, while
        // the zero scale has to yield 0 instead of a division by zero.
        c.global->m_X[1].s = float3(2, 0, 1);
        c.global->m_X[2] = xform();
        c.global->m_X[2].t = float3(4, 3, 5);
        ChainToLocal(*c.skeleton, *c.global, *back, 2, 2);
        EXPECT_TRUE(Near(float3(2, 0, 5), back->m_X[2].t));

        // Rotation chains leave t and s alone.
        back->m_X[2].t = float3(7, 8, 9);
        back->m_X[2].s = float3(3, 3, 3);
        ChainRotationsToLocal(*c.skeleton, *c.global, *back, 2, 1);
        EXPECT_TRUE(Near(float3(7, 8, 9), back->m_X[2].t));
        EXPECT_TRUE(Near(float3(3, 3, 3), back->m_X[2].s));
    }

    TEST(SkeletonHierarchy, GlobalRotationOfMirrorsThroughNegativeScales)
    {
        Chain c;
        c.local->m_X[1].s = float3(1, 1, 1);
        EXPECT_TRUE(Near(quatMul(quatMul(c.local->m_X[0].q, c.local->m_X[1].q), c.local->m_X[2].q), GlobalRotationOf(*c.skeleton, *c.local, 2)));
        c.local->m_X[1].s = float3(-1, 1, 1);
        // A parent mirrored along x keeps the x part of a child's rotation and flips y and z, so
        // the expected child is built that way before it is multiplied by its parents.
        float4 child = c.local->m_X[2].q;
        child.y = -child.y;
        child.z = -child.z;
        EXPECT_TRUE(Near(quatMul(c.local->m_X[0].q, quatMul(c.local->m_X[1].q, child)), GlobalRotationOf(*c.skeleton, *c.local, 2)));
    }

    TEST(SkeletonHierarchy, SmallSkeletonsTouchOnlyWhatTheyHave)
    {
        memory::ChainedAllocator allocator(4096, kMemAnimation);
        Skeleton* one = NewSkeleton(1, 0, allocator);
        SkeletonPose* local = NewSkeletonPose(2, allocator);
        SkeletonPose* global = NewSkeletonPose(2, allocator);
        local->m_X[0].t = float3(1, 2, 3);
        local->m_X[1].t = float3(4, 5, 6);
        PoseToGlobal(*one, *local, *global);
        EXPECT_TRUE(Near(float3(1, 2, 3), global->m_X[0].t));
        // The pose has one entry more than the skeleton has nodes, and the extra entry must keep
        // its initial zero translation.
        EXPECT_TRUE(Near(float3(0, 0, 0), global->m_X[1].t));

        // A skeleton without nodes returns at once, even with empty poses.
        Skeleton* none = NewSkeleton(0, 0, allocator);
        SkeletonPose* empty = NewSkeletonPose(0, allocator);
        MatrixPose* emptyMatrices = NewMatrixPose(0, allocator);
        PoseToGlobal(*none, *empty, *empty);
        MatrixPoseToGlobal(*none, *emptyMatrices, *emptyMatrices);
    }

    TEST(SkeletonHierarchy, MatrixPosesComposeLikeXforms)
    {
        Chain c;
        // Replaces the uneven scale of the chain: under a turned child it would produce shear,
        // which a matrix can hold but a translation, rotation and scale cannot, and the two routes
        // below would differ.
        c.local->m_X[1].s = float3(1.5f, 1.5f, 1.5f);
        memory::ChainedAllocator allocator(1 << 14, kMemAnimation);
        MatrixPose* local = NewMatrixPose(3, allocator);
        MatrixPose* global = NewMatrixPose(3, allocator);
        MatrixPose* expected = NewMatrixPose(3, allocator);
        PoseToMatrices(*c.local, *local);
        MatrixPoseToGlobal(*c.skeleton, *local, *global);
        PoseToGlobal(*c.skeleton, *c.local, *c.global);
        PoseToMatrices(*c.global, *expected);
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 4; ++k)
                EXPECT_TRUE(Near(expected->m_X[i].columns[k], global->m_X[i].columns[k], 1e-4f)) << i << " " << k;
    }
}
