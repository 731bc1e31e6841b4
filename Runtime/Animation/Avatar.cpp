/*
 * Loads, upgrades, checks and writes an avatar's constant, a tree of skeletons, poses and index
 * arrays that lives in the avatar's own allocator and is released as a whole. On a read, Transfer
 * has TransferConstant create the root and fill it, reads the name table, then keeps the constant
 * only if ValidateAvatarConstant accepts it. ConvertOldAvatarConstant supplies the parts that
 * older stored versions lack, and CheckConsistency rebuilds the human-to-avatar node map when its
 * length is wrong. Users hear of a load and of a coming deletion through the same message, so they
 * must be ready to find no constant.
 */
#include "Runtime/Animation/Avatar.h"

#include <string>

#include "Runtime/Animation/Kernels/HumanBody.h"
#include "Runtime/Animation/NameTable.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/PPtrRemapTransfer.h"
#include "Runtime/Serialize/StreamWriteTransfer.h"

namespace jorvane
{
    namespace
    {
        int32_t* NewIndexArray(memory::Allocator& allocator, uint32_t count)
        {
            // The count is widened before multiplying, as 1073741824 entries of 4 bytes come to
            // 4294967296, which no longer fits 32 bits. The entries are not initialised, callers
            // test for null, and the memory goes back only with the whole allocator.
            void* memory = allocator.Allocate(uint64_t(count) * sizeof(int32_t), 4);
            return static_cast<int32_t*>(memory);
        }

        // The root structures a read creates for parts its stored data lacks.
        constexpr uint64_t kAvatarRootBytes = sizeof(AvatarConstant) + 3 * sizeof(Skeleton) + 4 * sizeof(SkeletonPose) + sizeof(Human) + 2 * sizeof(Hand) + 256;
    }

    Human::Human() { human::InitHuman(*this); }

    // Two separate upgrades, chosen by stored version: up to 1 the root-motion skeleton is made,
    // up to 2 the reverse human map, so version 1 data gets both. Each assigns its fields only
    // after all its allocations succeeded, which leaves the constant as it was on failure.
    void ConvertOldAvatarConstant(AvatarConstant& constant, int storedVersion, memory::Allocator& allocator)
    {
        const Skeleton* avatarSkeleton = constant.m_AvatarSkeleton.Get();
        const uint32_t nodes = avatarSkeleton != nullptr ? avatarSkeleton->m_Count : 0;
        // A root-motion bone of -1 means there is none, so no skeleton is made for it. The node
        // and id arrays must exist because the skeleton is copied below.
        if (storedVersion <= 1 && constant.m_RootMotionBoneIndex != -1 && avatarSkeleton != nullptr && !avatarSkeleton->m_Node.IsNull() &&
            !avatarSkeleton->m_ID.IsNull())
        {
            Skeleton* skeleton = NewSkeleton(nodes, avatarSkeleton->m_AxesCount, allocator);
            SkeletonPose* pose = NewSkeletonPose(nodes, allocator);
            // With no nodes the array is left null on purpose; the test below therefore treats
            // null as a failed allocation only when there are nodes.
            int32_t* indices = nodes != 0 ? NewIndexArray(allocator, nodes) : nullptr;
            if (skeleton != nullptr && pose != nullptr && (nodes == 0 || indices != nullptr))
            {
                CopySkeleton(*avatarSkeleton, *skeleton);
                if (constant.m_AvatarSkeletonPose.Get() != nullptr)
                    CopyPose(*constant.m_AvatarSkeletonPose, *pose);
                // The copy has the same nodes in the same order as the avatar skeleton, so the map
                // is the identity: three nodes give [0, 1, 2].
                for (uint32_t i = 0; i < nodes; ++i)
                    indices[i] = int32_t(i);
                constant.m_RootMotionSkeleton = skeleton;
                constant.m_RootMotionSkeletonPose = pose;
                constant.m_RootMotionSkeletonIndexCount = nodes;
                constant.m_RootMotionSkeletonIndexArray = indices;
            }
        }
        const Human* human = constant.m_Human.Get();
        // InvertNodeMap receives the forward array without its length, so that array must have
        // exactly one entry per human node before it is passed on.
        if (storedVersion <= 2 && human != nullptr && human->HasSkeleton() && avatarSkeleton != nullptr &&
            constant.m_HumanSkeletonIndexCount == human->m_Skeleton->m_Count)
        {
            // Sized by the avatar's nodes, not the human's: the forward array goes from human node
            // to avatar node, this one the other way.
            int32_t* reverse = nodes != 0 ? NewIndexArray(allocator, nodes) : nullptr;
            if (nodes == 0 || reverse != nullptr)
            {
                InvertNodeMap(reverse, constant.m_HumanSkeletonIndexArray.Get(), *human->m_Skeleton, *avatarSkeleton);
                constant.m_HumanSkeletonReverseIndexCount = nodes;
                constant.m_HumanSkeletonReverseIndexArray = reverse;
            }
        }
    }

    namespace
    {
        // Always returns false, so a check can store its message and fail in a single return
        // statement.
        bool FailAvatarCheck(core::string& problem, const std::string& text)
        {
            problem = text.c_str();
            return false;
        }

        bool CheckPose(const SkeletonPose* pose, uint32_t nodes, const char* what, core::string& problem)
        {
            // A missing pose counts as zero xforms. It passes for a skeleton without nodes, while
            // for 5 nodes it fails with "has 0 xforms for 5 nodes".
            const uint32_t count = pose != nullptr ? pose->m_Count : 0;
            if (count != nodes)
                return FailAvatarCheck(problem, std::string(what) + " has " + std::to_string(count) + " xforms for " + std::to_string(nodes) + " nodes");
            return true;
        }

        bool CheckIndices(const int32_t* entries, uint32_t count, uint32_t limit, const char* what, core::string& problem)
        {
            // An entry is either -1, for no node, or below the limit. With a limit of 3, the
            // values -1, 0 and 2 pass while -2 and 3 fail; with a limit of 0 only -1 passes. The
            // sign is tested before the cast, which would turn -1 into 4294967295. A count of zero
            // reads nothing, so a null array is then accepted.
            for (uint32_t i = 0; i < count; ++i)
                if (entries[i] < -1 || (entries[i] >= 0 && uint32_t(entries[i]) >= limit))
                    return FailAvatarCheck(problem, std::string(what) + " entry " + std::to_string(i) + " is " + std::to_string(entries[i]) + " of " +
                                             std::to_string(limit));
            return true;
        }
    }

    // Stops at the first mismatch and describes it in `problem`, which is left untouched on
    // success. Code that later follows these indices into the skeletons relies on the ranges
    // established here, so a new index array in the constant needs its own check.
    bool ValidateAvatarConstant(const AvatarConstant& constant, core::string& problem)
    {
        const uint32_t nodes = constant.GetAvatarNodeCount();
        if (constant.m_AvatarSkeleton.Get() != nullptr && !ValidateSkeleton(*constant.m_AvatarSkeleton, "the avatar skeleton", problem))
            return false;
        if (!CheckPose(constant.m_AvatarSkeletonPose.Get(), nodes, "the avatar skeleton pose", problem) ||
            !CheckPose(constant.m_DefaultPose.Get(), nodes, "the default pose", problem))
            return false;
        if (constant.m_SkeletonNameIDCount != nodes)
            return FailAvatarCheck(problem, "the name ids number " + std::to_string(constant.m_SkeletonNameIDCount) + " for " + std::to_string(nodes) + " nodes");
        if (constant.m_RootMotionBoneIndex < -1 || (constant.m_RootMotionBoneIndex >= 0 && uint32_t(constant.m_RootMotionBoneIndex) >= nodes))
            return FailAvatarCheck(problem, "the root-motion bone " + std::to_string(constant.m_RootMotionBoneIndex) + " is not one of " + std::to_string(nodes) + " nodes");
        const Skeleton* rootMotion = constant.m_RootMotionSkeleton.Get();
        // A missing root-motion skeleton counts as zero nodes, which makes its pose have to be
        // missing or empty too.
        const uint32_t rootMotionNodes = rootMotion != nullptr ? rootMotion->m_Count : 0;
        if (rootMotion != nullptr && !ValidateSkeleton(*rootMotion, "the root-motion skeleton", problem))
            return false;
        if (!CheckPose(constant.m_RootMotionSkeletonPose.Get(), rootMotionNodes, "the root-motion pose", problem))
            return false;
        // The entries name avatar nodes, hence the avatar's node count as the limit and not the
        // root-motion skeleton's.
        if (!CheckIndices(constant.m_RootMotionSkeletonIndexArray.Get(), constant.m_RootMotionSkeletonIndexCount, nodes, "the root-motion index array", problem))
            return false;
        const Human* human = constant.m_Human.Get();
        // Without a human skeleton the limit is 0, so all human and hand bone indices below must
        // be -1.
        const uint32_t humanNodes = human != nullptr && human->m_Skeleton.Get() != nullptr ? human->m_Skeleton->m_Count : 0;
        if (human != nullptr)
        {
            if (human->m_Skeleton.Get() != nullptr && !ValidateSkeleton(*human->m_Skeleton, "the human skeleton", problem))
                return false;
            if (!CheckPose(human->m_SkeletonPose.Get(), humanNodes, "the human skeleton pose", problem))
                return false;
            if (!CheckIndices(human->m_HumanBoneIndex, kHumanBoneCount, humanNodes, "the human bone index", problem) ||
                !CheckIndices(human->m_ColliderIndex, kHumanBoneCount, human->m_ColliderCount, "the human collider index", problem))
                return false;
            // Either hand may be absent. Hand bones are nodes of the human skeleton, so they share
            // its limit.
            for (const OffsetPtr<Hand>* hand : {&human->m_LeftHand, &human->m_RightHand})
                if (hand->Get() != nullptr && !CheckIndices((*hand)->m_HandBoneIndex, kHandBoneCount, humanNodes, "the hand bone index", problem))
                    return false;
        }
        // The array's length is not compared with the human skeleton here; CheckConsistency
        // replaces an array whose length differs.
        if (!CheckIndices(constant.m_HumanSkeletonIndexArray.Get(), constant.m_HumanSkeletonIndexCount, nodes, "the human skeleton index array", problem))
            return false;
        // Zero entries means the reverse map is absent, which is accepted. When present it has one
        // entry per avatar node, each holding a human node or -1.
        if (constant.m_HumanSkeletonReverseIndexCount != 0 && constant.m_HumanSkeletonReverseIndexCount != nodes)
            return FailAvatarCheck(problem, "the human skeleton reverse index array has " + std::to_string(constant.m_HumanSkeletonReverseIndexCount) + " entries for " +
                                     std::to_string(nodes) + " nodes");
        return CheckIndices(constant.m_HumanSkeletonReverseIndexArray.Get(), constant.m_HumanSkeletonReverseIndexCount, humanNodes,
                            "the human skeleton reverse index array", problem);
    }

    // ---- The asset ----

    Avatar::Avatar(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode), m_Allocator(4096, label), m_Users(this, kMemDynamicArray) {}

    Avatar::~Avatar()
    {
        // The users are only unlinked here; the message to them belongs to CleanupBeforeDelete,
        // while the object is still whole.
        m_Users.Clear();
        m_TOS.clear();
        m_Avatar = nullptr;
        m_Allocator.FreeAll();
    }

    void Avatar::AwakeAfterLoad(AwakeFromLoadMode mode)
    {
        NamedObject::AwakeAfterLoad(mode);
        m_Users.SendMessage(kOnDidModifyAvatarMessage);
    }

    void Avatar::CleanupBeforeDelete()
    {
        // Sent before the base class cleans up and with the constant still in place, so a user can
        // still read the avatar while it lets go of it.
        m_Users.SendMessage(kOnDidModifyAvatarMessage);
        NamedObject::CleanupBeforeDelete();
    }

    void Avatar::CheckConsistency()
    {
        NamedObject::CheckConsistency();
        if (m_Avatar == nullptr || !m_Avatar->IsHuman())
            return;
        // Dereferences the human and its skeleton without a test, relying on IsHuman to be true
        // only when both exist.
        const Skeleton& human = *m_Avatar->m_Human->m_Skeleton;
        if (m_Avatar->m_HumanSkeletonIndexCount == human.m_Count || m_Avatar->m_AvatarSkeleton.Get() == nullptr)
            return;
        // If the allocation fails, the constant keeps its old array and count. On success the old
        // array stays in m_Allocator until everything is freed.
        int32_t* indices = NewIndexArray(m_Allocator, human.m_Count);
        if (indices == nullptr)
            return;
        // Matches nodes by id, giving one avatar node per human node. The count and the array are
        // then set together, since readers take the length from the count.
        MapNodesById(indices, human, *m_Avatar->m_AvatarSkeleton);
        m_Avatar->m_HumanSkeletonIndexCount = human.m_Count;
        m_Avatar->m_HumanSkeletonIndexArray = indices;
    }

    template<class TransferFunction>
    void Avatar::TransferConstant(TransferFunction& transfer)
    {
        // Describing the layout needs no loaded avatar: a default constant and a copy of the size
        // stand in, and the object itself is not touched.
        if constexpr (IsTypeTreeGeneration<TransferFunction>())
        {
            uint32_t size = m_AvatarSize;
            transfer.Transfer(size, "m_AvatarSize");
            AvatarConstant temporary;
            transfer.Transfer(temporary, "m_Avatar");
        }
        else if constexpr (std::is_same_v<TransferFunction, StreamWriteTransfer>)
        {
            transfer.Transfer(m_AvatarSize, "m_AvatarSize");
            // Without a constant a default one is written, built aside so that writing changes nothing.
            memory::ChainedAllocator scratch(4096, kMemTempAlloc);
            AvatarConstant* constant = m_Avatar != nullptr ? m_Avatar : NewBlobObject<AvatarConstant>(&scratch, 16);
            // The allocator handed down is the one that owns the constant being written, so
            // anything the nested transfers allocate lives exactly as long as that constant.
            memory::Allocator* allocator = m_Avatar != nullptr ? static_cast<memory::Allocator*>(&m_Allocator) : &scratch;
            // The transfer object is shared with the rest of the write, so its user data is put
            // back once the constant is done.
            void* userData = transfer.GetUserData();
            transfer.SetUserData(allocator);
            if (constant != nullptr)
                transfer.Transfer(*constant, "m_Avatar");
            transfer.SetUserData(userData);
        }
        else if constexpr (!std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        {
            // The size is stored ahead of the constant because it decides how much room to reserve
            // before the root is created.
            transfer.Transfer(m_AvatarSize, "m_AvatarSize");
            if (m_Avatar == nullptr)
            {
                // The size comes from the stored data, so it goes through CapBlobReserve and is
                // not reserved as it stands. The root bytes cover structures the read creates
                // beyond what was stored.
                m_Allocator.Reserve(CapBlobReserve(transfer, m_AvatarSize, kAvatarRootBytes));
                m_Avatar = NewBlobObject<AvatarConstant>(&m_Allocator, 16);
                if (m_Avatar == nullptr)
                    return;
            }
            void* userData = transfer.GetUserData();
            // Nested skeletons and arrays take their allocator from the user data, which puts them
            // in the same blob as the root.
            transfer.SetUserData(static_cast<memory::Allocator*>(&m_Allocator));
            transfer.Transfer(*m_Avatar, "m_Avatar");
            transfer.SetUserData(userData);
        }
    }

    template<class TransferFunction>
    void Avatar::Transfer(TransferFunction& transfer)
    {
        NamedObject::Transfer(transfer);
        transfer.SetVersion(1);
        transfer.Align();
        TransferConstant(transfer);
        // Must stay after the constant and be left out for the same transfer type, as the order of
        // the calls is the stored layout.
        if constexpr (!std::is_same_v<TransferFunction, PPtrRemapTransfer>)
            TransferNameTable(transfer, m_TOS, "m_TOS");
        if constexpr (std::is_same_v<TransferFunction, StreamReadTransfer> || std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
        {
            if (m_Avatar == nullptr)
                return;
            const core::string file = transfer.GetStream().GetPath();
            // Running past the end is noted by the stream and not by a return value, so it is
            // looked up once all fields have been read. The type-tree reader keeps a corruption
            // flag of its own as well.
            bool damaged = transfer.GetStream().IsOutOfBounds();
            if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
                damaged = damaged || transfer.IsCorrupted();
            // Preset for the damaged case: validation is then skipped by the short circuit and
            // this text is logged. Otherwise a failing validation overwrites it.
            core::string problem = "the stored data runs past its end";
            if (!damaged && ValidateAvatarConstant(*m_Avatar, problem))
                return;
            PostLogMessageFormat(file.c_str(), 0, kLogModeError, GetInstanceID(), "Avatar '%s' in '%s': %s; the avatar has no constant", GetName(),
                                 file.c_str(), problem.c_str());
            // The pointer is dropped before its memory. From here on the avatar counts as having
            // no constant: CheckConsistency returns early and a write stores a default one.
            m_Avatar = nullptr;
            m_AvatarSize = 0;
            m_Allocator.FreeAll();
        }
    }

    template void Avatar::Transfer<StreamWriteTransfer>(StreamWriteTransfer&);
    template void Avatar::Transfer<StreamReadTransfer>(StreamReadTransfer&);
    template void Avatar::Transfer<PPtrRemapTransfer>(PPtrRemapTransfer&);
    template void Avatar::Transfer<TypeTreeGenerateTransfer>(TypeTreeGenerateTransfer&);
    template void Avatar::Transfer<TypeTreeReadTransfer>(TypeTreeReadTransfer&);
}

void jorvane::Avatar::TransferStreamedWrite(StreamWriteTransfer& transfer) { TransferRoot(transfer, *this); }
void jorvane::Avatar::TransferStreamedRead(StreamReadTransfer& transfer) { TransferRoot(transfer, *this); }
// Nothing to visit: Transfer also leaves out the constant and the name table for this transfer
// type.
void jorvane::Avatar::TransferRemapPPtrs(PPtrRemapTransfer&) {}
void jorvane::Avatar::TransferTypeTree(TypeTreeGenerateTransfer& transfer) { TransferRoot(transfer, *this); }
void jorvane::Avatar::TransferSafeRead(TypeTreeReadTransfer& transfer) { TransferRoot(transfer, *this); }
