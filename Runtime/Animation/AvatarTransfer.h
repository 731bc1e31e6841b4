#pragma once
// The transfer functions of the human description and the avatar constant, which convert older stored
// forms (included by Avatar.h).
#include "Runtime/Animation/Avatar.h"

namespace jorvane
{
    template<class TransferFunction>
    void Human::Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_RootX, "m_RootX");
        TransferOffsetPtr<Skeleton, 8>(transfer, m_Skeleton, "m_Skeleton");
        TransferOffsetPtr<SkeletonPose, 8>(transfer, m_SkeletonPose, "m_SkeletonPose");
        TransferOffsetPtr<Hand, 4>(transfer, m_LeftHand, "m_LeftHand");
        TransferOffsetPtr<Hand, 4>(transfer, m_RightHand, "m_RightHand");
        TransferOffsetArray(transfer, m_HandlesCount, m_Handles, "m_Handles");
        TransferOffsetArray(transfer, m_ColliderCount, m_ColliderArray, "m_ColliderArray");
        int32_t storedBones = -1;
        TransferFixedArray(transfer, m_HumanBoneIndex, "m_HumanBoneIndex", &storedBones);
        TransferFixedArray(transfer, m_HumanBoneMass, "m_HumanBoneMass");
        TransferFixedArray(transfer, m_ColliderIndex, "m_ColliderIndex");
        transfer.Transfer(m_Scale, "m_Scale");
        transfer.Transfer(m_ArmTwist, "m_ArmTwist");
        transfer.Transfer(m_ForeArmTwist, "m_ForeArmTwist");
        transfer.Transfer(m_UpperLegTwist, "m_UpperLegTwist");
        transfer.Transfer(m_LegTwist, "m_LegTwist");
        transfer.Transfer(m_ArmStretch, "m_ArmStretch");
        transfer.Transfer(m_LegStretch, "m_LegStretch");
        transfer.Transfer(m_FeetSpacing, "m_FeetSpacing");
        transfer.Transfer(m_HasLeftHand, "m_HasLeftHand");
        transfer.Transfer(m_HasRightHand, "m_HasRightHand");
        transfer.Transfer(m_HasTDoF, "m_HasTDoF");
        transfer.Align();
        // Version 1 lacked the upper chest: its bones from 9 on sit one slot lower.
        if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
        {
            if (transfer.IsOldVersion(1) && storedBones >= 0 && storedBones <= kHumanBoneCount - 1)
            {
                for (int32_t i = kHumanBoneCount - 1; i > kUpperChestBone; --i)
                    m_HumanBoneIndex[i] = m_HumanBoneIndex[i - 1];
                m_HumanBoneIndex[kUpperChestBone] = -1;
            }
        }
    }

    // Fills the parts older stored constants lacked: the root-motion skeleton (version 1) and the
    // avatar-to-human node map (versions 1 and 2).
    void ConvertOldAvatarConstant(AvatarConstant& constant, int storedVersion, memory::Allocator& allocator);

    template<class TransferFunction>
    void AvatarConstant::Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(3);
        TransferOffsetPtr<Skeleton, 8>(transfer, m_AvatarSkeleton, "m_AvatarSkeleton");
        TransferOffsetPtr<SkeletonPose, 8>(transfer, m_AvatarSkeletonPose, "m_AvatarSkeletonPose");
        TransferOffsetPtr<SkeletonPose, 8>(transfer, m_DefaultPose, "m_DefaultPose");
        TransferOffsetArray(transfer, m_SkeletonNameIDCount, m_SkeletonNameIDArray, "m_SkeletonNameIDArray");
        TransferOffsetPtr<Human, 16>(transfer, m_Human, "m_Human");
        TransferOffsetArray(transfer, m_HumanSkeletonIndexCount, m_HumanSkeletonIndexArray, "m_HumanSkeletonIndexArray");
        TransferOffsetArray(transfer, m_HumanSkeletonReverseIndexCount, m_HumanSkeletonReverseIndexArray, "m_HumanSkeletonReverseIndexArray");
        transfer.Transfer(m_RootMotionBoneIndex, "m_RootMotionBoneIndex");
        transfer.Transfer(m_RootMotionBoneX, "m_RootMotionBoneX");
        TransferOffsetPtr<Skeleton, 8>(transfer, m_RootMotionSkeleton, "m_RootMotionSkeleton");
        TransferOffsetPtr<SkeletonPose, 8>(transfer, m_RootMotionSkeletonPose, "m_RootMotionSkeletonPose");
        TransferOffsetArray(transfer, m_RootMotionSkeletonIndexCount, m_RootMotionSkeletonIndexArray, "m_RootMotionSkeletonIndexArray");
        transfer.Align();
        if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
        {
            if (transfer.IsOldVersion(2) && GetBlobAllocator(transfer) != nullptr)
                ConvertOldAvatarConstant(*this, transfer.IsOldVersion(1) ? 1 : 2, *GetBlobAllocator(transfer));
        }
    }
}
