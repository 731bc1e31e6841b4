/*
 * Composes each node's transform with its parent's to reach global space, and divides the parent
 * out again to return to local space. The whole-pose functions go through the nodes in index
 * order, so each parent must be stored before its children, with the root at index 0. The chain
 * functions follow parent ids instead, with -1 marking the root: to global they recurse upward and
 * write on the way back, to local they loop upward, since a step reads only global values. Nothing
 * is kept between calls.
 */
#include "Runtime/Animation/Kernels/SkeletonHierarchy.h"

#include "Runtime/Animation/Kernels/AnimationMath.h"

namespace jorvane
{
    namespace
    {
        int32_t ParentOf(const Skeleton& skeleton, int32_t node) { return skeleton.m_Node[node].m_ParentId; }

        float4 Column(const float4& a, float s) { return a * s; }
    }

    void PoseToGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global)
    {
        const uint32_t count = skeleton.m_Count;
        if (count == 0)
            return;
        const Node* nodes = skeleton.m_Node.Get();
        const xform* in = local.m_X.Get();
        xform* out = global.m_X.Get();
        out[0] = in[0];
        for (uint32_t i = 1; i < count; ++i)
            out[i] = xformMul(out[nodes[i].m_ParentId], in[i]);
    }

    void MatrixPoseToGlobal(const Skeleton& skeleton, const MatrixPose& local, MatrixPose& global)
    {
        const uint32_t count = skeleton.m_Count;
        if (count == 0)
            return;
        const Node* nodes = skeleton.m_Node.Get();
        const Matrix4* in = local.m_X.Get();
        Matrix4* out = global.m_X.Get();
        out[0] = in[0];
        for (uint32_t i = 1; i < count; ++i)
        {
            // Both matrices are taken as affine: the w parts of the local columns are not read,
            // and the result's w parts come from the parent's columns alone.
            const Matrix4& p = out[nodes[i].m_ParentId];
            const Matrix4& l = in[i];
            Matrix4 r;
            for (int k = 0; k < 3; ++k)
                r.columns[k] = Column(p.columns[0], l.columns[k].x) + Column(p.columns[1], l.columns[k].y) + Column(p.columns[2], l.columns[k].z);
            r.columns[3] = p.columns[3] + Column(p.columns[0], l.columns[3].x) + Column(p.columns[1], l.columns[3].y) + Column(p.columns[2], l.columns[3].z);
            out[i] = r;
        }
    }

    void ChainToGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int32_t node, int32_t stop)
    {
        const int32_t p = ParentOf(skeleton, node);
        if (p == -1)
        {
            global.m_X[node] = local.m_X[node];
            return;
        }
        if (node != stop)
            ChainToGlobal(skeleton, local, global, p, stop);
        // The parent is current by now: either the recursion has just written it, or node is stop
        // and the caller supplied it.
        global.m_X[node] = xformMul(global.m_X[p], local.m_X[node]);
    }

    void ChainToLocal(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int32_t node, int32_t stop)
    {
        for (;;)
        {
            const int32_t p = ParentOf(skeleton, node);
            if (p == -1)
            {
                local.m_X[node] = global.m_X[node];
                return;
            }
            local.m_X[node] = xformInvMul(global.m_X[p], global.m_X[node]);
            if (node == stop)
                return;
            node = p;
        }
    }

    void ChainRotationsToGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int32_t node, int32_t stop)
    {
        const int32_t p = ParentOf(skeleton, node);
        if (p == -1)
        {
            global.m_X[node].q = local.m_X[node].q;
            return;
        }
        if (node != stop)
            ChainRotationsToGlobal(skeleton, local, global, p, stop);
        // Normalising at each level keeps rounding errors from growing along a long chain.
        global.m_X[node].q = quatNormalize(quatMul(global.m_X[p].q, local.m_X[node].q));
    }

    void ChainRotationsToLocal(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int32_t node, int32_t stop)
    {
        for (;;)
        {
            const int32_t p = ParentOf(skeleton, node);
            if (p == -1)
            {
                local.m_X[node].q = global.m_X[node].q;
                return;
            }
            local.m_X[node].q = quatNormalize(quatMul(quatConj(global.m_X[p].q), global.m_X[node].q));
            if (node == stop)
                return;
            node = p;
        }
    }

    float4 GlobalRotationOf(const Skeleton& skeleton, const SkeletonPose& local, int32_t node)
    {
        float4 c = local.m_X[node].q;
        for (int32_t p = ParentOf(skeleton, node); p != -1; p = ParentOf(skeleton, p))
        {
            const float3& s = local.m_X[p].s;
            // A mirroring scale reverses rotations about the axes that lie in the mirror plane.
            // With scale signs (-, +, +), ny equals nz and x stays, while y and z are negated.
            // With (-, -, +), x and y are negated, and with three negative signs nothing changes.
            const bool nx = signBit(s.x), ny = signBit(s.y), nz = signBit(s.z);
            if (ny != nz)
                c.x = -c.x;
            if (nx != nz)
                c.y = -c.y;
            if (nx != ny)
                c.z = -c.z;
            c = quatMul(local.m_X[p].q, c);
        }
        return c;
    }
}
