/*
 * Builds skeletons, poses and masks in memory from the caller's allocator, copies and converts
 * poses, and matches the nodes of two skeletons by id. MapNodesById yields a source-to-destination
 * index map in which -1 means no counterpart; ScatterPose moves a pose through such a map and
 * InvertNodeMap turns it round. ValidateSkeleton checks the parent order and the index ranges
 * within a skeleton.
 */
#include "Runtime/Animation/Skeleton.h"

#include <cstring>
#include <new>
#include <string>

#include "Runtime/Animation/ControllerConstant.h"

namespace jorvane
{
    namespace
    {
        // Elements are value-initialised, so plain uint32_t ids start at 0. Null means the
        // allocator failed.
        template<class T>
        T* NewArray(memory::Allocator& allocator, uint32_t count, size_t alignment)
        {
            // Widened before multiplying so the byte size cannot wrap at 32 bits: 0x40000000
            // four-byte elements need 2^32 bytes, which would otherwise come out as 0.
            void* memory = allocator.Allocate(uint64_t(count) * sizeof(T), alignment);
            if (memory == nullptr)
                return nullptr;
            T* typed = static_cast<T*>(memory);
            for (uint32_t i = 0; i < count; ++i)
                new (typed + i) T();
            return typed;
        }
    }

    Skeleton* NewSkeleton(uint32_t nodeCount, uint32_t axesCount, memory::Allocator& allocator)
    {
        Skeleton* skeleton = NewBlobObject<Skeleton>(&allocator, 8);
        if (skeleton == nullptr)
            return nullptr;
        if (nodeCount != 0)
        {
            Node* nodes = NewArray<Node>(allocator, nodeCount, 4);
            uint32_t* ids = NewArray<uint32_t>(allocator, nodeCount, 4);
            if (nodes == nullptr || ids == nullptr)
                return nullptr;
            // The count is set only once both arrays exist, so it never promises nodes that are
            // not there.
            skeleton->m_Count = nodeCount;
            skeleton->m_Node = nodes;
            skeleton->m_ID = ids;
        }
        if (axesCount != 0)
        {
            Axes* axes = NewArray<Axes>(allocator, axesCount, 16);
            if (axes == nullptr)
                return nullptr;
            skeleton->m_AxesCount = axesCount;
            skeleton->m_AxesArray = axes;
        }
        return skeleton;
    }

    // A count of 0 gives an empty pose rather than null, so null always means a failed allocation.
    SkeletonPose* NewSkeletonPose(uint32_t count, memory::Allocator& allocator)
    {
        SkeletonPose* pose = NewBlobObject<SkeletonPose>(&allocator, 8);
        if (pose == nullptr || count == 0)
            return pose;
        xform* elements = NewArray<xform>(allocator, count, 16);
        if (elements == nullptr)
            return nullptr;
        pose->m_Count = count;
        pose->m_X = elements;
        return pose;
    }

    MatrixPose* NewMatrixPose(uint32_t count, memory::Allocator& allocator)
    {
        MatrixPose* pose = NewBlobObject<MatrixPose>(&allocator, 8);
        if (pose == nullptr || count == 0)
            return pose;
        Matrix4* elements = NewArray<Matrix4>(allocator, count, 16);
        if (elements == nullptr)
            return nullptr;
        // Unit axes and zero translation are the starting value; PoseToMatrices leaves them in
        // place for entries beyond a shorter pose.
        for (uint32_t i = 0; i < count; ++i)
        {
            elements[i].columns[0] = float4(1, 0, 0, 0);
            elements[i].columns[1] = float4(0, 1, 0, 0);
            elements[i].columns[2] = float4(0, 0, 1, 0);
            elements[i].columns[3] = float4(0, 0, 0, 0);
        }
        pose->m_Count = count;
        pose->m_X = elements;
        return pose;
    }

    // The elements are copied, so the caller's array need only last for the call, and it is not
    // read when count is 0.
    SkeletonMask* NewSkeletonMask(uint32_t count, const SkeletonMaskElement* elements, memory::Allocator& allocator)
    {
        SkeletonMask* mask = NewBlobObject<SkeletonMask>(&allocator, 8);
        if (mask == nullptr || count == 0)
            return mask;
        SkeletonMaskElement* data = NewArray<SkeletonMaskElement>(allocator, count, 4);
        if (data == nullptr)
            return nullptr;
        for (uint32_t i = 0; i < count; ++i)
            data[i] = elements[i];
        mask->m_Count = count;
        mask->m_Data = data;
        return mask;
    }

    // The destination must already have arrays at least as long as the source's, for example from
    // NewSkeleton with the same two counts; only contents and counts are written here.
    void CopySkeleton(const Skeleton& source, Skeleton& destination)
    {
        destination.m_Count = source.m_Count;
        for (uint32_t i = 0; i < source.m_Count; ++i)
        {
            destination.m_Node[i] = source.m_Node[i];
            destination.m_ID[i] = source.m_ID[i];
        }
        destination.m_AxesCount = source.m_AxesCount;
        for (uint32_t i = 0; i < source.m_AxesCount; ++i)
            destination.m_AxesArray[i] = source.m_AxesArray[i];
    }

    // Copies up to the shorter length; further destination entries keep their transforms.
    void CopyPose(const SkeletonPose& source, SkeletonPose& destination)
    {
        const uint32_t count = source.m_Count < destination.m_Count ? source.m_Count : destination.m_Count;
        for (uint32_t i = 0; i < count; ++i)
            destination.m_X[i] = source.m_X[i];
    }

    // The map must hold an entry for each source index below count. With map {2, -1, 0}, source 0
    // goes to 2, source 1 is dropped and source 2 goes to 0, while destination 1 keeps its old
    // transform. If two sources share a target, the later one wins.
    void ScatterPose(const SkeletonPose& source, SkeletonPose& destination, uint32_t count, const int32_t* map)
    {
        for (uint32_t i = 0; i < count && i < source.m_Count; ++i)
            if (map[i] >= 0 && uint32_t(map[i]) < destination.m_Count)
                destination.m_X[map[i]] = source.m_X[i];
    }

    // Each transform is converted on its own, with no parent applied, so the matrices stay in the
    // space of the pose.
    void PoseToMatrices(const SkeletonPose& pose, MatrixPose& matrices)
    {
        const uint32_t count = pose.m_Count < matrices.m_Count ? pose.m_Count : matrices.m_Count;
        for (uint32_t i = 0; i < count; ++i)
        {
            const xform& x = pose.m_X[i];
            const float qx = x.q.x, qy = x.q.y, qz = x.q.z, qw = x.q.w;
            Matrix4& m = matrices.m_X[i];
            // The columns are the rotated axes, each multiplied by its own scale, which assumes a
            // unit quaternion. A quarter turn about z (qz = qw = 0.7071) with x scale 2 gives
            // column 0 as (0, 2, 0).
            m.columns[0] = float4((1 - 2 * (qy * qy + qz * qz)) * x.s.x, 2 * (qx * qy + qw * qz) * x.s.x, 2 * (qx * qz - qw * qy) * x.s.x, 0);
            m.columns[1] = float4(2 * (qx * qy - qw * qz) * x.s.y, (1 - 2 * (qx * qx + qz * qz)) * x.s.y, 2 * (qy * qz + qw * qx) * x.s.y, 0);
            m.columns[2] = float4(2 * (qx * qz + qw * qy) * x.s.z, 2 * (qy * qz - qw * qx) * x.s.z, (1 - 2 * (qx * qx + qy * qy)) * x.s.z, 0);
            m.columns[3] = float4(x.t.x, x.t.y, x.t.z, x.t.w);
        }
    }

    // A linear search in which the first of any repeated ids wins; -1 also covers a skeleton
    // without ids.
    int32_t FindNodeById(const Skeleton& skeleton, uint32_t id)
    {
        if (skeleton.m_ID.IsNull())
            return -1;
        for (uint32_t i = 0; i < skeleton.m_Count; ++i)
            if (skeleton.m_ID[i] == id)
                return int32_t(i);
        return -1;
    }

    // The output needs one entry per source node, and each entry costs a search of the
    // destination.
    void MapNodesById(int32_t* out, const Skeleton& source, const Skeleton& destination)
    {
        for (uint32_t i = 0; i < source.m_Count; ++i)
            out[i] = FindNodeById(destination, source.m_ID[i]);
    }

    // The output needs one entry per destination node. With three nodes on each side, map {1, -1,
    // 0} becomes {2, 0, -1}; where several sources share a target, the last one is kept.
    void InvertNodeMap(int32_t* out, const int32_t* map, const Skeleton& source, const Skeleton& destination)
    {
        for (uint32_t j = 0; j < destination.m_Count; ++j)
            out[j] = -1;
        for (uint32_t i = 0; i < source.m_Count; ++i)
            if (map[i] >= 0 && uint32_t(map[i]) < destination.m_Count)
                out[map[i]] = int32_t(i);
    }

    // Stops at the first failing check and describes it in problem, which is left untouched on
    // success. An empty skeleton passes before its arrays are looked at.
    bool ValidateSkeleton(const Skeleton& skeleton, const char* what, core::string& problem)
    {
        auto fail = [&](const std::string& text) {
            problem = (std::string(what) + " " + text).c_str();
            return false;
        };
        if (skeleton.m_Count == 0)
            return true;
        if (skeleton.m_Node.IsNull() || skeleton.m_ID.IsNull())
            return fail("has node and id counts that differ");
        if (skeleton.m_Node[0].m_ParentId != -1)
            return fail("has a node 0 that is not the root");
        for (uint32_t i = 0; i < skeleton.m_Count; ++i)
        {
            const Node& node = skeleton.m_Node[i];
            // Parents must come before their children, so node 3 may only have parent 0, 1 or 2.
            // This rules out cycles and lets one forward pass meet every parent first.
            if (i != 0 && (node.m_ParentId < 0 || uint32_t(node.m_ParentId) >= i))
                return fail("node " + std::to_string(i) + " has parent " + std::to_string(node.m_ParentId) + " not before it");
            // An axes id of -1 means the node has none; with two axes, only -1, 0 and 1 pass.
            if (node.m_AxesId < -1 || (node.m_AxesId >= 0 && uint32_t(node.m_AxesId) >= skeleton.m_AxesCount))
                return fail("node " + std::to_string(i) + " has axes " + std::to_string(node.m_AxesId) + " of " + std::to_string(skeleton.m_AxesCount));
        }
        return true;
    }
}
