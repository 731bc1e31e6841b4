#pragma once
// The avatar asset: a character rig for the Animator. Its one blob, the avatar constant, holds the
// rig's skeleton with its poses and node name ids, the optional human description with its own
// skeleton, hands, handles and colliders, and the root-motion skeleton. Users link themselves to the
// avatar and hear "OnDidModifyAvatar" when it loads again or goes away.
#include <cstdint>
#include <map>
#include <type_traits>

#include "Runtime/Animation/BlobAllocator.h"
#include "Runtime/Animation/Skeleton.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/ObjectUserList.h"
#include "Runtime/Utilities/CoreString.h"

namespace jorvane
{
    enum
    {
        kHandBoneCount = 15,   // five fingers of three bones
        kHumanBoneCount = 25,  // "Hips" to "Jaw"; 9 is "UpperChest", which older data lacks
        kUpperChestBone = 9,
    };

    struct Hand
    {
        int32_t m_HandBoneIndex[kHandBoneCount];

        Hand()
        {
            for (int32_t& index : m_HandBoneIndex)
                index = -1;
        }

        static const char* GetTypeString() { return "Hand"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer) { TransferFixedArray(transfer, m_HandBoneIndex, "m_HandBoneIndex"); }
    };

    struct Handle
    {
        xform m_X;
        uint32_t m_ParentHumanIndex = 0xFFFFFFFFu;
        uint32_t m_ID = 0xFFFFFFFFu;

        static constexpr size_t kStreamedBytes = 48;
        static const char* GetTypeString() { return "Handle"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(m_X, "m_X");
            transfer.Transfer(m_ParentHumanIndex, "m_ParentHumanIndex");
            transfer.Transfer(m_ID, "m_ID");
        }
    };

    // A collider of the human description (not the physics component).
    struct Collider
    {
        xform m_X;
        uint32_t m_Type = 1;
        uint32_t m_XMotionType = 0;
        uint32_t m_YMotionType = 0;
        uint32_t m_ZMotionType = 0;
        float m_MinLimitX = 0.0f;
        float m_MaxLimitX = 0.0f;
        float m_MaxLimitY = 0.0f;
        float m_MaxLimitZ = 0.0f;

        static constexpr size_t kStreamedBytes = 72;
        static const char* GetTypeString() { return "Collider"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(m_X, "m_X");
            transfer.Transfer(m_Type, "m_Type");
            transfer.Transfer(m_XMotionType, "m_XMotionType");
            transfer.Transfer(m_YMotionType, "m_YMotionType");
            transfer.Transfer(m_ZMotionType, "m_ZMotionType");
            transfer.Transfer(m_MinLimitX, "m_MinLimitX");
            transfer.Transfer(m_MaxLimitX, "m_MaxLimitX");
            transfer.Transfer(m_MaxLimitY, "m_MaxLimitY");
            transfer.Transfer(m_MaxLimitZ, "m_MaxLimitZ");
        }
    };

    struct Human
    {
        xform m_RootX;
        OffsetPtr<Skeleton> m_Skeleton;
        OffsetPtr<SkeletonPose> m_SkeletonPose;
        OffsetPtr<Hand> m_LeftHand;
        OffsetPtr<Hand> m_RightHand;
        uint32_t m_HandlesCount = 0;
        OffsetPtr<Handle> m_Handles;
        uint32_t m_ColliderCount = 0;
        OffsetPtr<Collider> m_ColliderArray;
        int32_t m_HumanBoneIndex[kHumanBoneCount];
        float m_HumanBoneMass[kHumanBoneCount];
        int32_t m_ColliderIndex[kHumanBoneCount];
        float m_Scale = 1.0f;
        float m_ArmTwist = 0.5f;
        float m_ForeArmTwist = 0.5f;
        float m_UpperLegTwist = 0.5f;
        float m_LegTwist = 0.5f;
        float m_ArmStretch = 0.05f;
        float m_LegStretch = 0.05f;
        float m_FeetSpacing = 0.0f;
        bool m_HasLeftHand = false;
        bool m_HasRightHand = false;
        bool m_HasTDoF = false;

        // Bone indices and collider indices -1, the bone masses each bone's share of the body.
        Human();
        // Whether the rig is human: a human skeleton of at least one node.
        bool HasSkeleton() const { return m_Skeleton.Get() != nullptr && m_Skeleton->m_Count != 0; }

        static const char* GetTypeString() { return "Human"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer);
    };

    struct AvatarConstant
    {
        OffsetPtr<Skeleton> m_AvatarSkeleton;
        OffsetPtr<SkeletonPose> m_AvatarSkeletonPose;
        OffsetPtr<SkeletonPose> m_DefaultPose;
        uint32_t m_SkeletonNameIDCount = 0;
        OffsetPtr<uint32_t> m_SkeletonNameIDArray;
        OffsetPtr<Human> m_Human;
        uint32_t m_HumanSkeletonIndexCount = 0;
        OffsetPtr<int32_t> m_HumanSkeletonIndexArray;
        uint32_t m_HumanSkeletonReverseIndexCount = 0;
        OffsetPtr<int32_t> m_HumanSkeletonReverseIndexArray;
        int32_t m_RootMotionBoneIndex = -1;
        xform m_RootMotionBoneX;
        OffsetPtr<Skeleton> m_RootMotionSkeleton;
        OffsetPtr<SkeletonPose> m_RootMotionSkeletonPose;
        uint32_t m_RootMotionSkeletonIndexCount = 0;
        OffsetPtr<int32_t> m_RootMotionSkeletonIndexArray;

        bool IsHuman() const { return m_Human.Get() != nullptr && m_Human->HasSkeleton(); }
        uint32_t GetAvatarNodeCount() const { return m_AvatarSkeleton.Get() != nullptr ? m_AvatarSkeleton->m_Count : 0; }

        static const char* GetTypeString() { return "AvatarConstant"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer);
    };

    // Checks a constant read from outside data before anything binds it: every skeleton rooted at node
    // 0 with parents before their nodes and axes in range, equal node and id counts, poses and name
    // ids one per node, and every index array's entries in range. False with the failing check.
    [[nodiscard]] bool ValidateAvatarConstant(const AvatarConstant& constant, core::string& problem);

    class Avatar : public NamedObject
    {
    public:
        Avatar(MemLabelId label, ObjectCreationMode mode);
        ~Avatar() override;

        const TypeRecord* GetType() const override { return TYPEOF(Avatar); }
        static const TypeRecord* GetClassTypeRecord() { return TYPEOF(Avatar); }
        void CleanupBeforeDelete() override;
        void AwakeAfterLoad(AwakeFromLoadMode mode) override;
        // Rebuilds the human-to-avatar node map when its length is not the human skeleton's.
        void CheckConsistency() override;

        VELTO_DECLARE_OBJECT_TRANSFERS()
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer);

        AvatarConstant* GetAvatarConstant() const { return m_Avatar; }
        bool IsHuman() const { return m_Avatar != nullptr && m_Avatar->IsHuman(); }

        // ---- Fields (content builders and tests) ----
        ObjectUserList& GetUsers() { return m_Users; }
        std::map<uint32_t, core::string>& GetNameTable() { return m_TOS; }
        memory::ChainedAllocator& GetAvatarAllocator() { return m_Allocator; }
        uint32_t GetAvatarSize() const { return m_AvatarSize; }
        // Installs a constant built in the avatar allocator with its blob size.
        void SetAvatarConstant(AvatarConstant* constant, uint32_t size)
        {
            m_Avatar = constant;
            m_AvatarSize = size;
        }

    private:
        template<class TransferFunction>
        void TransferConstant(TransferFunction& transfer);

        memory::ChainedAllocator m_Allocator;
        AvatarConstant* m_Avatar = nullptr;
        uint32_t m_AvatarSize = 0;
        std::map<uint32_t, core::string> m_TOS;
        ObjectUserList m_Users;
    };
}

#include "Runtime/Animation/AvatarTransfer.h"
