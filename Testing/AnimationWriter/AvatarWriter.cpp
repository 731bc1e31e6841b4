#include "Testing/AnimationWriter/AvatarWriter.h"

#include <cstring>
#include <vector>

#include "Runtime/Serialize/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferStream.h"
#include "Testing/AnimationWriter/ControllerConstantWriter.h"

using namespace jorvane;

namespace animationwriter
{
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
            for (uint32_t i = 1; i < 3; ++i)
                pose->m_X[i].t = float3(0, 1, 0);
            constant->m_AvatarSkeletonPose = pose;
            SkeletonPose* defaults = NewSkeletonPose(3, allocator);
            CopyPose(*pose, *defaults);
            constant->m_DefaultPose = defaults;
            uint32_t* names = static_cast<uint32_t*>(allocator.Allocate(3 * sizeof(uint32_t), 4));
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
        for (const char* name : {"Hips", "Hips/Spine", "Spine"})
            avatar.GetNameTable()[NameID(name)] = name;
    }

    void FillHumanRig3(Avatar& avatar)
    {
        memory::ChainedAllocator& allocator = avatar.GetAvatarAllocator();
        AvatarConstant* constant = BuildRig3Constant(allocator);
        Human* human = NewBlobObject<Human>(&allocator, 16);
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
