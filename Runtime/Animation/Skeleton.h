#pragma once
// Skeletons and skeleton poses: the animation system's flat view of a transform hierarchy (nodes
// naming their parents and joint axes, node ids matched between skeletons) and one xform per node.
// They live in blobs; the plain operations here create them with their defaults, copy them and map
// nodes between two skeletons by id.
#include <cstdint>
#include <type_traits>

#include "Runtime/Animation/BlobTransfer.h"
#include "Runtime/Animation/MathTypes.h"
#include "Runtime/Utilities/CoreString.h"

namespace jorvane
{
    struct SkeletonMask;
    struct SkeletonMaskElement;

    struct Node
    {
        int32_t m_ParentId = -1;
        int32_t m_AxesId = -1;

        static const char* GetTypeString() { return "Node"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(m_ParentId, "m_ParentId");
            transfer.Transfer(m_AxesId, "m_AxesId");
        }
    };

    // Per-axis limits in radians; a minimum of +1 and maximum of -1 leave both sides free.
    struct Limit
    {
        float3 m_Min = float3(1, 1, 1);
        float3 m_Max = float3(-1, -1, -1);

        static constexpr size_t kStreamedBytes = 24;
        static const char* GetTypeString() { return "Limit"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(m_Min, "m_Min", kMetaFlagVectorValue);
            transfer.Transfer(m_Max, "m_Max", kMetaFlagVectorValue);
        }
    };

    struct alignas(16) Axes
    {
        float4 m_PreQ = float4(0, 0, 0, 1);
        float4 m_PostQ = float4(0, 0, 0, 1);
        float3 m_Sgn = float3(1, 1, 1);
        Limit m_Limit;
        float m_Length = 1.0f;
        uint32_t m_Type = 3;

        static constexpr size_t kStreamedBytes = 76;
        static const char* GetTypeString() { return "Axes"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(m_PreQ, "m_PreQ", kMetaFlagVectorValue);
            transfer.Transfer(m_PostQ, "m_PostQ", kMetaFlagVectorValue);
            transfer.Transfer(m_Sgn, "m_Sgn", kMetaFlagVectorValue);
            transfer.Transfer(m_Limit, "m_Limit");
            transfer.Transfer(m_Length, "m_Length");
            transfer.Transfer(m_Type, "m_Type");
        }
    };

    // Node 0 is the root and every node comes after its parent. The node and id arrays share one
    // count; each is stored with its own copy of it.
    struct Skeleton
    {
        uint32_t m_Count = 0;
        OffsetPtr<Node> m_Node;
        OffsetPtr<uint32_t> m_ID;
        uint32_t m_AxesCount = 0;
        OffsetPtr<Axes> m_AxesArray;

        static const char* GetTypeString() { return "Skeleton"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            uint32_t nodes = m_Count;
            TransferOffsetArray(transfer, nodes, m_Node, "m_Node");
            TransferOffsetArray(transfer, m_Count, m_ID, "m_ID");
            // The id count stays. Node storage of another length is dropped, so the checks find a
            // skeleton whose node and id counts differ.
            if (transfer.IsReading() && nodes != m_Count)
                m_Node = nullptr;
            TransferOffsetArray(transfer, m_AxesCount, m_AxesArray, "m_AxesArray");
        }
    };

    struct SkeletonPose
    {
        uint32_t m_Count = 0;
        OffsetPtr<xform> m_X;

        static const char* GetTypeString() { return "SkeletonPose"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer) { TransferOffsetArray(transfer, m_Count, m_X, "m_X"); }
    };

    // 4x4 matrices, four columns each: the rotation axes scaled by the scale lanes, then the translation.
    struct alignas(16) Matrix4
    {
        float4 columns[4];
    };

    struct MatrixPose
    {
        uint32_t m_Count = 0;
        OffsetPtr<Matrix4> m_X;
    };

    // ---- Operations ----

    // A skeleton with nodeCount nodes (parents and axes -1, ids 0) and axesCount default axes; arrays
    // of count 0 stay null. Null when the allocator refuses.
    Skeleton* NewSkeleton(uint32_t nodeCount, uint32_t axesCount, memory::Allocator& allocator);
    // A pose of `count` identity xforms (callers pass a skeleton's or another pose's count).
    SkeletonPose* NewSkeletonPose(uint32_t count, memory::Allocator& allocator);
    MatrixPose* NewMatrixPose(uint32_t count, memory::Allocator& allocator);
    SkeletonMask* NewSkeletonMask(uint32_t count, const SkeletonMaskElement* elements, memory::Allocator& allocator);

    // Copies counts, nodes, ids and axes into the destination's arrays, which hold at least as many.
    void CopySkeleton(const Skeleton& source, Skeleton& destination);
    // Copies the xforms both poses have.
    void CopyPose(const SkeletonPose& source, SkeletonPose& destination);
    // Destination element map[i] receives source element i; entries of -1 are skipped.
    void ScatterPose(const SkeletonPose& source, SkeletonPose& destination, uint32_t count, const int32_t* map);
    void PoseToMatrices(const SkeletonPose& pose, MatrixPose& matrices);
    // The smallest index whose id is `id`, or -1.
    int32_t FindNodeById(const Skeleton& skeleton, uint32_t id);
    // out[i] (one per source node) = the destination node with source node i's id, or -1.
    void MapNodesById(int32_t* out, const Skeleton& source, const Skeleton& destination);
    // out (one per destination node) = the inverse of map: -1, then out[map[i]] = i; later nodes win.
    void InvertNodeMap(int32_t* out, const int32_t* map, const Skeleton& source, const Skeleton& destination);

    // Node 0 the root, every parent before its node, axes ids in range, the node and id arrays present
    // for the count. False with the failing check (prefixed by `what`) in `problem`.
    [[nodiscard]] bool ValidateSkeleton(const Skeleton& skeleton, const char* what, core::string& problem);
}
