/*
 * Builds avatar rigs in memory and installs them into an Avatar. Skeleton, pose and name ids are
 * allocated from the avatar's own allocator and attached to one constant, which is then streamed
 * to a scratch buffer to measure it and handed over with that size. The measuring has to come
 * last, since a part attached afterwards would not be counted. Readable strings go into the name
 * table under the same NameID hashes the constant stores. The chain rig is a tree rig with
 * generated parents, and the human rig extends the constant of the three-node rig.
 */
#include "Testing/AnimationWriter/AvatarWriter.h"

#include <cstring>
#include <vector>

#include "Runtime/Serialize/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferStream.h"
#include "Testing/AnimationWriter/ControllerConstantWriter.h"

using namespace jorvane;

namespace animationwriter
{
    // The two lists run in parallel: paths sizes the skeleton and parents is written by position,
    // so parents must not be longer than paths.
    Skeleton* BuildSkeleton(memory::Allocator& allocator, std::initializer_list<const char*> paths, std::initializer_list<int32_t> parents)
    {
        Skeleton* skeleton = NewSkeleton(uint32_t(paths.size()), 0, allocator);
        uint32_t i = 0;
        for (const char* path : paths)
            skeleton->m_ID[i++] = NameID(path);
        i = 0;
        for (int32_t parent : parents)
            skeleton->m_Node[i++].m_ParentId = parent;
        return skeleton;
    }

    uint32_t StreamedConstantSize(AvatarConstant& constant, memory::Allocator& allocator)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        MemoryStreamWriter writer(bytes);
        StreamWriteTransfer transfer(writer, 0);
        transfer.SetUserData(&allocator);
        transfer.Transfer(constant, "m_Avatar");
        return uint32_t(bytes.size());
    }

    namespace
    {
        AvatarConstant* BuildRig3Constant(memory::Allocator& allocator)
        {
            AvatarConstant* constant = NewBlobObject<AvatarConstant>(&allocator, 16);
            Skeleton* skeleton = BuildSkeleton(allocator, {"", "Hips", "Hips/Spine"}, {-1, 0, 1});
            constant->m_AvatarSkeleton = skeleton;
            SkeletonPose* pose = NewSkeletonPose(3, allocator);
            // Node 0 is skipped because the root has no parent to be offset from.
            for (uint32_t i = 1; i < 3; ++i)
                pose->m_X[i].t = float3(0, 1, 0);
            constant->m_AvatarSkeletonPose = pose;
            // The default pose is a separate copy, so a later change to one pose leaves the other
            // alone.
            SkeletonPose* defaults = NewSkeletonPose(3, allocator);
            CopyPose(*pose, *defaults);
            constant->m_DefaultPose = defaults;
            uint32_t* names = static_cast<uint32_t*>(allocator.Allocate(3 * sizeof(uint32_t), 4));
            // These ids hash bare names in node order, with the rig's name for the root, while the
            // skeleton's m_ID hashes whole paths: node 2 is "Spine" here and "Hips/Spine" there.
            names[0] = NameID("Rig3");
            names[1] = NameID("Hips");
            names[2] = NameID("Spine");
            constant->m_SkeletonNameIDCount = 3;
            constant->m_SkeletonNameIDArray = names;
            return constant;
        }
    }

    void FillRig3(Avatar& avatar)
    {
        memory::ChainedAllocator& allocator = avatar.GetAvatarAllocator();
        AvatarConstant* constant = BuildRig3Constant(allocator);
        avatar.SetAvatarConstant(constant, StreamedConstantSize(*constant, allocator));
        // Spine needs two entries because its path and its bare name hash to different ids; for
        // Hips, directly below the root, both are the same string.
        for (const char* name : {"Hips", "Hips/Spine", "Spine"})
            avatar.GetNameTable()[NameID(name)] = name;
    }

    void FillTreeRig(Avatar& avatar, const char* name, const std::vector<std::string>& boneNames, const std::vector<int32_t>& parents,
                     const std::vector<float3>& offsets)
    {
        avatar.SetName(name);
        memory::ChainedAllocator& allocator = avatar.GetAvatarAllocator();
        // Node 0 is the rig root, which boneNames does not contain, so bone k lives in node k + 1.
        const uint32_t count = uint32_t(boneNames.size()) + 1;
        AvatarConstant* constant = NewBlobObject<AvatarConstant>(&allocator, 16);
        Skeleton* skeleton = NewSkeleton(count, 0, allocator);
        SkeletonPose* pose = NewSkeletonPose(count, allocator);
        uint32_t* names = static_cast<uint32_t*>(allocator.Allocate(count * sizeof(uint32_t), 4));
        skeleton->m_ID[0] = NameID("");
        skeleton->m_Node[0].m_ParentId = -1;
        names[0] = NameID(name);
        std::vector<std::string> paths(boneNames.size());
        for (uint32_t i = 1; i < count; ++i)
        {
            const std::string& bone = boneNames[i - 1];
            const int32_t parent = i - 1 < parents.size() ? parents[i - 1] : -1;
            // A parent counts only when it is an earlier bone, since its path must already be
            // built; otherwise the bone hangs from the root. With bones Hips, Spine, Leg and
            // parents -1, 0, 0, i = 3 gives the path "Hips/Leg" and node parent 1.
            const bool known = parent >= 0 && uint32_t(parent) < i - 1;
            paths[i - 1] = known ? paths[size_t(parent)] + "/" + bone : bone;
            skeleton->m_ID[i] = NameID(paths[i - 1].c_str());
            skeleton->m_Node[i].m_ParentId = known ? parent + 1 : 0;
            // Offsets may be shorter than boneNames; the remaining bones sit at their parent's
            // place.
            pose->m_X[i].t = i - 1 < offsets.size() ? offsets[i - 1] : float3(0, 0, 0);
            names[i] = NameID(bone.c_str());
            avatar.GetNameTable()[skeleton->m_ID[i]] = paths[i - 1].c_str();
            avatar.GetNameTable()[names[i]] = bone.c_str();
        }
        constant->m_AvatarSkeleton = skeleton;
        constant->m_AvatarSkeletonPose = pose;
        SkeletonPose* defaults = NewSkeletonPose(count, allocator);
        CopyPose(*pose, *defaults);
        constant->m_DefaultPose = defaults;
        constant->m_SkeletonNameIDCount = count;
        constant->m_SkeletonNameIDArray = names;
        avatar.SetAvatarConstant(constant, StreamedConstantSize(*constant, allocator));
    }

    void FillChainRig(Avatar& avatar, const char* name, const std::vector<std::string>& boneNames, const std::vector<float3>& offsets)
    {
        // Each bone's parent the bone before it, the first's the root.
        std::vector<int32_t> parents(boneNames.size());
        // Three bones give the parents -1, 0, 1.
        for (size_t i = 0; i < parents.size(); ++i)
            parents[i] = int32_t(i) - 1;
        FillTreeRig(avatar, name, boneNames, parents, offsets);
    }

    void FillHumanRig3(Avatar& avatar)
    {
        memory::ChainedAllocator& allocator = avatar.GetAvatarAllocator();
        AvatarConstant* constant = BuildRig3Constant(allocator);
        Human* human = NewBlobObject<Human>(&allocator, 16);
        // The human skeleton leaves out the rig root, so its indices are one lower than in the
        // avatar skeleton: Hips is node 0 without a parent and Spine is node 1 with parent 0.
        human->m_Skeleton = BuildSkeleton(allocator, {"Hips", "Hips/Spine"}, {-1, 0});
        human->m_SkeletonPose = NewSkeletonPose(2, allocator);
        human->m_HumanBoneIndex[0] = 0;
        human->m_HumanBoneIndex[7] = 1;
        constant->m_Human = human;
        constant->m_RootMotionBoneIndex = 0;
        avatar.SetAvatarConstant(constant, StreamedConstantSize(*constant, allocator));
        for (const char* name : {"Hips", "Hips/Spine", "Spine"})
            avatar.GetNameTable()[NameID(name)] = name;
    }
}
